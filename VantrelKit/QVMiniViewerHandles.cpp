/*
 * Turns a scene record into strokes, fills and text on an on-screen drawing, and keeps nothing
 * between calls. The order of drawing is the stacking order, so whatever is drawn later covers
 * what came before. Boxes, rings, knobs and motion paths arrive in view points and are used as
 * they are; tour targets, rotation centres, anchor marks and snap lines are object points and go
 * through the space built from the content rect. Most shapes are stroked twice, a wider outline
 * colour first and a thinner bright one over it, to stand out on any picture. Placing a box's
 * readout is a separate calculation that uses just its arguments.
 */
#include "VantrelKit/QVMiniViewerHandles.hpp"

#include <algorithm>
#include <cmath>

#include "VantrelKit/QVAnchorOSC.hpp"
#include "VantrelKit/QVPointOSC.hpp"
#include "VantrelKit/QVRotationOSC.hpp"
#include "VantrelKit/QVSnapEngine.hpp"

namespace vantrel {

namespace {

// Half the side of a handle square, so a handle is 8 points wide. The readout's gap is twice this
// value: 4 points are taken by the corner handle and 4 stay free.
constexpr double kBoxHandleHalf = 4;
constexpr double kReadoutPointSize = 11;
constexpr FxColor kGridColor{1, 1, 1, 0.18};
constexpr FxColor kGuideTargetColor{1.0, 0.78, 0.2, 0.95};
constexpr double kGuideTargetRadius = 11;

// Style 2 and unknown numbers fall back to the round knob.
QVPointOSC::Style pointStyle(int style) {
    switch (style) {
    case 1: return QVPointOSC::Style::arc;
    case 3: return QVPointOSC::Style::hollow;
    case 4: return QVPointOSC::Style::square;
    default: return QVPointOSC::Style::round;
    }
}

// Both tests are written as a negated >= so that NaN spacing fails them as well. Zero spacing
// fails too, which matters because the loops below would never advance. On a rect 400 points wide,
// 0.25 gives cells of 100 points, while 0.004 gives 1.6 and draws nothing.
void drawGrid(FxOSCDrawing& destination, const QVRect& rect, std::array<double, 2> spacing) {
    // Cells below two points would paint the picture over; draw none then.
    if (!(spacing[0] * rect.width >= 2) || !(spacing[1] * rect.height >= 2)) return;
    // Lines start one cell in and stop short of 1, so the rect's own edges get none. The 1e-9
    // absorbs rounding: ten additions of 0.1 end just below 1 and would otherwise put a line on
    // the far edge.
    for (double fx = spacing[0]; fx < 1 - 1e-9; fx += spacing[0]) {
        const double x = rect.x + fx * rect.width;
        const FxOSCPoint line[] = {{x, rect.y}, {x, rect.y + rect.height}};
        destination.strokePath(line, false, kGridColor, 1, {});
    }
    for (double fy = spacing[1]; fy < 1 - 1e-9; fy += spacing[1]) {
        const double y = rect.y + fy * rect.height;
        const FxOSCPoint line[] = {{rect.x, y}, {rect.x + rect.width, y}};
        destination.strokePath(line, false, kGridColor, 1, {});
    }
}

// Handles and keyposes are drawn even when the path has fewer than two points and no line of its
// own.
void drawMotionPath(FxOSCDrawing& destination, const QVMiniMotionPath& path) {
    if (path.points.size() >= 2) {
        const double dash[] = {4, 3};
        // The solid outline is 3 points wide under a dashed 1.5, which leaves 0.75 on either side
        // and shows through the gaps between dashes.
        destination.strokePath(path.points, false, QVFaded(QVOSCColors::handleOutline, path.alpha), 3, {});
        destination.strokePath(path.points, false, QVFaded(QVOSCColors::path, path.alpha), 1.5, dash);
    }
    // Only the far end gets a dot; the keypose end is covered by the diamond that the next loop
    // draws.
    for (const auto& [anchor, end] : path.handleSegments) {
        const FxOSCPoint arm[] = {anchor, end};
        destination.strokePath(arm, false, QVFaded(QVOSCColors::handleOutline, path.alpha), 2.5, {});
        destination.strokePath(arm, false, QVFaded(QVOSCColors::path, path.alpha), 1, {});
        destination.fillEllipse(end, 3, 3, QVFaded(QVOSCColors::handle, path.alpha));
        destination.strokeEllipse(end, 3, 3, QVFaded(QVOSCColors::handleOutline, path.alpha), 1);
    }
    for (const FxOSCPoint& keypose : path.keyposePoints) {
        const FxOSCPoint diamond[] = {
            {keypose.x, keypose.y - 4}, {keypose.x + 4, keypose.y}, {keypose.x, keypose.y + 4}, {keypose.x - 4, keypose.y}};
        destination.fillPolygon(diamond, QVFaded(QVOSCColors::handle, path.alpha));
        destination.strokePath(diamond, true, QVFaded(QVOSCColors::handleOutline, path.alpha), 1, {});
    }
}

// The readout's text box for a baseline origin: a rough width per character, the descent below.
QVRect readoutTextRect(FxOSCPoint origin, const std::string& text) {
    // For "50% x 50%", nine characters, this gives 59.4 by 13.75 points, starting 2.75 below the
    // baseline. The length is counted in bytes, so text outside ASCII is taken as wider than it
    // looks.
    return {origin.x, origin.y - 0.25 * kReadoutPointSize, 0.6 * kReadoutPointSize * static_cast<double>(text.size()),
            1.25 * kReadoutPointSize};
}

// The comparisons are strict, so rects that merely share an edge do not overlap.
bool overlaps(const QVRect& a, const QVRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// Above the box's top-right corner when the text shows there in full; else below its bottom-right
// corner; else the first of the two moved inside the view that the toolbar leaves clear.
FxOSCPoint QVMiniBoxReadoutOrigin(const QVMiniBox& box, double viewWidth, double viewHeight,
                                  const std::optional<QVRect>& toolbarRect) {
    const QVRect& r = box.rect;
    const double gap = 2 * kBoxHandleHalf;
    // Origins are baselines with y pointing up. A box at (10, 20) sized 100 by 50 gives (118, 78)
    // here and (118, 1) for the one below, whose text would reach down to -1.75 and so fail the
    // view test.
    const FxOSCPoint above{r.x + r.width + gap, r.y + r.height + gap};
    const FxOSCPoint below{r.x + r.width + gap, r.y - gap - kReadoutPointSize};
    const auto clear = [&](FxOSCPoint origin) {
        const QVRect text = readoutTextRect(origin, box.readout);
        return !(toolbarRect && overlaps(text, *toolbarRect));
    };
    const auto inView = [&](FxOSCPoint origin) {
        const QVRect text = readoutTextRect(origin, box.readout);
        return text.x >= 0 && text.y >= 0 && text.x + text.width <= viewWidth && text.y + text.height <= viewHeight;
    };
    // Clamps the text's rect, then adds back the distance from its bottom to the baseline. The
    // inner max keeps the upper limit from dropping under 0, which std::clamp does not allow; text
    // wider than the view therefore starts at the left edge.
    const auto movedInside = [&](FxOSCPoint origin) {
        const QVRect text = readoutTextRect(origin, box.readout);
        const double x = std::clamp(text.x, 0.0, std::max(viewWidth - text.width, 0.0));
        const double y = std::clamp(text.y, 0.0, std::max(viewHeight - text.height, 0.0));
        return FxOSCPoint{x, y + (origin.y - text.y)};
    };
    for (const FxOSCPoint origin : {above, below}) {
        if (inView(origin) && clear(origin)) return origin;
    }
    for (const FxOSCPoint origin : {movedInside(above), movedInside(below)}) {
        if (clear(origin)) return origin;
    }
    // When neither place avoids the toolbar, staying inside the view takes priority.
    return movedInside(above);
}

namespace {

void drawBox(FxOSCDrawing& destination, const QVMiniBox& box, const std::optional<QVRect>& toolbarRect) {
    const QVRect& r = box.rect;
    // Fewer than three corners make no polygon, so an unturned box with an empty outline is drawn
    // from its rect.
    const std::vector<FxOSCPoint> outline =
        box.outline.size() >= 3 ? box.outline
                                : std::vector<FxOSCPoint>{{r.x, r.y}, {r.x + r.width, r.y},
                                                          {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    destination.strokePath(outline, true, QVFaded(QVOSCColors::handleOutline, box.ghostAlpha), 3, {});
    destination.strokePath(outline, true, QVFaded(QVOSCColors::handle, box.ghostAlpha), 1, {});
    for (std::size_t k = 0; k < box.handleCenters.size(); ++k) {
        const FxOSCPoint h = box.handleCenters[k];
        const FxOSCPoint square[] = {{h.x - kBoxHandleHalf, h.y - kBoxHandleHalf},
                                     {h.x + kBoxHandleHalf, h.y - kBoxHandleHalf},
                                     {h.x + kBoxHandleHalf, h.y + kBoxHandleHalf},
                                     {h.x - kBoxHandleHalf, h.y + kBoxHandleHalf}};
        // An activeHandle of -1 equals no index, so no handle is highlighted.
        const bool active = static_cast<std::int32_t>(k) == box.activeHandle;
        destination.fillPolygon(square, QVFaded(active ? QVOSCColors::active : QVOSCColors::handle, box.ghostAlpha));
        destination.strokePath(square, true, QVFaded(QVOSCColors::handleOutline, box.ghostAlpha), 1, {});
    }
    if (!box.readout.empty()) {
        // The drawing's own size serves as the view size, so box, toolbar and drawing must share
        // one coordinate system.
        destination.drawText(QVMiniBoxReadoutOrigin(box, destination.width(), destination.height(), toolbarRect),
                             box.readout, QVFaded(QVOSCColors::handle, box.ghostAlpha), kReadoutPointSize);
    }
}

// Only emphasis 2 changes the look; 1 is drawn like 0.
void drawRing(FxOSCDrawing& destination, const QVMiniRing& ring) {
    const bool emphasised = ring.emphasis == 2;
    destination.strokeEllipse(ring.center, ring.radiusX, ring.radiusY, QVFaded(QVOSCColors::handleOutline, ring.alpha),
                              3.5);
    destination.strokeEllipse(ring.center, ring.radiusX, ring.radiusY,
                              QVFaded(emphasised ? QVOSCColors::active : QVOSCColors::handle, ring.alpha),
                              emphasised ? 2.5 : 1.5);
}

}  // namespace

void QVMiniViewerDrawHandleScene(FxOSCDrawing& destination, const QVMiniViewerHandleScene& scene) {
    const QVOSCSpace space = QVSpaceForContentRect(scene.contentRect);
    if (scene.gridSpacing) drawGrid(destination, scene.contentRect, *scene.gridSpacing);
    // Tour targets lie under the handles, so a handle brought onto its target stays visible.
    for (const FxOSCPoint& target : scene.guideTargets) {
        const FxOSCPoint c = space.canvasFromObject(target);
        const double dash[] = {3, 3};
        // These four points lie on the circle and form a dashed diamond inside it.
        const FxOSCPoint ring[] = {
            {c.x - kGuideTargetRadius, c.y}, {c.x, c.y + kGuideTargetRadius}, {c.x + kGuideTargetRadius, c.y},
            {c.x, c.y - kGuideTargetRadius}};
        destination.strokeEllipse(c, kGuideTargetRadius, kGuideTargetRadius, QVOSCColors::handleOutline, 3.5);
        destination.strokeEllipse(c, kGuideTargetRadius, kGuideTargetRadius, kGuideTargetColor, 2);
        destination.strokePath(ring, true, QVFaded(kGuideTargetColor, 0.6), 1, dash);
        destination.fillEllipse(c, 2, 2, kGuideTargetColor);
    }
    for (const auto& path : scene.motionPaths) drawMotionPath(destination, path);
    for (const auto& box : scene.boxes) drawBox(destination, box, scene.toolbarRect);
    for (const auto& ring : scene.rings) drawRing(destination, ring);
    // A new gizmo is set up for each record, so no angle or axis carries over from one rotation to
    // the next.
    for (const auto& rotation : scene.rotations) {
        QVRotationOSC gizmo;
        gizmo.setCenter(rotation.center);
        gizmo.setEnabledAxes(rotation.axes);
        gizmo.setAngles(rotation.degrees[0], rotation.degrees[1], rotation.degrees[2]);
        gizmo.setGhostAlpha(rotation.ghostAlpha);
        gizmo.draw(destination, -1, rotation.activeAxis, space);
    }
    for (const auto& glyph : scene.glyphs) {
        QVPointOSC knob(pointStyle(glyph.style));
        knob.setGhostAlpha(glyph.alpha);
        // Active wins over accent: a knob that is not white passes true for the accent only while
        // it is not active.
        knob.drawAtCanvasPosition(destination, glyph.center, !glyph.white && !glyph.active, glyph.active, space);
    }
    for (const auto& mark : scene.anchorMarks) {
        QVAnchorOSC anchor;
        anchor.setPosition(mark.center);
        anchor.draw(destination, false, mark.active, space);
    }
    FxColor canvasColor, objectColor;
    // Fills both colours; each guide below picks one by whether it snapped to another handle or to
    // the frame.
    QVSnapGuideColors(canvasColor, objectColor);
    const double dash[] = {4, 3};
    if (scene.snapGuide.hasX) {
        // The line runs the full height of the content rect, from object y 0 to 1. An x of 0.5
        // gives the picture's vertical centre line.
        const FxOSCPoint line[] = {space.canvasFromObject({scene.snapGuide.x, 0}),
                                   space.canvasFromObject({scene.snapGuide.x, 1})};
        destination.strokePath(line, false, scene.snapGuide.fromObjectX ? objectColor : canvasColor, 1, dash);
    }
    if (scene.snapGuide.hasY) {
        const FxOSCPoint line[] = {space.canvasFromObject({0, scene.snapGuide.y}),
                                   space.canvasFromObject({1, scene.snapGuide.y})};
        destination.strokePath(line, false, scene.snapGuide.fromObjectY ? objectColor : canvasColor, 1, dash);
    }
}

// Indices run counter-clockwise from the bottom-left corner, with even ones at corners and odd
// ones at edge middles. Opposite handles are four apart and share a cursor: 1 is the bottom edge,
// 5 the top. Any other index gives the move cursor.
FxCursor QVResizeCursorForBoxHandle(std::int32_t index) {
    switch (index) {
    case 0:
    case 4: return FxCursor::resizeDiagonalRising;
    case 2:
    case 6: return FxCursor::resizeDiagonalFalling;
    case 1:
    case 5: return FxCursor::resizeUpDown;
    case 3:
    case 7: return FxCursor::resizeLeftRight;
    default: return FxCursor::move;
    }
}

}  // namespace vantrel
