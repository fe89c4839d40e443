/*
 * Gives the pen tool its view of the canvas: it converts between canvas points and the pen's
 * object space, reads layers and selection, stores edits and draws the pen's marks. Layer reads
 * take the held preview when there is one and the stored layers otherwise, so successive edits
 * build on each other. During a live edit, penSetLiveLayers or penPreviewLayers may run
 * repeatedly, and penCommitLiveLayers ends it by writing what is still unstored. The drawing
 * methods do nothing unless drawDestination_ is set.
 */
#include "Skorra/Plugin/Tools/SkorraOSC.hpp"

#include <cmath>

#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Tools/SkorraMarqueeWalk.hpp"
#include "Skorra/Plugin/Tools/SkorraOSCState.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVPointOSC.hpp"

namespace vantrel {
namespace {

using simd::float2;
using SkorraOSCState::boolValue;

// The three radii are in points; the drawing methods pass them through space().points() to get
// canvas lengths.
constexpr double kAnchorKnobRadius = 7;
constexpr double kHandleKnobRadius = 5;
constexpr double kCornerRingRadius = 6;

FxColor fxColor(SkorraPenColor color) { return {color.x, color.y, color.z, color.w}; }

// Keeps order and count, one canvas point for each object point, so the result can be stroked as
// the same polyline.
std::vector<FxOSCPoint> toCanvas(std::span<const float2> objectPoints, const SkorraPenSurface& surface) {
    std::vector<FxOSCPoint> points;
    points.reserve(objectPoints.size());
    for (const float2 p : objectPoints) {
        const SkorraSurfacePoint s = surface.penSurfacePointFromObj(p);
        points.push_back({s.x, s.y});
    }
    return points;
}

}  // namespace

// ---- Pen surface ----------------------------------------------------------------------------

float2 SkorraOSC::penObjFromSurface(double x, double y) const {
    // The pen's y runs opposite to the object space of space(): an object y of 0.25 becomes a pen
    // y of 0.75. The subtraction is done in double and only the result is narrowed to float.
    const FxOSCPoint object = space().objectFromCanvas({x, y});
    return {static_cast<float>(object.x), static_cast<float>(1.0 - object.y)};
}

// Snaps while the point is still in canvas coordinates, because the grid helper works there;
// converting first would hand it the wrong units.
float2 SkorraOSC::penSnappedObjFromSurface(double x, double y) const {
    const FxOSCPoint snapped = snapCanvasPointToGrid({x, y});
    return penObjFromSurface(snapped.x, snapped.y);
}

// The inverse of penObjFromSurface, with the same y flip. A change to one must be made in the
// other, or marks would be drawn away from where the pointer put them.
SkorraSurfacePoint SkorraOSC::penSurfacePointFromObj(float2 objectPoint) const {
    const FxOSCPoint canvas = space().canvasFromObject({objectPoint.x, 1.0 - objectPoint.y});
    return {canvas.x, canvas.y};
}

// Both flags must be on: with snapping on but the grid off the answer is false. A missing flag
// counts as off.
bool SkorraOSC::penGridSnapping() const {
    const nlohmann::json state = uiState();
    return boolValue(state, "gridEnabled", false) && boolValue(state, "gridSnap", false);
}

double SkorraOSC::penCanvasAspect() const { return space().aspect(); }
bool SkorraOSC::penToolActive() const { return activeTool() == SkorraToolTag::pen; }

// Returns a copy of the first layer with this ID, so changing it alters nothing until it is
// written back through one of the write methods.
std::optional<QVBezierPath> SkorraOSC::penLayerWithID(const std::string& layerID) const {
    for (const QVBezierPath& layer : penAllLayers()) {
        if (layer.layerID == layerID) return layer;
    }
    return std::nullopt;
}

std::string SkorraOSC::penSelectedLayerID() const {
    const auto layer = selectedLayer();
    return layer ? layer->layerID : std::string();
}

// The ID array wins whenever it exists, even when empty, so an emptied selection does not fall
// back to the single selected layer. Entries that are not strings are skipped: ["a", 3, "b"] gives
// a and b. Without an array, the primary layer alone is the selection, or nothing if there is
// none.
std::vector<std::string> SkorraOSC::penSelectedLayerIDs() const {
    const nlohmann::json state = uiState();
    const auto found = state.find("selectedLayerIDs");
    if (found != state.end() && found->is_array()) {
        std::vector<std::string> ids;
        for (const auto& id : *found) {
            if (id.is_string()) ids.push_back(id.get<std::string>());
        }
        return ids;
    }
    const std::string primary = penSelectedLayerID();
    return primary.empty() ? std::vector<std::string>{} : std::vector<std::string>{primary};
}

// Clears the primary ID and the list together, since both are read as the selection and must
// agree.
void SkorraOSC::penDeselectAll() {
    writeUIStateMerging([](nlohmann::json& state) {
        state["selectedLayerID"] = "";
        state["selectedLayerIDs"] = nlohmann::json::array();
    });
}

std::string SkorraOSC::penInstanceUUID() const { return QVInstanceUUIDForAPI(&api_); }

std::vector<QVBezierPath> SkorraOSC::penAllLayers() const {
    return previewLayers_ ? *previewLayers_ : storedLayers();
}

// Applies the change to a copy of the current layers and writes that copy. An empty selectLayerID
// is passed on as nullopt, not as a list holding an empty ID. The preview is dropped only after a
// successful write, because the stored layers then already contain it.
void SkorraOSC::penMutateBlob(const std::function<void(std::vector<QVBezierPath>&)>& mutate,
                              const std::string& selectLayerID) {
    std::vector<QVBezierPath> layers = penAllLayers();
    mutate(layers);
    if (writeLayers(layers, selectLayerID.empty() ? std::nullopt
                                                  : std::optional(std::vector<std::string>{selectLayerID}))) {
        previewLayers_.reset();
    }
}

void SkorraOSC::penSetLiveLayers(std::vector<QVBezierPath> layers) {
    // Only a write that ran counts as stored; otherwise the commit at the end writes them.
    liveParamWritten_ = writeLayers(layers, std::nullopt);
    if (liveParamWritten_) {
        // A preview left in place would go on hiding the stored layers from penAllLayers.
        previewLayers_.reset();
    } else {
        previewLayers_ = std::move(layers);
    }
}

void SkorraOSC::penPreviewLayers(std::vector<QVBezierPath> layers) {
    // The snapshot text has to be made before the move below takes the layers away.
    SkorraSetLayerBlobSnapshot(SkorraParameterTextFromLayerPaths(layers));
    previewLayers_ = std::move(layers);
    // Marks the preview as unstored, so that penCommitLiveLayers writes it.
    liveParamWritten_ = false;
}

// Writes only when a preview is held and the last live write did not run. If this write fails too,
// the preview stays and penAllLayers still returns the edited layers. The flag is cleared either
// way, ready for the next live edit.
void SkorraOSC::penCommitLiveLayers() {
    if (!liveParamWritten_ && previewLayers_) {
        if (writeLayers(*previewLayers_, std::nullopt)) previewLayers_.reset();
    }
    liveParamWritten_ = false;
}

// An empty list changes nothing, even when not additive; clearing is the job of penDeselectAll.
// The first ID becomes the primary one, so adding keeps the old primary: [a, b] plus [b, c] gives
// [a, b, c] with a as primary.
void SkorraOSC::penSelectLayerIDs(const std::vector<std::string>& layerIDs, bool additive) {
    if (layerIDs.empty()) return;
    std::vector<std::string> selection = additive ? penSelectedLayerIDs() : std::vector<std::string>{};
    for (const std::string& id : layerIDs) {
        if (std::find(selection.begin(), selection.end(), id) == selection.end()) selection.push_back(id);
    }
    writeUIStateMerging([&](nlohmann::json& state) {
        state["selectedLayerID"] = selection.empty() ? std::string() : selection.front();
        state["selectedLayerIDs"] = selection;
    });
}

// ---- Pen surface drawing --------------------------------------------------------------------

void SkorraOSC::penDrawDot(float2 objectPoint, bool ghost, bool hovered, bool active) {
    if (!drawDestination_) return;
    const SkorraSurfacePoint p = penSurfacePointFromObj(objectPoint);
    const double alpha = ghost ? 0.4 : 1.0;
    const double radius = space().points(kAnchorKnobRadius);
    // Active takes precedence over hovered when both are set.
    const FxColor fill = active ? QVOSCColors::accent : hovered ? QVOSCColors::hovered : QVOSCColors::handle;
    drawDestination_->fillEllipse({p.x, p.y}, radius, radius, QVFaded(fill, alpha));
    drawDestination_->strokeEllipse({p.x, p.y}, radius, radius, QVFaded(QVOSCColors::handleOutline, alpha),
                                    space().points(2));
}

void SkorraOSC::penDrawWarnDot(float2 objectPoint) {
    if (!drawDestination_) return;
    const SkorraSurfacePoint p = penSurfacePointFromObj(objectPoint);
    const double radius = space().points(kAnchorKnobRadius);
    drawDestination_->fillEllipse({p.x, p.y}, radius, radius, QVOSCColors::warning);
    drawDestination_->strokeEllipse({p.x, p.y}, radius, radius, QVOSCColors::handleOutline, space().points(2));
}

void SkorraOSC::penDrawRing(float2 objectPoint, bool maxed) {
    if (!drawDestination_) return;
    const SkorraSurfacePoint p = penSurfacePointFromObj(objectPoint);
    FxColor tint = maxed ? QVOSCColors::error : QVOSCColors::handle;
    if (!elementShown("Corners")) tint = QVFaded(tint, 0.4);  // shown only while revealed
    const double radius = space().points(kCornerRingRadius);
    // The wider outline goes down first and the tinted ring covers its middle, leaving (3.5 - 2) /
    // 2 = 0.75 points of outline on either side.
    drawDestination_->strokeEllipse({p.x, p.y}, radius, radius, QVOSCColors::handleOutline, space().points(3.5));
    drawDestination_->strokeEllipse({p.x, p.y}, radius, radius, tint, space().points(2));
}

// Strokes the same path twice, dark and wide, then red and narrower, so the curve keeps a dark
// edge against the picture. Fewer than two points make no line and are ignored.
void SkorraOSC::penDrawCurve(std::span<const float2> objectPoints) {
    if (!drawDestination_ || objectPoints.size() < 2) return;
    const auto points = toCanvas(objectPoints, *this);
    drawDestination_->strokePath(points, false, {0, 0, 0, 0.55}, 4.6);
    drawDestination_->strokePath(points, false, {1, 0.25, 0.25, 1}, 2.4);
}

void SkorraOSC::penDrawColoredCurve(std::span<const float2> objectPoints, SkorraPenColor color) {
    if (!drawDestination_ || objectPoints.size() < 2) return;
    drawDestination_->strokePath(toCanvas(objectPoints, *this), false, fxColor(color), 3);
}

void SkorraOSC::penDrawSnappedLoop(std::span<const float2> objectPoints, SkorraPenColor color) {
    if (!drawDestination_ || objectPoints.size() < 2) return;
    auto points = toCanvas(objectPoints, *this);
    // Moves each point to the centre of the pixel it lies in: 12.7 becomes 12.5 and 13.0 becomes
    // 13.5.
    for (FxOSCPoint& p : points) p = {std::floor(p.x) + 0.5, std::floor(p.y) + 0.5};
    drawDestination_->strokePath(points, false, fxColor(color), 3);
}

// Draws the line before the knob so that the knob covers its end. Only toObject gets a knob.
void SkorraOSC::penDrawHandle(float2 fromObject, float2 toObject) {
    if (!drawDestination_) return;
    const SkorraSurfacePoint a = penSurfacePointFromObj(fromObject);
    const SkorraSurfacePoint b = penSurfacePointFromObj(toObject);
    const FxOSCPoint line[2] = {{a.x, a.y}, {b.x, b.y}};
    drawDestination_->strokePath(line, false, {1, 1, 1, 0.85}, 3);
    const double radius = space().points(kHandleKnobRadius);
    drawDestination_->fillEllipse({b.x, b.y}, radius, radius, QVOSCColors::handle);
    drawDestination_->strokeEllipse({b.x, b.y}, radius, radius, QVOSCColors::handleOutline, space().points(1.5));
}

// The rectangle is already in surface coordinates, so unlike the other drawing methods this one
// converts nothing.
void SkorraOSC::penDrawMarqueeRect(SkorraSurfaceRect rect) {
    if (!drawDestination_) return;
    FxOSCDrawing& destination = *drawDestination_;
    // Marching ants: white dashes and black gaps on pixel centres.
    SkorraPenMarqueeWalk(
        [&](bool dash, double sx, double sy, double ex, double ey) {
            const FxOSCPoint piece[2] = {{sx, sy}, {ex, ey}};
            destination.strokePath(piece, false, dash ? FxColor{1, 1, 1, 0.9} : FxColor{0, 0, 0, 0.6}, 3);
        },
        8, 5, rect);
}

}  // namespace vantrel
