#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVMiniViewerCanvas.hpp"

namespace vantrel {

// What a mini viewer draws over its picture, in view points. Renderers and their handle sets hand
// these records to the view, which draws them all in one pass (QVMiniViewerDrawHandleScene).

// A point knob. Styles: 0 round, 1 arc, 3 hollow, 4 square.
struct QVMiniPointGlyph {
    FxOSCPoint center;
    int style = 0;
    double alpha = 1;
    bool white = true;  // white knob; otherwise the accent colour
    bool active = false;
};

// An ellipse handle; emphasis 2 draws it as the one under drag.
struct QVMiniRing {
    FxOSCPoint center;
    double radiusX = 0, radiusY = 0;
    int emphasis = 0;
    double alpha = 1;
};

// A box with handles (a crop, or a scale box) and an optional readout beside it.
struct QVMiniBox {
    QVRect rect;
    std::vector<FxOSCPoint> handleCenters;
    std::string readout;
    double ghostAlpha = 1;
    std::int32_t activeHandle = -1;  // index into handleCenters, or -1
    // The box's corners when it is turned (drawn in place of `rect`, which then holds them).
    std::vector<FxOSCPoint> outline;

    static QVMiniBox boxWithRect(QVRect rect, std::vector<FxOSCPoint> handleCenters, std::string readout,
                                 double ghostAlpha) {
        return {rect, std::move(handleCenters), std::move(readout), ghostAlpha, -1, {}};
    }
};

// A rotation gizmo: rings round a centre for the axes in `axes` (bits 1 x, 2 y, 4 z).
struct QVMiniRotation {
    std::string label;
    FxOSCPoint center;  // object point of the picture
    std::uint32_t axes = 4;
    std::array<double, 3> degrees{0, 0, 0};
    double ghostAlpha = 1;
    std::int32_t activeAxis = -1;
};

// An animated point's path over the clip, with its keyposes marked and the path's handles where a
// keypose curves it (each from its keypose to its end).
struct QVMiniMotionPath {
    std::vector<FxOSCPoint> points;
    std::vector<FxOSCPoint> keyposePoints;
    std::vector<std::array<FxOSCPoint, 2>> handleSegments;
    double alpha = 1;
};

// An anchor-point mark (QVAnchorOSC), drawn over the knobs since it is hit before them.
struct QVMiniAnchorMark {
    FxOSCPoint center;  // object point of the picture
    bool active = false;
};

// Snap lines of the drag under way, in object fractions.
struct QVMiniSnapGuide {
    bool hasX = false, hasY = false;
    double x = 0, y = 0;
    bool fromObjectX = false, fromObjectY = false;  // snapped to another handle, not to the frame
};

// Everything drawn over one frame of a mini viewer.
struct QVMiniViewerHandleScene {
    QVRect contentRect;
    std::optional<std::array<double, 2>> gridSpacing;  // cell size as fractions of the content rect
    std::vector<QVMiniMotionPath> motionPaths;
    std::vector<QVMiniBox> boxes;
    std::vector<QVMiniRing> rings;
    std::vector<QVMiniRotation> rotations;
    std::vector<QVMiniPointGlyph> glyphs;
    std::vector<QVMiniAnchorMark> anchorMarks;
    QVMiniSnapGuide snapGuide;
    // Where a guided tour asks the user to bring a handle (object points).
    std::vector<FxOSCPoint> guideTargets;
    // Where the viewer's toolbar covers the picture (view points, y up); readouts keep clear of it.
    std::optional<QVRect> toolbarRect;

    bool isEmpty() const {
        return motionPaths.empty() && boxes.empty() && rings.empty() && rotations.empty() && glyphs.empty() && anchorMarks.empty() &&
               !gridSpacing && !snapGuide.hasX && !snapGuide.hasY && guideTargets.empty();
    }
};

// Where a box's readout text starts (baseline, left end) in a view of that size: above the box's
// top-right corner where it shows in full, else below its bottom-right corner, never under the
// toolbar while the view has room elsewhere.
FxOSCPoint QVMiniBoxReadoutOrigin(const QVMiniBox& box, double viewWidth, double viewHeight,
                                  const std::optional<QVRect>& toolbarRect);

// Draws the scene: grid, tour targets, motion paths, boxes, rings, rotation gizmos, knobs, then
// snap guides on top.
void QVMiniViewerDrawHandleScene(FxOSCDrawing& destination, const QVMiniViewerHandleScene& scene);

// The resize cursor of box handle `index` (QVBoxOSC's order, counting from the bottom-left corner).
FxCursor QVResizeCursorForBoxHandle(std::int32_t index);

}  // namespace vantrel
