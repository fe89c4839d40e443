/*
 * Paints what the tool lays over the host's viewer, and tells the shared guide bridge where the
 * frame and the position handle lie on the canvas. drawOSC is the way in: it sets the time,
 * reports to the bridge, then paints the grid, the overlay of the active tool and the toolbar,
 * each over the last. Grid drawing also leaves its spacing in drawnGridSpacingX_ and
 * drawnGridSpacingY_, and snapCanvasPointToGrid reads them later, so a drag snaps to the grid last
 * worked out for the screen.
 */
#include "Skorra/Plugin/Tools/SkorraOSC.hpp"

#include <algorithm>
#include <cmath>

#include "Skorra/Plugin/Core/SkorraGuideBridge.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Tools/SkorraAnchorSelectionSync.hpp"
#include "Skorra/Plugin/Tools/SkorraOSCState.hpp"
#include "Skorra/Plugin/Tools/SkorraPathOverlay.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVOSCGuideBridge.hpp"
#include "VantrelKit/QVPointOSC.hpp"
#include "VantrelKit/QVRenderCache.hpp"

namespace vantrel {
namespace {

using simd::float2;
using SkorraOSCState::boolValue;
using SkorraOSCState::hasModifier;
using SkorraOSCState::intValue;

}  // namespace

// ---- Drawing --------------------------------------------------------------------------------

// Screen points per frame pixel: the viewer's zoom over its backing scale. Missing values give
// `fallbackZoom` for the zoom (0 on a draw, 1 on a hit test).
double SkorraOSC::guideCanvasScale(double fallbackZoom) const {
    const FxOnScreenControlAPI* osc = api_.onScreenControlAPI();
    // The zoom comes as a percentage, and zero or less counts as missing. A zoom of 150 on a
    // backing scale of 2 gives 1.5 / 2 = 0.75.
    const double zoom = osc && osc->canvasZoom() > 0 ? osc->canvasZoom() / 100 : fallbackZoom;
    const double backing = osc ? osc->backingScaleFactor() : 0;
    return backing > 0 ? zoom / backing : zoom;
}

// Sends nothing without the host's control API. drawOSC calls this before placeGizmo, so the
// handle position reported is the one the gizmo held before this draw.
void SkorraOSC::ingestGuideDrawTick() const {
    const FxOnScreenControlAPI* osc = api_.onScreenControlAPI();
    if (!osc) return;
    QVOSCGuideBridge& bridge = SkorraSharedOSCGuideBridge();
    const QVOSCSpace s = space();
    bridge.noteViewerGeometry(s, *osc);
    QVGuideDrawTick tick;
    tick.canvasTopRight = s.canvasFromObject({1, 1});
    tick.canvasBottomLeft = s.canvasFromObject({0, 0});
    tick.canvasScale = guideCanvasScale(0);
    tick.handleCanvasPos = s.canvasFromObject(gizmo_.positionHandle());
    tick.hasTarget = bridge.guideStep() > 0;
    if (tick.hasTarget) tick.targetCanvasPos = s.canvasFromObject({0.3, 0.7});
    bridge.ingestDrawTick(tick);
}

// Unlike the draw tick, this one goes out even without the control API; the screen point and its
// scale are then left at the tick's own defaults.
void SkorraOSC::ingestGuideHitTest(double x, double y) const {
    const FxOnScreenControlAPI* osc = api_.onScreenControlAPI();
    const QVOSCSpace s = space();
    QVGuideHitTick tick;
    tick.canvasPos = {x, y};
    tick.canvasScale = guideCanvasScale(1);
    tick.canvasTopRight = s.canvasFromObject({1, 1});
    tick.canvasBottomLeft = s.canvasFromObject({0, 0});
    if (osc && osc->screenPointFromCanvas(x, y, tick.screen.x, tick.screen.y)) {
        const double backing = osc->backingScaleFactor();
        // A backing scale of 2 gives 0.5 screen points for each canvas pixel.
        tick.screenPointsPerCanvasPixel = backing > 0 ? 1 / backing : 1;
    }
    SkorraSharedOSCGuideBridge().ingestHitTest(tick);
}

// drawDestination_ is set for the length of this call and cleared at the end, because the
// destination belongs to the caller. An early return added in between would have to clear it too.
void SkorraOSC::drawOSC(FxOSCDrawing& destination, std::int32_t activePart, FxTime time) {
    setTime(time);
    ingestGuideDrawTick();
    drawDestination_ = &destination;
    pen_->confirmIfContextLost();
    const std::int64_t tool = activeTool();
    // Clears the anchor selection just on the first draw after a switch to the pen. Clearing on
    // each pen draw would wipe anchors picked while the pen stays active.
    if (tool == SkorraToolTag::pen && lastDrawnTool_ != SkorraToolTag::pen) pathEdit_->clearSelection();
    lastDrawnTool_ = tool;

    drawGrid(destination);
    // A locked layer loses the tool overlay, but the grid and the toolbar still draw.
    if (!selectedLayerLocked()) {
        if (tool == SkorraToolTag::pen) {
            // The selected path shows while the pen is idle, which is also when mouseDown lets the
            // pen tool add or remove anchors on it.
            if (!pen_->active()) drawSelectedPathEdit();
            pen_->draw();
        } else if (shapeToolActive()) {
            shape_->draw();
        } else {
            if (placeGizmo()) gizmo_.draw(destination, activePart, space());
            const auto selection = penSelectedLayerIDs();
            // One selected layer gets its editable path, several get plain highlights. Both come
            // after the gizmo, so they paint over its handles.
            if (selection.size() > 1) {
                drawMultiSelectHighlight();
            } else if (selection.size() == 1) {
                drawSelectedPathEdit();
            }
            if (pathEdit_->marqueeActive()) penDrawMarqueeRect(pathEdit_->marqueeSurfaceRect());
            drawPathOpHoverPreview(destination);
        }
    }
    syncToolbar(destination.width(), destination.height());
    toolbar_.draw(destination);
    drawDestination_ = nullptr;
}

// Half a frame as a share of the effect's length, used as the tolerance when asking whether a path
// can be edited at the fraction. Frames of 0.04 s in a 10 s effect give 0.5 * 0.04 / 10 = 0.002.
// The negated comparisons turn away NaN as well as zero.
double SkorraOSC::halfFrameFraction() const {
    QVRenderCache cache;
    if (!QVRefreshRenderCache(&api_, cache) || !(cache.effectDurSec > 0) || !(cache.frameDurSec > 0)) return 0.01;
    return 0.5 * cache.frameDurSec / cache.effectDurSec;
}

void SkorraOSC::drawSelectedPathEdit() {
    const bool pointsShown = elementShown("Points");
    // Holding Option brings hidden points back as a ghost. With points hidden and no Option the
    // method leaves here, before it asks for a pending anchor selection.
    const bool reveal = hasModifier(lastModifiers_, FxModifierKeys::option);
    if (!pointsShown && !reveal) return;
    const bool ghost = !pointsShown;
    const std::string id = penSelectedLayerID();
    if (id.empty()) return;
    // Taken before the overlay is filled in, so this draw already marks the new anchors.
    if (auto anchors = SkorraConsumeAnchorSelection(penInstanceUUID(), "osc", id)) {
        pathEdit_->setSelectedAnchorIndexes(std::move(anchors));
    }
    const auto layer = penLayerWithID(id);
    if (!layer || layer->isImage || layer->isGroup || !(layer->strokeEnabled || layer->fillEnabled) ||
        layer->count() == 0) {
        return;
    }
    if (!SkorraPathGeometryEditableAtFractionEps(*layer, fraction_, halfFrameFraction())) return;
    const bool cornersShown = elementShown("Corners") || reveal;
    pathEdit_->setCornerWidgetsActive(cornersShown);
    drawAnchorSnapGuides();
    const auto layers = penAllLayers();
    SkorraPathEditOverlay overlay;
    // The overlay holds a pointer to the selection, not a copy, so pathEdit_ must keep it
    // unchanged until the draw call below is done.
    overlay.selectedAnchors = &pathEdit_->selectedAnchors();
    overlay.ghost = ghost;
    overlay.cornerWidgets = cornersShown && activeTool() == SkorraToolTag::select;
    SkorraDrawPathEditOSC(*this, layers, SkorraPathDrawnAtFraction(*layer, fraction_), overlay, fraction_,
                          static_cast<float>(penCanvasAspect()));
}

// Walks the layers rather than the selected ids, so an id without a layer is passed over and
// drawing follows layer order. An image has no points and gets a box; a group gets nothing.
void SkorraOSC::drawMultiSelectHighlight() {
    const auto ids = penSelectedLayerIDs();
    const auto layers = penAllLayers();
    const float aspect = static_cast<float>(penCanvasAspect());
    const double epsilon = halfFrameFraction();
    for (const QVBezierPath& layer : layers) {
        if (std::find(ids.begin(), ids.end(), layer.layerID) == ids.end()) continue;
        if (layer.isImage) {
            SkorraDrawLayerBoxOSC(*this, layers, &layer, fraction_, aspect);
        } else if (!layer.isGroup && layer.count() > 0 &&
                   SkorraPathGeometryEditableAtFractionEps(layer, fraction_, epsilon)) {
            SkorraPathEditOverlay overlay;
            overlay.ghost = true;
            overlay.cornerWidgets = false;
            SkorraDrawPathEditOSC(*this, layers, SkorraPathDrawnAtFraction(layer, fraction_), overlay, fraction_, aspect);
        }
    }
}

void SkorraOSC::drawAnchorSnapGuides() {
    const SkorraPenColor accent{static_cast<float>(QVOSCColors::accent.red),
                                static_cast<float>(QVOSCColors::accent.green),
                                static_cast<float>(QVOSCColors::accent.blue), 1};
    if (pathEdit_->snapGuideShowX()) {
        const auto x = static_cast<float>(pathEdit_->snapGuideObjX());
        // Runs from -0.5 to 1.5 in object units, half a frame past either edge, so the guide still
        // shows when the viewer is zoomed out. Both axes can have a guide at once.
        const float2 line[2] = {{x, -0.5f}, {x, 1.5f}};
        penDrawColoredCurve(line, accent);
    }
    if (pathEdit_->snapGuideShowY()) {
        const auto y = static_cast<float>(pathEdit_->snapGuideObjY());
        const float2 line[2] = {{-0.5f, y}, {1.5f, y}};
        penDrawColoredCurve(line, accent);
    }
}

// ---- Grid -----------------------------------------------------------------------------------

bool SkorraOSC::gridObjSpacing(double& spacingX, double& spacingY) const {
    const FxOnScreenControlAPI* osc = api_.onScreenControlAPI();
    if (!osc) return false;
    double width = 0;
    double height = 0;
    osc->objectSize(width, height);
    if (!(width > 0) || !(height > 0)) return false;
    const nlohmann::json state = uiState();
    // The floor of 1 keeps the spacing above zero, without which the doubling below would never
    // grow it.
    double spacing = static_cast<double>(std::max<std::int64_t>(intValue(state, "gridSpacing", 10), 1));
    if (spacing < 2) spacing = 1;
    if (boolValue(state, "gridAdaptive", true)) {
        // Cells double until they are at least 30 canvas pixels wide.
        const QVOSCSpace s = space();
        // Canvas width of one object pixel times the spacing. If an object pixel covers 0.5 canvas
        // pixels and the spacing is 10, the cell starts at 5 and doubles to 10, 20 and 40, which
        // leaves a spacing of 80.
        double cell = std::abs(s.canvasFromObject({1.0 / width, 0}).x - s.canvasFromObject({0, 0}).x) * spacing;
        // The cap on the spacing ends the loop when the cell is 0 wide and doubling cannot widen
        // it.
        while (cell < 30 && spacing < 10000) {
            cell *= 2;
            spacing *= 2;
        }
    }
    // Each axis is divided by its own size, so cells are square in object pixels: 10 on a 1920 by
    // 1080 object gives about 0.0052 and 0.0093.
    spacingX = spacing / width;
    spacingY = spacing / height;
    return spacingX > 0 && spacingY > 0;
}

void SkorraOSC::drawGrid(FxOSCDrawing& destination) {
    if (!boolValue(uiState(), "gridEnabled", false)) return;
    double sx = 0;
    double sy = 0;
    if (!gridObjSpacing(sx, sy)) return;
    // Stored before the density check, so snapping has a spacing even when the grid is too dense
    // to draw. The returns above leave the earlier values in place.
    drawnGridSpacingX_ = sx;
    drawnGridSpacingY_ = sy;
    const QVOSCSpace s = space();
    const double width = destination.width();
    const double height = destination.height();
    const FxOSCPoint a = s.objectFromCanvas({0, 0});
    const FxOSCPoint b = s.objectFromCanvas({width, height});
    // Canvas and object space may run opposite ways on an axis, so the corners are sorted before
    // use.
    const double minX = std::min(a.x, b.x);
    const double maxX = std::max(a.x, b.x);
    const double minY = std::min(a.y, b.y);
    const double maxY = std::max(a.y, b.y);
    // Lines sit at whole multiples of the spacing, with up to one extra beyond each edge. With sx
    // 0.1 and a view from 0.25 to 0.62, the indexes run from ceil(1.5) = 2 to floor(7.2) = 7.
    const double firstX = std::ceil((minX - sx) / sx);
    const double lastX = std::floor((maxX + sx) / sx);
    const double firstY = std::ceil((minY - sy) / sy);
    const double lastY = std::floor((maxY + sy) / sy);
    if (!(lastX - firstX <= 4000) || !(lastY - firstY <= 4000)) return;  // too dense to be of use
    std::vector<std::array<FxOSCPoint, 2>> lines;
    for (double i = firstX; i <= lastX; ++i) {
        // Puts the line on the middle of a pixel, so 12.3 becomes 12.5 and neighbouring lines look
        // equally sharp.
        const double x = std::floor(s.canvasFromObject({i * sx, 0}).x) + 0.5;
        lines.push_back({FxOSCPoint{x, 0}, FxOSCPoint{x, height}});
    }
    for (double j = firstY; j <= lastY; ++j) {
        const double y = std::floor(s.canvasFromObject({0, j * sy}).y) + 0.5;
        lines.push_back({FxOSCPoint{0, y}, FxOSCPoint{width, y}});
    }
    if (lines.size() < 1) return;
    // The dark, wider pass goes over all lines first and the lighter one after it, which leaves a
    // dark rim of (2.8 - 1.8) / 2 = 0.5 on each side. Drawing both colours line by line would put
    // dark rims across the lighter lines at crossings.
    for (const auto& [color, lineWidth] : {std::pair{FxColor{0.15, 0.15, 0.15, 1}, 2.8},
                                           std::pair{FxColor{0.22, 0.22, 0.22, 1}, 1.8}}) {
        for (const auto& line : lines) destination.strokePath(line, false, color, lineWidth);
    }
}

// Rounds in object space, where the grid is even, and converts back. With a spacing of 0.1, an
// object x of 0.37 goes to 0.4. The point comes back unchanged when snapping is off or a spacing
// is not above zero.
FxOSCPoint SkorraOSC::snapCanvasPointToGrid(FxOSCPoint canvas) const {
    if (!penGridSnapping() || !(drawnGridSpacingX_ > 0) || !(drawnGridSpacingY_ > 0)) return canvas;
    const QVOSCSpace s = space();
    const FxOSCPoint object = s.objectFromCanvas(canvas);
    return s.canvasFromObject({std::round(object.x / drawnGridSpacingX_) * drawnGridSpacingX_,
                               std::round(object.y / drawnGridSpacingY_) * drawnGridSpacingY_});
}

}  // namespace vantrel
