#include "Skorra/Plugin/Tools/SkorraOSC.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Skorra/Plugin/Core/SkorraCenterline.hpp"
#include "Skorra/Plugin/Core/SkorraHitTest.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathOperations.hpp"
#include "Skorra/Plugin/Tools/SkorraAnchorSelectionSync.hpp"
#include "Skorra/Plugin/Tools/SkorraMarqueeWalk.hpp"
#include "Skorra/Plugin/Tools/SkorraOverlayBitmap.hpp"
#include "Skorra/Plugin/Tools/SkorraPathOverlay.hpp"
#include "Skorra/Plugin/Tools/SkorraPenCursor.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVPointOSC.hpp"
#include "VantrelKit/QVRenderCache.hpp"

namespace vantrel {
namespace {

using simd::float2;

constexpr FxParameterID kUIStateParameter = 201;
constexpr std::int64_t kDefaultTool = SkorraToolTag::select;
// How far (object units) a press must travel before it moves the layers.
constexpr float kMoveThreshold = 0.003f;
constexpr double kAnchorKnobRadius = 7;
constexpr double kHandleKnobRadius = 5;
constexpr double kCornerRingRadius = 6;

bool hasModifier(FxModifierKeys keys, FxModifierKeys wanted) { return fxHasModifier(keys, wanted); }
std::uint64_t penModifiers(FxModifierKeys keys) { return SkorraPenModsFromFxModifiers(static_cast<std::uint64_t>(keys)); }

FxColor fxColor(SkorraPenColor color) { return {color.x, color.y, color.z, color.w}; }

bool boolValue(const nlohmann::json& state, const char* key, bool fallback) {
    const auto found = state.find(key);
    if (found == state.end()) return fallback;
    if (found->is_boolean()) return found->get<bool>();
    if (found->is_number()) return found->get<double>() != 0;
    return fallback;
}

std::int64_t intValue(const nlohmann::json& state, const char* key, std::int64_t fallback) {
    const auto found = state.find(key);
    if (found == state.end() || !found->is_number()) return fallback;
    const double value = found->get<double>();
    return std::isfinite(value) ? static_cast<std::int64_t>(value) : fallback;
}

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

SkorraOSC::SkorraOSC(FxAPIManager& apiManager)
    : api_(apiManager), toolbar_(SkorraMakeToolbar(false, false, false)) {
    pen_ = std::make_unique<SkorraPenController>(*this);
    pathEdit_ = std::make_unique<SkorraPathEditController>(*this);
    shape_ = std::make_unique<SkorraShapeController>(*this);
}

SkorraOSC::~SkorraOSC() { endDragUndo(); }

// ---- Host state -----------------------------------------------------------------------------

QVOSCSpace SkorraOSC::space() const {
    const FxOnScreenControlAPI* osc = api_.onScreenControlAPI();
    return osc ? QVOSCSpace::fromAPI(*osc) : QVOSCSpace{};
}

void SkorraOSC::setTime(FxTime time) {
    QVRenderCache cache;
    if (!QVRefreshRenderCache(&api_, cache) || cache.effectDurSec <= 0) {
        fraction_ = 0;
        return;
    }
    const double fraction = (time.seconds() - cache.effectStartSec) / cache.effectDurSec;
    fraction_ = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

nlohmann::json SkorraOSC::uiState() const {
    auto state = nlohmann::json::parse(QVReadCustomParamString(api_.parameterRetrievalAPI(), kUIStateParameter),
                                       nullptr, false);
    return state.is_object() ? state : nlohmann::json::object();
}

bool SkorraOSC::writeUIStateMerging(const std::function<void(nlohmann::json&)>& change) {
    std::string text;
    const bool ran = QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
        nlohmann::json state = uiState();
        change(state);
        text = state.dump();
        QVWriteCustomParamString(setting, text, kUIStateParameter);
    });
    if (ran) SkorraSetUIStateSnapshot(text);
    return ran;
}

const std::vector<QVBezierPath>& SkorraOSC::storedLayers() const {
    const std::string text = QVReadCustomParamString(api_.parameterRetrievalAPI(), kSkorraLayerParameterID);
    if (text != layerCache_.text || (layerCache_.layers.empty() && !text.empty())) {
        layerCache_.text = text;
        layerCache_.layers = SkorraLayerPathsFromParameterText(text);
    }
    return layerCache_.layers;
}

bool SkorraOSC::writeLayers(const std::vector<QVBezierPath>& layers,
                            const std::optional<std::vector<std::string>>& selection) {
    const std::string text = SkorraParameterTextFromLayerPaths(layers);
    std::string stateText;
    const bool ran = QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
        QVWriteCustomParamString(setting, text, kSkorraLayerParameterID);
        if (selection) {
            nlohmann::json state = uiState();
            state["selectedLayerID"] = selection->empty() ? std::string() : selection->front();
            state["selectedLayerIDs"] = *selection;
            stateText = state.dump();
            QVWriteCustomParamString(setting, stateText, kUIStateParameter);
        }
    });
    if (ran) {
        SkorraSetLayerBlobSnapshot(text);
        if (selection) SkorraSetUIStateSnapshot(stateText);
    }
    return ran;
}

std::int64_t SkorraOSC::activeTool() const { return intValue(uiState(), "tool", kDefaultTool); }
bool SkorraOSC::shapeToolActive() const {
    const std::int64_t tool = activeTool();
    return tool == SkorraToolTag::rectangle || tool == SkorraToolTag::ellipse;
}

std::optional<QVBezierPath> SkorraOSC::selectedLayer() const {
    const auto& layers = penAllLayers();
    const nlohmann::json state = uiState();
    const auto found = state.find("selectedLayerID");
    const std::string id = found != state.end() && found->is_string() ? found->get<std::string>() : std::string();
    const QVBezierPath* layer = SkorraSelectedLayerForPaths(layers, id);
    return layer ? std::optional(*layer) : std::nullopt;
}

bool SkorraOSC::selectedLayerLocked() const {
    const auto layer = selectedLayer();
    return layer && layer->locked;
}

// Whether an element of the selected layer shows: the ones a guide running in the inspector forces,
// and the ones the user chose.
bool SkorraOSC::elementShown(const std::string& key) const {
    if (const auto instance = QVInstanceStateForAPI(&api_); instance && instance->oscElementForced(key)) return true;
    return elementChosen(key);
}

// Whether the user shows an element of the selected layer: the layer's own choice in the UI state,
// else the defaults of its kind, and nothing while the master switch is off.
bool SkorraOSC::elementChosen(const std::string& key) const {
    const nlohmann::json state = uiState();
    if (!boolValue(state, "oscMasterVisible", true)) return false;
    const auto layer = selectedLayer();
    if (!layer) return true;
    const auto byLayer = state.find("oscElementsByLayer");
    if (byLayer != state.end() && byLayer->is_object()) {
        const auto own = byLayer->find(layer->layerID);
        if (own != byLayer->end() && own->is_object() && own->contains(key)) return boolValue(*own, key.c_str(), true);
    }
    const bool vector = !layer->isImage && !layer->isGroup && (layer->strokeEnabled || layer->fillEnabled);
    const auto& defaults = SkorraDefaultOSCElementsForVector(vector);
    const auto found = defaults.find(key);
    if (found != defaults.end()) return found->second;
    // The defaults name the rings' axes only: the rings as a whole show when one of them does.
    if (key == "Rotation") return elementChosen("Rotation.X") || elementChosen("Rotation.Y") || elementChosen("Rotation.Z");
    return true;
}

const std::vector<std::string>& SkorraOSC::elementKeys() {
    static const std::vector<std::string> keys{"Points",   "Corners",    "Position",   "Path",       "Scale",
                                               "Rotation", "Rotation.X", "Rotation.Y", "Rotation.Z", "Anchor"};
    return keys;
}

void SkorraOSC::toggleElementHidden(const std::string& key) {
    const std::string layerID = penSelectedLayerID();
    if (layerID.empty()) return;
    std::map<std::string, bool> shown;
    // The click flips what the viewer shows; the other elements keep the user's choice.
    for (const std::string& element : elementKeys()) shown[element] = elementChosen(element);
    shown[key] = !elementShown(key);
    writeUIStateMerging([&](nlohmann::json& state) {
        nlohmann::json& byLayer = state["oscElementsByLayer"];
        if (!byLayer.is_object()) byLayer = nlohmann::json::object();
        nlohmann::json own = nlohmann::json::object();
        for (const auto& [element, visible] : shown) own[element] = visible ? 1 : 0;
        byLayer[layerID] = std::move(own);
    });
}

std::optional<QVBezierPath> SkorraOSC::loneSelectedLayer() const {
    const auto ids = penSelectedLayerIDs();
    return ids.size() == 1 ? penLayerWithID(ids.front()) : std::nullopt;
}

bool SkorraOSC::placeGizmo() {
    const auto layer = loneSelectedLayer();
    if (!layer || layer->locked || activeTool() != SkorraToolTag::select) return false;
    SkorraOSCGizmo::Shown shown;
    shown.position = elementShown("Position");
    shown.path = elementShown("Path");
    shown.scale = elementShown("Scale");
    shown.rotation = elementShown("Rotation") || elementShown("Rotation.Z");
    shown.anchor = elementShown("Anchor");
    if (!shown.position && !shown.path && !shown.scale && !shown.rotation && !shown.anchor) return false;
    gizmo_.place(penAllLayers(), *layer, fraction_, static_cast<float>(penCanvasAspect()), shown);
    return true;
}

void SkorraOSC::writeSelectedLayerLanes(const std::vector<SkorraOSCGizmo::LaneValues>& lanes) {
    auto layer = loneSelectedLayer();
    if (!layer || lanes.empty()) return;
    static const std::vector<QVLane> schema = SkorraAvailableLanes();
    QVTimeline timeline = SkorraLayerTimelineForPath(&*layer, schema);
    for (const SkorraOSCGizmo::LaneValues& lane : lanes) {
        auto changed = QVTimelineSettingValuesNearestFraction(timeline, lane.laneKey, fraction_, lane.values);
        if (!changed) return;
        timeline = std::move(*changed);
    }
    SkorraApplyTimelineToPath(&timeline, &*layer);
    std::vector<QVBezierPath> layers = penAllLayers();
    for (QVBezierPath& candidate : layers) {
        if (candidate.layerID == layer->layerID) candidate = *layer;
    }
    penSetLiveLayers(std::move(layers));
}

void SkorraOSC::setCursor(FxCursor cursor) {
    if (FxOnScreenControlAPI* osc = api_.onScreenControlAPI()) osc->setCursor(cursor);
}

// A drag writes the layers at every step; the host records the whole drag as one undo step.
void SkorraOSC::beginDragUndo() {
    if (undoGroupOpen_) return;
    if (FxCustomParameterActionAPI* actions = api_.customParameterActionAPI()) {
        undoGroupOpen_ = actions->beginUndoGroup(QVUndoLabelAdjust("Skorra"));
    }
}

void SkorraOSC::endDragUndo() {
    if (!undoGroupOpen_) return;
    undoGroupOpen_ = false;
    if (FxCustomParameterActionAPI* actions = api_.customParameterActionAPI()) actions->endUndoGroup();
}

// ---- Pen surface ----------------------------------------------------------------------------

float2 SkorraOSC::penObjFromSurface(double x, double y) const {
    const FxOSCPoint object = space().objectFromCanvas({x, y});
    return {static_cast<float>(object.x), static_cast<float>(1.0 - object.y)};
}

float2 SkorraOSC::penSnappedObjFromSurface(double x, double y) const {
    const FxOSCPoint snapped = snapCanvasPointToGrid({x, y});
    return penObjFromSurface(snapped.x, snapped.y);
}

SkorraSurfacePoint SkorraOSC::penSurfacePointFromObj(float2 objectPoint) const {
    const FxOSCPoint canvas = space().canvasFromObject({objectPoint.x, 1.0 - objectPoint.y});
    return {canvas.x, canvas.y};
}

bool SkorraOSC::penGridSnapping() const {
    const nlohmann::json state = uiState();
    return boolValue(state, "gridEnabled", false) && boolValue(state, "gridSnap", false);
}

double SkorraOSC::penCanvasAspect() const { return space().aspect(); }
bool SkorraOSC::penToolActive() const { return activeTool() == SkorraToolTag::pen; }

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
        previewLayers_.reset();
    } else {
        previewLayers_ = std::move(layers);
    }
}

void SkorraOSC::penPreviewLayers(std::vector<QVBezierPath> layers) {
    SkorraSetLayerBlobSnapshot(SkorraParameterTextFromLayerPaths(layers));
    previewLayers_ = std::move(layers);
    liveParamWritten_ = false;
}

void SkorraOSC::penCommitLiveLayers() {
    if (!liveParamWritten_ && previewLayers_) {
        if (writeLayers(*previewLayers_, std::nullopt)) previewLayers_.reset();
    }
    liveParamWritten_ = false;
}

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
    drawDestination_->strokeEllipse({p.x, p.y}, radius, radius, QVOSCColors::handleOutline, space().points(3.5));
    drawDestination_->strokeEllipse({p.x, p.y}, radius, radius, tint, space().points(2));
}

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
    for (FxOSCPoint& p : points) p = {std::floor(p.x) + 0.5, std::floor(p.y) + 0.5};
    drawDestination_->strokePath(points, false, fxColor(color), 3);
}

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

// ---- Drawing --------------------------------------------------------------------------------

// Screen points per frame pixel: the viewer's zoom over its backing scale. Missing values give
// `fallbackZoom` for the zoom (0 on a draw, 1 on a hit test).
double SkorraOSC::guideCanvasScale(double fallbackZoom) const {
    const FxOnScreenControlAPI* osc = api_.onScreenControlAPI();
    const double zoom = osc && osc->canvasZoom() > 0 ? osc->canvasZoom() / 100 : fallbackZoom;
    const double backing = osc ? osc->backingScaleFactor() : 0;
    return backing > 0 ? zoom / backing : zoom;
}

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
        tick.screenPointsPerCanvasPixel = backing > 0 ? 1 / backing : 1;
    }
    SkorraSharedOSCGuideBridge().ingestHitTest(tick);
}

void SkorraOSC::drawOSC(FxOSCDrawing& destination, std::int32_t activePart, FxTime time) {
    setTime(time);
    ingestGuideDrawTick();
    drawDestination_ = &destination;
    pen_->confirmIfContextLost();
    const std::int64_t tool = activeTool();
    if (tool == SkorraToolTag::pen && lastDrawnTool_ != SkorraToolTag::pen) pathEdit_->clearSelection();
    lastDrawnTool_ = tool;

    drawGrid(destination);
    if (!selectedLayerLocked()) {
        if (tool == SkorraToolTag::pen) {
            if (!pen_->active()) drawSelectedPathEdit();
            pen_->draw();
        } else if (shapeToolActive()) {
            shape_->draw();
        } else {
            if (placeGizmo()) gizmo_.draw(destination, activePart, space());
            const auto selection = penSelectedLayerIDs();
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

double SkorraOSC::halfFrameFraction() const {
    QVRenderCache cache;
    if (!QVRefreshRenderCache(&api_, cache) || !(cache.effectDurSec > 0) || !(cache.frameDurSec > 0)) return 0.01;
    return 0.5 * cache.frameDurSec / cache.effectDurSec;
}

void SkorraOSC::drawSelectedPathEdit() {
    const bool pointsShown = elementShown("Points");
    const bool reveal = hasModifier(lastModifiers_, FxModifierKeys::option);
    if (!pointsShown && !reveal) return;
    const bool ghost = !pointsShown;
    const std::string id = penSelectedLayerID();
    if (id.empty()) return;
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
    overlay.selectedAnchors = &pathEdit_->selectedAnchors();
    overlay.ghost = ghost;
    overlay.cornerWidgets = cornersShown && activeTool() == SkorraToolTag::select;
    SkorraDrawPathEditOSC(*this, layers, SkorraPathDrawnAtFraction(*layer, fraction_), overlay, fraction_,
                          static_cast<float>(penCanvasAspect()));
}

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
    double spacing = static_cast<double>(std::max<std::int64_t>(intValue(state, "gridSpacing", 10), 1));
    if (spacing < 2) spacing = 1;
    if (boolValue(state, "gridAdaptive", true)) {
        // Cells double until they are at least 30 canvas pixels wide.
        const QVOSCSpace s = space();
        double cell = std::abs(s.canvasFromObject({1.0 / width, 0}).x - s.canvasFromObject({0, 0}).x) * spacing;
        while (cell < 30 && spacing < 10000) {
            cell *= 2;
            spacing *= 2;
        }
    }
    spacingX = spacing / width;
    spacingY = spacing / height;
    return spacingX > 0 && spacingY > 0;
}

void SkorraOSC::drawGrid(FxOSCDrawing& destination) {
    if (!boolValue(uiState(), "gridEnabled", false)) return;
    double sx = 0;
    double sy = 0;
    if (!gridObjSpacing(sx, sy)) return;
    drawnGridSpacingX_ = sx;
    drawnGridSpacingY_ = sy;
    const QVOSCSpace s = space();
    const double width = destination.width();
    const double height = destination.height();
    const FxOSCPoint a = s.objectFromCanvas({0, 0});
    const FxOSCPoint b = s.objectFromCanvas({width, height});
    const double minX = std::min(a.x, b.x);
    const double maxX = std::max(a.x, b.x);
    const double minY = std::min(a.y, b.y);
    const double maxY = std::max(a.y, b.y);
    const double firstX = std::ceil((minX - sx) / sx);
    const double lastX = std::floor((maxX + sx) / sx);
    const double firstY = std::ceil((minY - sy) / sy);
    const double lastY = std::floor((maxY + sy) / sy);
    if (!(lastX - firstX <= 4000) || !(lastY - firstY <= 4000)) return;  // too dense to be of use
    std::vector<std::array<FxOSCPoint, 2>> lines;
    for (double i = firstX; i <= lastX; ++i) {
        const double x = std::floor(s.canvasFromObject({i * sx, 0}).x) + 0.5;
        lines.push_back({FxOSCPoint{x, 0}, FxOSCPoint{x, height}});
    }
    for (double j = firstY; j <= lastY; ++j) {
        const double y = std::floor(s.canvasFromObject({0, j * sy}).y) + 0.5;
        lines.push_back({FxOSCPoint{0, y}, FxOSCPoint{width, y}});
    }
    if (lines.size() < 1) return;
    for (const auto& [color, lineWidth] : {std::pair{FxColor{0.15, 0.15, 0.15, 1}, 2.8},
                                           std::pair{FxColor{0.22, 0.22, 0.22, 1}, 1.8}}) {
        for (const auto& line : lines) destination.strokePath(line, false, color, lineWidth);
    }
}

FxOSCPoint SkorraOSC::snapCanvasPointToGrid(FxOSCPoint canvas) const {
    if (!penGridSnapping() || !(drawnGridSpacingX_ > 0) || !(drawnGridSpacingY_ > 0)) return canvas;
    const QVOSCSpace s = space();
    const FxOSCPoint object = s.objectFromCanvas(canvas);
    return s.canvasFromObject({std::round(object.x / drawnGridSpacingX_) * drawnGridSpacingX_,
                               std::round(object.y / drawnGridSpacingY_) * drawnGridSpacingY_});
}

// ---- Toolbar --------------------------------------------------------------------------------

void SkorraOSC::syncToolbar(double width, double height) {
    const SkorraPathOpFlags flags = SkorraPathOpFlagsForSelection(penAllLayers(), penSelectedLayerIDs());
    const bool booleans = flags.booleans;
    const bool outline = flags.outline;
    const bool centerline = flags.centerline;
    if (booleans != toolbarShowsBooleans_ || outline != toolbarShowsOutline_ || centerline != toolbarShowsCenterline_) {
        const std::int32_t hovered = toolbar_.hoveredTag();
        toolbar_ = SkorraMakeToolbar(outline, booleans, centerline);
        toolbar_.setHoveredTag(hovered);
        toolbarShowsBooleans_ = booleans;
        toolbarShowsOutline_ = outline;
        toolbarShowsCenterline_ = centerline;
    }
    toolbarWidth_ = width;
    toolbarHeight_ = height;
    const nlohmann::json state = uiState();
    SkorraToolbarApplyState(&toolbar_, activeTool(), boolValue(state, "gridEnabled", false),
                            boolValue(state, "gridAdaptive", true), boolValue(state, "gridSnap", false),
                            intValue(state, "gridSpacing", 10));
    toolbar_.setUiScale(space().points(1));
    if (toolbarDragging_) return;
    const auto position = state.find("toolbarPos");
    if (position != state.end() && position->is_array() && position->size() == 2 && (*position)[0].is_number() &&
        (*position)[1].is_number()) {
        toolbar_.setUsesAnchorCenter(true);
        toolbar_.setAnchorCenter({(*position)[0].get<double>() * width, (*position)[1].get<double>() * height});
    } else {
        // By default the toolbar sits centred near the top of the viewer.
        toolbar_.setUsesAnchorCenter(true);
        toolbar_.setAnchorCenter({width / 2, height - space().points(30)});
    }
}

void SkorraOSC::toolbarPress(std::int32_t tag, double x, double y) {
    using namespace SkorraToolTag;
    auto toggle = [&](const char* key, bool fallback) {
        writeUIStateMerging([&](nlohmann::json& state) { state[key] = boolValue(state, key, fallback) ? 0 : 1; });
    };
    if (tag == grip) {
        const QVToolbar::Rect frame = toolbar_.toolbarFrame();
        toolbarDragging_ = true;
        toolbarPressMouse_ = {x, y};
        toolbarPressCenter_ = {frame.x + frame.width / 2, frame.y + frame.height / 2};
    } else if (tag >= select && tag <= ellipse) {
        writeUIStateMerging([&](nlohmann::json& state) { state["tool"] = tag; });
    } else if (tag == gridShow) {
        toggle("gridEnabled", false);
    } else if (tag == gridAdaptive) {
        toggle("gridAdaptive", true);
    } else if (tag == gridSnap) {
        toggle("gridSnap", false);
    } else if (tag == gridSpacing) {
        writeUIStateMerging([&](nlohmann::json& state) {
            state["gridSpacing"] = SkorraToolbarNextGridSpacing(intValue(state, "gridSpacing", 10));
        });
    } else {
        bool isOutline = false;
        bool isCenterline = false;
        std::int32_t booleanOp = 0;
        if (!SkorraToolbarTagToPathOp(tag, isOutline, booleanOp, isCenterline)) return;
        float referenceWidth = 0;
        float referenceHeight = 0;
        outlineReferenceSize(referenceWidth, referenceHeight);
        const auto aspect = static_cast<float>(penCanvasAspect());
        const double fraction = fraction_;
        runPathOp([&](std::vector<QVBezierPath>& layers, const std::set<std::string>& ids) {
            if (isOutline) return SkorraApplyOutlineOp(layers, ids, referenceWidth, referenceHeight);
            if (isCenterline) return SkorraApplyCenterlineOp(layers, ids, referenceWidth, referenceHeight);
            return SkorraApplyBooleanOp(layers, ids, booleanOp, aspect, fraction);
        });
    }
}

bool SkorraOSC::handleToolbarKey(std::uint32_t key, FxModifierKeys modifiers) {
    if (!hasModifier(modifiers, FxModifierKeys::control)) return false;
    // Control turns a letter into its control character; adding 96 gives the letter back.
    const std::uint32_t letter = key < 32 ? key + 96 : key;
    const std::int32_t tag = SkorraToolbarToolTagForLetter(static_cast<char32_t>(letter));
    if (tag == 0) return false;
    writeUIStateMerging([&](nlohmann::json& state) { state["tool"] = tag; });
    return true;
}

// ---- Path operations ------------------------------------------------------------------------

void SkorraOSC::outlineReferenceSize(float& width, float& height) const {
    if (const auto size = SkorraOutputSize()) {
        width = size->width;
        height = size->height;
        return;
    }
    height = 1080;
    width = static_cast<float>(1080 * penCanvasAspect());
}

void SkorraOSC::runPathOp(const std::function<std::optional<std::vector<std::string>>(
                              std::vector<QVBezierPath>&, const std::set<std::string>&)>& op) {
    std::vector<QVBezierPath> layers = storedLayers();
    const auto ids = penSelectedLayerIDs();
    const auto selection = op(layers, std::set<std::string>(ids.begin(), ids.end()));
    if (selection) writeLayers(layers, *selection);
}

bool SkorraOSC::deleteSelectedLayers() {
    const auto ids = penSelectedLayerIDs();
    if (ids.empty()) return false;
    std::vector<QVBezierPath> layers = storedLayers();
    const std::size_t before = layers.size();
    SkorraDeleteLayersByID(layers, std::set<std::string>(ids.begin(), ids.end()));
    if (layers.size() == before) return false;
    writeLayers(layers, std::vector<std::string>{});
    return true;
}

void SkorraOSC::drawPathOpHoverPreview(FxOSCDrawing& destination) {
    bool isOutline = false;
    bool isCenterline = false;
    std::int32_t booleanOp = 0;
    const std::int32_t hovered = toolbar_.hoveredTag();
    const bool previewable = activeTool() == SkorraToolTag::select &&
                             SkorraToolbarTagToPathOp(hovered, isOutline, booleanOp, isCenterline) && !isCenterline;
    std::optional<SkorraPathOpPreviewResult> preview;
    float referenceWidth = 0;
    float referenceHeight = 0;
    if (previewable) {
        outlineReferenceSize(referenceWidth, referenceHeight);
        const auto ids = penSelectedLayerIDs();
        preview = SkorraPathOpPreview(storedLayers(), std::set<std::string>(ids.begin(), ids.end()), isOutline,
                                      booleanOp, referenceWidth, referenceHeight, fraction_);
    }
    if (!preview) {
        pathOpPreviewSignature_.clear();
        pathOpPreviewImage_.reset();
        return;
    }
    const auto width = static_cast<std::int64_t>(destination.width());
    const auto height = static_cast<std::int64_t>(destination.height());
    const QVOSCSpace s = space();
    const FxOSCPoint low = s.canvasFromObject({0, 0});
    const FxOSCPoint high = s.canvasFromObject({1, 1});
    std::string ids;
    for (const std::string& id : penSelectedLayerIDs()) ids += (ids.empty() ? "" : ",") + id;
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "|%.4f|%ldx%ld|%.1f,%.1f,%.1f,%.1f", fraction_, static_cast<long>(width),
                  static_cast<long>(height), low.x, low.y, high.x, high.y);
    const std::string signature = std::to_string(hovered) + "|" + ids + numbers;
    if (!pathOpPreviewImage_ || signature != pathOpPreviewSignature_) {
        // The picture's rows run top down, the canvas counts y up.
        const SkorraOverlayMapper mapper = [&](float2 object) {
            const FxOSCPoint canvas = s.canvasFromObject({object.x, 1.0 - object.y});
            return std::array<double, 2>{canvas.x, static_cast<double>(height) - canvas.y};
        };
        pathOpPreviewImage_ = SkorraRenderPathOpFillBitmap(preview->sources, preview->results, storedLayers(), width,
                                                           height, mapper, fraction_,
                                                           static_cast<float>(penCanvasAspect()), referenceWidth);
        pathOpPreviewSignature_ = signature;
    }
    if (pathOpPreviewImage_) {
        destination.drawImage(pathOpPreviewImage_->premultipliedRGBA, pathOpPreviewImage_->width,
                              pathOpPreviewImage_->height);
    }
}

// ---- Events ---------------------------------------------------------------------------------

std::optional<std::string> SkorraOSC::pickLayerIDAt(double x, double y) const {
    if (!api_.onScreenControlAPI()) return std::nullopt;
    const auto& layers = storedLayers();
    if (layers.empty()) return std::nullopt;
    const float2 object = penObjFromSurface(x, y);
    const auto output = SkorraOutputSize();
    static const std::vector<QVLane> schema = SkorraAvailableLanes();
    return SkorraHitTestLayerID(layers, true, nullptr, true, schema, fraction_, static_cast<float>(penCanvasAspect()),
                                object.x, object.y, output ? output->height : 1080.0f);
}

void SkorraOSC::commitPickSelection(FxModifierKeys modifiers) {
    if (pendingPickLayerID_.empty()) return;
    const std::string pick = pendingPickLayerID_;
    std::vector<std::string> selection = penSelectedLayerIDs();
    std::string primary;
    if (hasModifier(modifiers, FxModifierKeys::shift) || hasModifier(modifiers, FxModifierKeys::command)) {
        const auto found = std::find(selection.begin(), selection.end(), pick);
        if (found != selection.end()) {
            selection.erase(found);
            primary = selection.empty() ? std::string() : selection.front();
        } else {
            selection.push_back(pick);
            primary = pick;
        }
    } else {
        selection = {pick};
        primary = pick;
    }
    writeUIStateMerging([&](nlohmann::json& state) {
        state["selectedLayerID"] = primary;
        state["selectedLayerIDs"] = selection;
    });
}

std::int32_t SkorraOSC::hitTestOSC(double x, double y, FxTime time) {
    setTime(time);
    ingestGuideHitTest(x, y);
    if (pointCursorSet_) {
        setCursor(FxCursor::arrow);
        pointCursorSet_ = false;
    }
    const std::int32_t hit = toolbar_.hitTestAtX(x, y);
    // The tooltip names the toolbar button under the pointer; anywhere else there is none.
    if (FxOnScreenControlAPI* osc = api_.onScreenControlAPI()) osc->setToolTip(toolbar_.tooltipForTag(hit));
    if (hit != 0) {
        setCursor(hit == SkorraToolTag::grip ? FxCursor::move : FxCursor::arrow);
        pointCursorSet_ = hit == SkorraToolTag::grip;
        return hit < 0 ? toolbarBackground : hit;
    }
    const std::int64_t tool = activeTool();
    if (tool == SkorraToolTag::pen) {
        const bool option = hasModifier(lastModifiers_, FxModifierKeys::option);
        const auto picture =
            SkorraPenCursorForRole(SkorraPenCursorRoleAt(*pen_, *pathEdit_, x, y, option)).picture();
        FxOnScreenControlAPI* osc = api_.onScreenControlAPI();
        if (picture && osc) {
            osc->setCursorPicture(*picture);
        } else {
            setCursor(FxCursor::crosshair);
        }
        pointCursorSet_ = true;
        return pen;
    }
    if (shapeToolActive()) {
        setCursor(FxCursor::crosshair);
        pointCursorSet_ = true;
        return shape;
    }
    if (tool != SkorraToolTag::select) return 0;
    if (placeGizmo()) {
        if (const std::int32_t part = gizmo_.hitTest({x, y}, space()); part != 0) {
            setCursor(FxCursor::move);
            pointCursorSet_ = true;
            return part;
        }
    }
    const bool reveal = hasModifier(lastModifiers_, FxModifierKeys::option);
    if (penSelectedLayerIDs().size() == 1 && !selectedLayerLocked()) {
        const bool cornersShown = elementShown("Corners") || reveal;
        const bool pointsShown = elementShown("Points") || reveal;
        pathEdit_->setCornerWidgetsActive(cornersShown);
        std::int32_t part = 0;
        if (cornersShown && pathEdit_->cornerWidgetHit(x, y)) {
            part = corner;
        } else if (pointsShown && pathEdit_->hitTest(x, y) != SkorraPathEditHit::nothing) {
            part = pathEdit;
        }
        if (part != 0) {
            setCursor(FxCursor::move);
            pointCursorSet_ = true;
            return part;
        }
    }
    const auto picked = pickLayerIDAt(x, y);
    const auto selection = penSelectedLayerIDs();
    const bool selected = picked && std::find(selection.begin(), selection.end(), *picked) != selection.end();
    if (selected) {
        pendingPickLayerID_ = *picked;
        setCursor(FxCursor::openHand);
        pointCursorSet_ = true;
        return move;
    }
    pendingPickLayerID_.clear();
    const bool autoSelect = boolValue(uiState(), "autoSelect", true);
    if (autoSelect && picked) {
        pendingPickLayerID_ = *picked;
        setCursor(FxCursor::pointingHand);
        pointCursorSet_ = true;
        return pick;
    }
    if (pathEdit_->canMarquee(x, y)) {
        setCursor(FxCursor::crosshair);
        pointCursorSet_ = true;
        return pathEdit;
    }
    return 0;
}

void SkorraOSC::mouseMoved(double x, double y, std::int32_t, FxModifierKeys modifiers, bool& forceUpdate, FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    const std::int32_t hit = toolbarDragging_ ? 0 : toolbar_.hitTestAtX(x, y);
    const std::int32_t hovered = hit > 0 ? hit : 0;
    forceUpdate = hovered != toolbar_.hoveredTag();
    toolbar_.setHoveredTag(hovered);
    if (penToolActive()) {
        pen_->mouseMoved(x, y);
        forceUpdate = true;
    }
}

void SkorraOSC::mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                          FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    toolbar_.setHoveredTag(0);
    forceUpdate = true;
    if (activePart == toolbarBackground) return;
    if (activePart >= SkorraToolTag::grip) {
        toolbarPress(activePart, x, y);
        return;
    }
    const std::uint64_t mods = penModifiers(modifiers);
    const std::int64_t tool = activeTool();
    if (tool == SkorraToolTag::pen) {
        if (!pen_->active()) {
            if ((mods & SkorraPenMods::option) && pathEdit_->removeAnchor(x, y)) return;
            if (pathEdit_->penInsert(x, y)) return;
        }
        pen_->mouseDown(x, y, mods);
        return;
    }
    if (shapeToolActive()) {
        shape_->setKind(tool == SkorraToolTag::ellipse ? SkorraShapeKind::ellipse : SkorraShapeKind::rectangle);
        shape_->mouseDown(x, y, mods);
        return;
    }
    switch (activePart) {
        case pick:
            commitPickSelection(modifiers);
            break;
        case pathEdit:
        case corner: {
            const std::string element = activePart == corner ? "Corners" : "Points";
            const bool onElement = activePart == corner || pathEdit_->hitTest(x, y) != SkorraPathEditHit::nothing;
            // Option-click on an anchor, handle or corner hides its element; on a revealed ghost it
            // shows it again. Neither starts a drag.
            if (onElement && ((mods & SkorraPenMods::option) || !elementShown(element))) {
                toggleElementHidden(element);
                break;
            }
            beginDragUndo();
            pathEdit_->mouseDown(x, y, mods);
            break;
        }
        case SkorraOSCGizmo::kPositionPart:
        case SkorraOSCGizmo::kScalePart:
        case SkorraOSCGizmo::kPathPart:
        case SkorraOSCGizmo::kRotationPart:
        case SkorraOSCGizmo::kAnchorPart:
            if (placeGizmo()) {
                beginDragUndo();
                gizmo_.beginDrag(activePart, {x, y}, space());
            }
            break;
        case move:
            layerMoveHitID_ = pendingPickLayerID_;
            layerMoveStartObj_ = penObjFromSurface(x, y);
            layerMoveStartLayers_ = storedLayers();
            layerMoveDidMove_ = false;
            liveParamWritten_ = false;
            beginDragUndo();
            break;
        default:
            break;
    }
}

void SkorraOSC::mouseDragged(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                             FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    forceUpdate = true;
    const std::uint64_t mods = penModifiers(modifiers);
    if (toolbarDragging_) {
        toolbar_.setUsesAnchorCenter(true);
        toolbar_.setAnchorCenter({toolbarPressCenter_.x + x - toolbarPressMouse_.x,
                                  toolbarPressCenter_.y + y - toolbarPressMouse_.y});
        return;
    }
    if (penToolActive()) {
        if (pathEdit_->dragging()) {
            pathEdit_->mouseDragged(x, y, mods);
        } else {
            pen_->mouseDragged(x, y, mods);
        }
        return;
    }
    if (shapeToolActive()) {
        shape_->mouseDragged(x, y, mods);
        return;
    }
    if (gizmo_.dragging()) {
        const FxOSCPoint mouse = SkorraOSCGizmo::snapsToGrid(activePart) ? snapCanvasPointToGrid({x, y}) : FxOSCPoint{x, y};
        writeSelectedLayerLanes(gizmo_.dragTo(mouse, modifiers, space()));
        return;
    }
    if (activePart == move && !layerMoveHitID_.empty()) {
        const float2 now = penObjFromSurface(x, y);
        const float2 delta = now - layerMoveStartObj_;
        if (!layerMoveDidMove_ && std::hypot(delta.x, delta.y) < kMoveThreshold) return;
        layerMoveDidMove_ = true;
        std::vector<QVBezierPath> layers = layerMoveStartLayers_;
        const auto ids = penSelectedLayerIDs();
        static const std::vector<QVLane> schema = SkorraAvailableLanes();
        SkorraTranslateSelection(layers, std::set<std::string>(ids.begin(), ids.end()), schema, delta, fraction_,
                                 static_cast<float>(penCanvasAspect()));
        penSetLiveLayers(std::move(layers));
        return;
    }
    if (pathEdit_->dragging()) pathEdit_->mouseDragged(x, y, mods);
}

void SkorraOSC::mouseUp(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                        FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    forceUpdate = true;
    if (toolbarDragging_) {
        toolbarDragging_ = false;
        const QVToolbar::Rect frame = toolbar_.toolbarFrame();
        if (toolbarWidth_ > 0 && toolbarHeight_ > 0) {
            const double cx = (frame.x + frame.width / 2) / toolbarWidth_;
            const double cy = (frame.y + frame.height / 2) / toolbarHeight_;
            writeUIStateMerging([&](nlohmann::json& state) { state["toolbarPos"] = {cx, cy}; });
        }
        return;
    }
    if (penToolActive()) {
        if (pathEdit_->dragging()) {
            pathEdit_->mouseUp();
        } else {
            pen_->mouseUp();
        }
        return;
    }
    if (shapeToolActive()) {
        shape_->mouseUp();
        return;
    }
    if (gizmo_.dragging()) {
        gizmo_.endDrag();
        penCommitLiveLayers();
        endDragUndo();
        return;
    }
    if (activePart == move) {
        if (layerMoveDidMove_) {
            penCommitLiveLayers();
        } else {
            pendingPickLayerID_ = layerMoveHitID_;
            commitPickSelection(modifiers);
        }
        layerMoveHitID_.clear();
        layerMoveStartLayers_.clear();
        layerMoveDidMove_ = false;
        endDragUndo();
        return;
    }
    if (pathEdit_->dragging()) pathEdit_->mouseUp();
    endDragUndo();
    (void)x;
    (void)y;
}

bool SkorraOSC::keyDown(std::uint32_t key, FxModifierKeys modifiers, bool& forceUpdate, FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    bool handled = handleToolbarKey(key, modifiers);
    if (!handled && penToolActive()) handled = pen_->keyDown(key);
    if (!handled && (key == 127 || key == 8) && activeTool() == SkorraToolTag::select) {
        if (!pathEdit_->selectedAnchors().empty()) {
            handled = pathEdit_->removeAnchorsAtIndexes(pathEdit_->selectedAnchors(), true);
        } else {
            handled = deleteSelectedLayers();
        }
    }
    forceUpdate = handled;
    return handled;
}

}  // namespace vantrel
