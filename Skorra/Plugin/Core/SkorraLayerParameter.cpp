/*
 * Converts the layer list between QVBezierPath values and the base64 text of the layer parameter,
 * and keeps the process-wide snapshots and output size. Reading goes from host action to text,
 * bytes, blob and layers, and ends in a check for finite numbers; writing runs the chain the other
 * way after mending or dropping whatever that check would refuse. Both directions use the same
 * predicates and the same table of static members, so writer and reader agree on what may be
 * stored. A successful write here also replaces the layer snapshot.
 */
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

#include <algorithm>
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
    // An absent snapshot holds no numbers, so it passes; geometryFinite relies on this and hands
    // over its references unchecked.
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
    // Taken by value, so any copy of the caller's text is made before the lock and only the move
    // happens under it.
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    T get() const {
        std::lock_guard lock(mutex_);
        // The returned copy is made before the guard releases the mutex, so a writer cannot change
        // the value halfway through it.
        return value_;
    }

private:
    mutable std::mutex mutex_;
    // Value-initialised: the optionals stored below start out empty, and a read before the first
    // write gives nothing.
    T value_{};
};

Guarded<std::optional<std::string>>& layerBlobSnapshot() {
    // Created on the first call and never deleted, so threads still running while the process
    // exits never meet a destroyed mutex. The accessors below do the same.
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

// The layer's static numbers: each has a default a fresh layer carries.
constexpr float QVBezierPath::* kStaticNumbers[] = {
    &QVBezierPath::translateX,       &QVBezierPath::translateY,     &QVBezierPath::scaleX,
    &QVBezierPath::scaleY,           &QVBezierPath::rotationZ,      &QVBezierPath::anchorX,
    &QVBezierPath::anchorY,          &QVBezierPath::opacity,        &QVBezierPath::strokeWidth,
    &QVBezierPath::endWidth,         &QVBezierPath::strokeR,        &QVBezierPath::strokeG,
    &QVBezierPath::strokeB,          &QVBezierPath::dashLength,     &QVBezierPath::dashGap,
    &QVBezierPath::dotGap,           &QVBezierPath::marchingAntsSpeed, &QVBezierPath::startMarkerSize,
    &QVBezierPath::endMarkerSize,    &QVBezierPath::drawOnStart,    &QVBezierPath::drawOnEnd,
    &QVBezierPath::drawOnOrigin,     &QVBezierPath::fillR,          &QVBezierPath::fillG,
    &QVBezierPath::fillB,            &QVBezierPath::fillTint,       &QVBezierPath::sketchFillGap,
    &QVBezierPath::sketchFillWeight, &QVBezierPath::sketchFillAngle, &QVBezierPath::sketchRoughness,
    &QVBezierPath::sketchBowing};

// Whether the layer's outline, shape and shape keyposes hold finite numbers only.
bool geometryFinite(const QVBezierPath& p) {
    // The static numbers are not looked at here: they have a default to fall back on, while a bad
    // point or radius has none. SkorraLayerWithFiniteNumbers therefore gives up the whole layer
    // when this is false.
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

}  // namespace

bool SkorraLayerNumbersAreFinite(const QVBezierPath& p) {
    // The table drives both this check and the repair in SkorraLayerWithFiniteNumbers. A float
    // member added to the layer is neither checked nor mended until it has an entry there.
    for (float QVBezierPath::* number : kStaticNumbers) {
        if (!finite(p.*number)) return false;
    }
    return geometryFinite(p);
}

// A layer with a NaN opacity and a stroke width of 4 comes back with the default opacity and the
// width still 4; a NaN in one point gives nothing at all. Geometry is tested first, so a layer
// that cannot be kept is not copied.
std::optional<QVBezierPath> SkorraLayerWithFiniteNumbers(const QVBezierPath& layer) {
    if (!geometryFinite(layer)) return std::nullopt;
    QVBezierPath cleaned = layer;
    // Built once and shared by later calls; a default-constructed layer is the source of the
    // replacement values.
    static const QVBezierPath defaults;
    for (float QVBezierPath::* number : kStaticNumbers) {
        if (!finite(cleaned.*number)) cleaned.*number = defaults.*number;
    }
    return cleaned;
}

// Each failure returns the same empty list as empty text, so a caller cannot tell "no layers" from
// "unreadable"; only the log does.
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
        // One bad layer refuses the whole list: of three layers where the second has an infinite
        // width, none is returned.
        if (!SkorraLayerNumbersAreFinite(layer)) {
            QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                         "[Skorra] layer blob holds a number that is not finite; it is ignored");
            return {};
        }
    }
    // The explicit move is needed because `*layers` is not a plain local variable; without it the
    // whole list would be copied.
    return std::move(*layers);
}

std::string SkorraParameterTextFromLayerPaths(std::span<const QVBezierPath> layers) {
    // The usual case encodes the caller's span directly, with no copy of the layers. An empty list
    // takes this path too, as the test holds for no elements.
    if (std::all_of(layers.begin(), layers.end(), SkorraLayerNumbersAreFinite))
        return Base64::encode(QVBezierPath::blobFromPaths(layers));
    // The readers refuse a blob with a number that is not finite, which would lose every layer:
    // such a number never gets stored.
    std::vector<QVBezierPath> cleaned;
    cleaned.reserve(layers.size());
    std::size_t leftOut = 0;
    for (const QVBezierPath& layer : layers) {
        if (std::optional<QVBezierPath> finiteLayer = SkorraLayerWithFiniteNumbers(layer)) {
            // Order is kept but gaps close: when layer 1 of 0, 1 and 2 is left out, the old layer
            // 2 is stored at index 1. Indexes into the caller's list may then no longer match the
            // stored text.
            cleaned.push_back(std::move(*finiteLayer));
        } else {
            ++leftOut;
        }
    }
    // Logged once per list; a count of 0 means that only static values were reset.
    QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                 "[Skorra] numbers that are not finite were not stored (%zu layers left out, the "
                                 "others reset to defaults)",
                                 leftOut);
    return Base64::encode(QVBezierPath::blobFromPaths(cleaned));
}

std::string SkorraReadLayerParameterText(FxAPIManager* apiManager, const void* owner) {
    if (!apiManager || !apiManager->customParameterActionAPI()) return {};
    std::string text;
    // The read happens inside the action and leaves its result in `text`. If the action does not
    // run, the text stays empty, just as for an empty parameter.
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
    // The two flags answer different questions: whether the action ran, and whether the parameter
    // write inside it succeeded. The snapshot changes only after both, so a refused write leaves
    // the previous text in place.
    if (!ran || !written) return false;
    SkorraSetLayerBlobSnapshot(text);
    return true;
}

std::vector<QVBezierPath> SkorraReadLayerPaths(FxAPIManager* apiManager, const void* owner) {
    return SkorraLayerPathsFromParameterText(SkorraReadLayerParameterText(apiManager, owner));
}

bool SkorraWriteLayerPaths(FxAPIManager* apiManager, const void* owner, std::span<const QVBezierPath> layers,
                           std::optional<std::string> undoName) {
    // True means that the text was stored, not that each layer is in it: the encoder may have
    // dropped or mended some on the way.
    return SkorraWriteLayerParameterText(apiManager, owner, SkorraParameterTextFromLayerPaths(layers),
                                         std::move(undoName));
}

void SkorraSetLayerBlobSnapshot(std::optional<std::string> text) { layerBlobSnapshot().set(std::move(text)); }
std::optional<std::string> SkorraLayerBlobSnapshot() { return layerBlobSnapshot().get(); }

void SkorraSetUIStateSnapshot(std::optional<std::string> text) { uiStateSnapshot().set(std::move(text)); }
std::optional<std::string> SkorraUIStateSnapshot() { return uiStateSnapshot().get(); }

void SkorraSetOutputSize(float width, float height) {
    // Both sides must pass: 1920 by 0 stores nothing, and the size stored earlier remains.
    if (!(std::isfinite(width) && width > 0.0f) || !(std::isfinite(height) && height > 0.0f)) return;
    // Width and height are swapped as one value, so a reader never gets the width of one render
    // with the height of another.
    outputSize().set(SkorraSize{width, height});
}

std::optional<SkorraSize> SkorraOutputSize() { return outputSize().get(); }

}  // namespace vantrel
