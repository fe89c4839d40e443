#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/OSC/LumethOSCBlockRuntime.hpp"
#include "VantrelKit/QVMiniViewerHandleSets.hpp"

namespace vantrel {

class QVMiniViewerRenderer;

// The mini viewer's handles driven by the shader's `@osc` expressions: point handles, rings and
// boxes, one block runtime per block of the inspector entry's source. It answers what to draw, what
// lies under the pointer and which cursor shows, and runs a drag from press to release, committing
// the lane values of every step through the renderer (which owns the set and outlives it).
// Points are view points, rectangles the picture's content rectangle. Main thread.
class LumethExprMiniSet {
public:
    explicit LumethExprMiniSet(QVMiniViewerRenderer& renderer);

    // Rebuilds the runtimes when the entry ("0" for an empty one) or the source changed.
    void syncWithSource(std::string_view source, const std::vector<QVLane>& lanes, std::string_view rackEntryID);
    const std::vector<std::shared_ptr<LumethOSCBlockRuntime>>& runtimes() const { return runtimes_; }
    const std::string& syncedSignature() const { return syncedSource_; }

    std::vector<QVMiniPointGlyph> glyphBundlesForContentRect(const QVRect& contentRect) const;
    std::vector<QVMiniRing> ringBundlesForContentRect(const QVRect& contentRect) const;
    std::vector<QVMiniBox> boxesForContentRect(const QVRect& contentRect, QVSize mediaSize);
    // The object points of every point block, for other handles to snap to.
    std::vector<FxOSCPoint> pointHandleValuePositionsForContentRect(const QVRect& contentRect) const;

    bool handleHitAtPoint(FxOSCPoint point, const QVRect& contentRect);
    bool glyphHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    std::optional<FxCursor> cursorAtPoint(FxOSCPoint point, const QVRect& contentRect);

    bool beginDragAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);
    bool dragToPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas,
                     std::uint64_t modifierFlags);
    bool endDragOnCanvas(QVMiniViewerCanvas* canvas);
    bool optClickAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);

    bool draggingSnapPoint() const { return snapDragging_; }
    QVMiniSnapGuide snapGuide() const;
    const std::string& activeName() const { return activeName_; }

private:
    QVMiniViewerCropEditor& boxEditor();
    QVObjectRect boxRect(const LumethOSCBlockRuntime& runtime, const QVRect& contentRect) const;
    std::optional<QVLane> laneForRuntime(const LumethOSCBlockRuntime& runtime) const;
    bool isActive(const LumethOSCBlockRuntime& runtime, const QVRect& contentRect) const;
    FxOSCPoint centerFor(const LumethOSCBlockRuntime& runtime, const QVRect& contentRect) const;
    struct Ring {
        FxOSCPoint center;
        double radiusX = 0, radiusY = 0;
    };
    Ring ringFor(const LumethOSCBlockRuntime& runtime, const QVRect& contentRect) const;
    bool pointHit(const LumethOSCBlockRuntime& runtime, FxOSCPoint point, const QVRect& contentRect) const;
    LumethOSCBlockRuntime* runtimeAtPoint(FxOSCPoint point, const QVRect& contentRect, std::int32_t* boxPart);
    bool laneLinkedForLabel(const std::string& label) const;
    std::string rackScoped(const std::string& label) const;

    QVMiniViewerRenderer& renderer_;
    std::vector<std::shared_ptr<LumethOSCBlockRuntime>> runtimes_;
    std::string syncedSource_;
    std::string rackEntryID_ = "0";
    std::string activeName_;
    LumethOSCBound dragPressBound_{};
    LumethOSCPoint dragPressOff_{};
    std::optional<QVMiniViewerCropEditor> cropEditor_;
    bool dragBoxCentered_ = false;
    bool dragBoxCorner_ = false;
    bool dragBoxControlsX_ = true;
    QVSnapEngine snap_;
    bool snapDragging_ = false;
    bool snapHasX_ = false, snapHasY_ = false;
    float snapX_ = 0, snapY_ = 0;
    bool snapXFromObj_ = false, snapYFromObj_ = false;
};

}  // namespace vantrel
