#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Tools/SkorraAnchorSelectionSync.hpp"
#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"

namespace vantrel {

// What lies under a point for the path-edit tool.
enum class SkorraPathEditHit { nothing = 0, anchor = 1, handle = 2 };

// The path-edit tool of the select tool: it selects and moves the anchors and Bezier handles of the
// surface's selected layer, drags corner radii, inserts, deletes and smooths anchors, and selects
// anchors or whole layers with a marquee. Positions come in surface units; the tool maps them
// through its surface.
//
// The edited layer is the surface's primary selected layer when it is a vector layer (no image, no
// group) with a stroke or a fill and at least one point; edits apply to its geometry as drawn at
// the surface's edit fraction. The tool is locked while the layer is locked, and while the
// geometry is animated and that fraction is not on one of its shape keyposes: hit tests find
// nothing and edits do nothing, whichever surface or key asks.
//
// A gesture (mouse-down to mouse-up) is an anchor drag, a handle drag, a corner-radius drag or a
// marquee. Drags show the layers live and store them on mouse-up; every mouse-up publishes the
// anchor selection to the instance's other surface (SkorraAnchorSelectionSync).
//
// The surface owns the tool and outlives it. Main thread.
class SkorraPathEditController {
public:
    explicit SkorraPathEditController(SkorraPenSurface& surface);

    // Starts a gesture; always takes the event. A second click on the same anchor within 0.4 s
    // toggles it between corner and smooth instead.
    bool mouseDown(double x, double y, std::uint64_t modifiers);
    void mouseDragged(double x, double y, std::uint64_t modifiers);
    void mouseUp();

    SkorraPathEditHit hitTest(double x, double y) const;
    bool canMarquee(double x, double y) const { return hitTest(x, y) == SkorraPathEditHit::nothing; }
    bool cornerWidgetHit(double x, double y) const { return cornerWidgetAt(x, y).has_value(); }
    // On a segment of the edited layer, and on no anchor or handle.
    bool segmentHit(double x, double y) const;

    // Inserts an anchor on the segment under the point, shows it without storing it, and starts
    // dragging it; the next mouse-up stores it.
    bool penInsert(double x, double y);
    bool removeAnchor(double x, double y);
    // Removes anchors. With `breakPath`, removing from a closed single-contour path opens it after
    // the first removed anchor. Down to fewer than two points, the shape keypose being edited goes,
    // or without one the whole layer.
    bool removeAnchorsAtIndexes(const SkorraAnchorIndexSet& indexes, bool breakPath = false);
    bool toggleSmooth(double x, double y);

    // Empties the anchor selection and publishes it.
    void clearSelection();
    // Replaces the anchor selection without publishing it (nothing empties it).
    void setSelectedAnchorIndexes(std::optional<SkorraAnchorIndexSet> indexes);

    bool dragging() const { return dragging_; }
    const SkorraAnchorIndexSet& selectedAnchors() const { return selectedAnchors_; }
    bool marqueeActive() const { return marqueeActive_; }
    SkorraSurfaceRect marqueeSurfaceRect() const;
    bool snapGuideShowX() const { return snapGuideShowX_; }
    bool snapGuideShowY() const { return snapGuideShowY_; }
    double snapGuideObjX() const { return snapGuideObjX_; }
    double snapGuideObjY() const { return snapGuideObjY_; }
    bool cornerWidgetsActive() const { return cornerWidgetsActive_; }
    void setCornerWidgetsActive(bool active) { cornerWidgetsActive_ = active; }

    void setClock(SkorraToolClock clock) { clock_ = std::move(clock); }

private:
    struct Hit {
        SkorraPathEditHit kind = SkorraPathEditHit::nothing;
        std::size_t anchor = 0;
        bool handleIsOut = false;
    };
    struct SegmentHit {
        std::size_t segment = 0;
        double t = 0;
    };

    std::optional<QVBezierPath> editedLayer() const;
    bool geometryLocked(const QVBezierPath& layer) const;
    float aspect() const;
    Hit hitAt(double x, double y) const;
    std::optional<std::size_t> cornerWidgetAt(double x, double y) const;
    std::optional<SegmentHit> segmentAt(double x, double y) const;
    SkorraSurfacePoint surfaceOf(const SkorraProjCtx& context, simd::float2 layerPoint) const;

    void dragAnchorOrHandle(double x, double y);
    void dragCorner(double x, double y);
    simd::float2 snapAnchorTarget(simd::float2 target, const std::vector<QVBezierPath>& layers, double fraction);
    void showLive(const QVBezierPath& edited);
    void finishMarquee();
    std::vector<std::string> layerIDsFullyInsideRect(SkorraSurfaceRect rect) const;
    bool toggleSmoothAtIndex(std::size_t index);
    void storeReplacing(const std::string& layerID, std::optional<QVBezierPath> replacement);
    void publish() const;

    SkorraPenSurface& surface_;
    SkorraToolClock clock_;
    bool dragging_ = false;
    std::int64_t grabAnchor_ = -1;
    bool grabIsHandle_ = false;
    bool grabHandleIsOut_ = false;
    SkorraAnchorIndexSet selectedAnchors_;
    bool didDrag_ = false;
    bool didEdit_ = false;
    std::uint64_t dragMods_ = 0;
    std::optional<QVBezierPath> dragStartGeom_;
    bool marqueeActive_ = false;
    SkorraSurfacePoint marqueeStart_;
    SkorraSurfacePoint marqueeEnd_;
    double lastClickTime_ = 0;
    std::int64_t lastClickAnchor_ = -1;
    std::int64_t grabCorner_ = -1;
    bool snapGuideShowX_ = false;
    bool snapGuideShowY_ = false;
    double snapGuideObjX_ = 0;
    double snapGuideObjY_ = 0;
    bool cornerWidgetsActive_ = true;
};

}  // namespace vantrel
