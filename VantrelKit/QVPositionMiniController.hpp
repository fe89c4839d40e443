#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VantrelKit/QVMiniViewerHandles.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

class QVMiniViewerRenderer;

// The motion path of an animated point lane in a mini viewer (the point's own knob is the
// renderer's point handle). The path is the lane's values over the clip; its keyposes are anchors,
// and where a keypose curves the path (QVKeyPose spatialIn / spatialOut) its handles show as short
// arms. Dragging an anchor moves that keypose's point, dragging a handle bends the path (the other
// handle of a smooth anchor turns with it), and a double-click on an anchor makes it smooth or a
// corner again. The path shows while the renderer shows the lane's handles and `pathLabel` is
// visible, and only while the lane really moves. Values become view points through the renderer's
// handlePointForContentRect and come back through the view-to-value callback (the content
// rectangle's own mapping without one). Edits go through the renderer's timeline; the owner persists
// at the end of a drag. Main thread.
class QVPositionMiniController {
public:
    using ViewToValue = std::function<FxOSCPoint(FxOSCPoint viewPoint, const QVRect& contentRect)>;
    using SnapValue = std::function<FxOSCPoint(FxOSCPoint value, const QVRect& contentRect)>;
    static constexpr double kHitRadiusPoints = 6;
    static constexpr int kPathSamples = 96;

    QVPositionMiniController(QVMiniViewerRenderer& renderer, std::string laneLabel, std::string pathLabel);
    const std::string& laneLabel() const { return laneLabel_; }
    const std::string& pathLabel() const { return pathLabel_; }
    void setViewToValue(ViewToValue viewToValue) { viewToValue_ = std::move(viewToValue); }
    // Where a dragged anchor lands (a grid); handles are not snapped.
    void setGridSnapValue(SnapValue snap) { snapValue_ = std::move(snap); }

    bool pathShown() const;
    std::vector<FxOSCPoint> motionPathPolylineForContentRect(const QVRect& contentRect) const;
    std::vector<FxOSCPoint> motionPathAnchorsForContentRect(const QVRect& contentRect) const;
    // Each handle as (its anchor, its end).
    std::vector<std::array<FxOSCPoint, 2>> motionPathHandleSegmentsForContentRect(const QVRect& contentRect) const;
    // All of it for drawing; empty points when the path is not shown.
    QVMiniMotionPath motionPathForContentRect(const QVRect& contentRect) const;

    bool pathHandleHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    bool pathAnchorHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    // Takes a press on a handle or an anchor (handles first).
    bool beginPathDragAtPoint(FxOSCPoint point, const QVRect& contentRect);
    bool pathGrabbed() const { return grab_.keypose >= 0; }
    void applyPathDragToPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);
    // True when a drag of the path ended.
    bool endDrag();
    // Makes the anchor under the point smooth (handles along its neighbours' line) or, when it has
    // handles, a corner; the change is persisted. False when no anchor is there.
    bool toggleSmoothAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);

private:
    // A keypose and which part of it: 0 its anchor, -1 its in handle, +1 its out handle.
    struct Grab {
        int keypose = -1;
        int side = 0;
    };
    const QVLane* shownLane() const;
    FxOSCPoint viewOf(const std::vector<double>& values, const QVRect& contentRect) const;
    FxOSCPoint viewOf(const QVKeyPose& keypose, const std::array<double, 2>& offset, const QVRect& contentRect) const;
    FxOSCPoint valueOf(FxOSCPoint viewPoint, const QVRect& contentRect) const;
    Grab handleAt(FxOSCPoint point, const QVRect& contentRect) const;
    int anchorAt(FxOSCPoint point, const QVRect& contentRect) const;

    QVMiniViewerRenderer& renderer_;
    std::string laneLabel_, pathLabel_;
    ViewToValue viewToValue_;
    SnapValue snapValue_;
    Grab grab_;
    FxOSCPoint pressOffset_{};  // the grabbed part's view point minus the press
    double otherHandleLength_ = 0;  // view points, of a smooth anchor's other handle
};

}  // namespace vantrel
