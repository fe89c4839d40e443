#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

#include <cmath>
#include <mutex>

#include "Platform/Foundation/Base64.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

bool finite(float value) { return std::isfinite(value); }
bool finite(QVFloat2 value) { return finite(value.x) && finite(value.y); }
bool finite(const QVBezierPoint& point) {
    return finite(point.position) && finite(point.inHandle) && finite(point.outHandle);
}

bool snapshotFinite(const QVMorphSnapshotRef& snapshot) {
    if (!snapshot) return true;
    for (const QVBezierPoint& point : snapshot->points) {
        if (!finite(point)) return false;
    }
    for (float radius : snapshot->cornerRadii) {
        if (!finite(radius)) return false;
    }
    return true;
}

// One value under a lock; readers get the old or the new value, never a torn one.
template <typename T>
class Guarded {
public:
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

Guarded<std::optional<std::string>>& layerBlobSnapshot() {
    static auto* const snapshot = new Guarded<std::optional<std::string>>;
    return *snapshot;
}

Guarded<std::optional<std::string>>& uiStateSnapshot() {
    static auto* const snapshot = new Guarded<std::optional<std::string>>;
    return *snapshot;
}

Guarded<std::optional<SkorraSize>>& outputSize() {
    static auto* const size = new Guarded<std::optional<SkorraSize>>;
    return *size;
}

}  // namespace

bool SkorraLayerNumbersAreFinite(const QVBezierPath& p) {
    for (float value : {p.translateX, p.translateY, p.scaleX, p.scaleY, p.rotationZ, p.anchorX, p.anchorY, p.opacity,
                        p.strokeWidth, p.endWidth, p.strokeR, p.strokeG, p.strokeB, p.dashLength, p.dashGap, p.dotGap,
                        p.marchingAntsSpeed, p.startMarkerSize, p.endMarkerSize, p.drawOnStart, p.drawOnEnd,
                        p.drawOnOrigin, p.fillR, p.fillG, p.fillB, p.fillTint, p.sketchFillGap, p.sketchFillWeight,
                        p.sketchFillAngle, p.sketchRoughness, p.sketchBowing}) {
        if (!finite(value)) return false;
    }
    if (p.shape && !(finite(p.shape->min) && finite(p.shape->max))) return false;
    for (const QVBezierPoint& point : p.points()) {
        if (!finite(point)) return false;
    }
    for (float radius : p.cornerRadii()) {
        if (!finite(radius)) return false;
    }
    if (!snapshotFinite(p.geometrySnapshot)) return false;
    for (const QVMorphSnapshotRef& target : p.morphTargets) {
        if (!snapshotFinite(target)) return false;
    }
    return true;
}

std::vector<QVBezierPath> SkorraLayerPathsFromParameterText(std::string_view text) {
    if (text.empty()) return {};
    const auto bytes = Base64::decode(text);
    if (!bytes) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Skorra] layer parameter is not base64 (%zu bytes)",
                                     text.size());
        return {};
    }
    auto layers = QVBezierPath::pathsFromBlob(*bytes);
    if (!layers) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Skorra] layer blob is not readable (%zu bytes)",
                                     bytes->size());
        return {};
    }
    // A NaN or infinite coordinate would spread through every matrix, bound and vertex of the frame.
    for (const QVBezierPath& layer : *layers) {
        if (!SkorraLayerNumbersAreFinite(layer)) {
            QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                         "[Skorra] layer blob holds a number that is not finite; it is ignored");
            return {};
        }
    }
    return std::move(*layers);
}

std::string SkorraParameterTextFromLayerPaths(std::span<const QVBezierPath> layers) {
    return Base64::encode(QVBezierPath::blobFromPaths(layers));
}

std::string SkorraReadLayerParameterText(FxAPIManager* apiManager, const void* owner) {
    if (!apiManager || !apiManager->customParameterActionAPI()) return {};
    std::string text;
    QVPerformUndoable(apiManager, owner, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI*) {
        text = QVReadCustomParamString(retrieval, kSkorraLayerParameterID);
    });
    return text;
}

bool SkorraWriteLayerParameterText(FxAPIManager* apiManager, const void* owner, const std::string& text,
                                   std::optional<std::string> undoName) {
    bool written = false;
    const bool ran = QVPerformUndoable(apiManager, owner, std::move(undoName),
                                       [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                                           written = QVWriteCustomParamString(setting, text, kSkorraLayerParameterID);
                                       });
    if (!ran || !written) return false;
    SkorraSetLayerBlobSnapshot(text);
    return true;
}

std::vector<QVBezierPath> SkorraReadLayerPaths(FxAPIManager* apiManager, const void* owner) {
    return SkorraLayerPathsFromParameterText(SkorraReadLayerParameterText(apiManager, owner));
}

bool SkorraWriteLayerPaths(FxAPIManager* apiManager, const void* owner, std::span<const QVBezierPath> layers,
                           std::optional<std::string> undoName) {
    return SkorraWriteLayerParameterText(apiManager, owner, SkorraParameterTextFromLayerPaths(layers),
                                         std::move(undoName));
}

void SkorraSetLayerBlobSnapshot(std::optional<std::string> text) { layerBlobSnapshot().set(std::move(text)); }
std::optional<std::string> SkorraLayerBlobSnapshot() { return layerBlobSnapshot().get(); }

void SkorraSetUIStateSnapshot(std::optional<std::string> text) { uiStateSnapshot().set(std::move(text)); }
std::optional<std::string> SkorraUIStateSnapshot() { return uiStateSnapshot().get(); }

void SkorraSetOutputSize(float width, float height) {
    if (!(std::isfinite(width) && width > 0.0f) || !(std::isfinite(height) && height > 0.0f)) return;
    outputSize().set(SkorraSize{width, height});
}

std::optional<SkorraSize> SkorraOutputSize() { return outputSize().get(); }

}  // namespace vantrel
