/*
 * Decides what the pointer is over in the viewer and reads and writes the host state behind that
 * decision. A hit test turns the time into a fraction of the effect, then tries toolbar, pen or
 * shape tool, gizmo, corner widgets, path points, layers and marquee; the first match wins. Layer
 * hits leave their ID in pendingPickLayerID_, from which commitPickSelection later builds the new
 * selection. UI state is parsed again at each question, while parsed layers are cached under their
 * source text. The write helpers update the process-wide snapshots only after the host action has
 * run.
 */
#include "Skorra/Plugin/Tools/SkorraOSC.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "Skorra/Plugin/Core/SkorraHitTest.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Tools/SkorraOSCState.hpp"
#include "Skorra/Plugin/Tools/SkorraPenCursor.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVPointOSC.hpp"
#include "VantrelKit/QVRenderCache.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

using simd::float2;
using SkorraOSCState::boolValue;
using SkorraOSCState::hasModifier;
using SkorraOSCState::intValue;

constexpr FxParameterID kUIStateParameter = 201;
constexpr std::int64_t kDefaultTool = SkorraToolTag::select;

}  // namespace

SkorraOSC::SkorraOSC(FxAPIManager& apiManager)
    : api_(apiManager), toolbar_(SkorraMakeToolbar(false, false, false)) {
    // The controllers are made in the body, when all members of this control exist, because each
    // is handed the control itself as its surface.
    pen_ = std::make_unique<SkorraPenController>(*this);
    pathEdit_ = std::make_unique<SkorraPathEditController>(*this);
    shape_ = std::make_unique<SkorraShapeController>(*this);
}

// Closes an undo group that a drag left open when the control goes away before the drag ends.
SkorraOSC::~SkorraOSC() { endDragUndo(); }

// ---- Host state -----------------------------------------------------------------------------

QVOSCSpace SkorraOSC::space() const {
    const FxOnScreenControlAPI* osc = api_.onScreenControlAPI();
    return osc ? QVOSCSpace::fromAPI(*osc) : QVOSCSpace{};
}

void SkorraOSC::setTime(FxTime time) {
    QVRenderCache cache;
    // Without usable timing, edits and hit tests fall back to the start of the effect; the check
    // also keeps the division below from dividing by zero.
    if (!QVRefreshRenderCache(&api_, cache) || cache.effectDurSec <= 0) {
        fraction_ = 0;
        return;
    }
    const double fraction = (time.seconds() - cache.effectStartSec) / cache.effectDurSec;
    // An effect that starts at 10 s and lasts 4 s gives 0.25 at 11 s, and times outside it stick
    // to 0 or 1. NaN is tested first because clamp would let it through.
    fraction_ = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

nlohmann::json SkorraOSC::uiState() const {
    // Missing or malformed text ends up as an empty object, so callers can look keys up directly
    // and get their defaults.
    auto state = nlohmann::json::parse(QVReadCustomParamString(api_.parameterRetrievalAPI(), kUIStateParameter),
                                       nullptr, false);
    return state.is_object() ? state : nlohmann::json::object();
}

bool SkorraOSC::writeUIStateMerging(const std::function<void(nlohmann::json&)>& change) {
    std::string text;
    const bool ran = QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
        // The state is read inside the action, right before the change, so keys that `change` does
        // not touch are written back as they were.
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
    // Parses again only when the parameter text differs from the cached one, or when the cache is
    // empty although there is text. The returned reference points into the cache, so a later call
    // that finds new text changes what it refers to.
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
        // The selection is written in the same action as the layers, so one undo takes back both.
        // No selection leaves the UI state alone, while an empty list clears it; otherwise the
        // first ID becomes the primary one.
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
    // penAllLayers returns a temporary that this reference keeps alive to the end of the function.
    // The pointer found below leads into it, hence the copy on return.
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
    // With no layer to ask, only the master switch decides.
    if (!layer) return true;
    const auto byLayer = state.find("oscElementsByLayer");
    if (byLayer != state.end() && byLayer->is_object()) {
        const auto own = byLayer->find(layer->layerID);
        // A layer's map counts key by key: a key it lacks falls through to the defaults below.
        if (own != byLayer->end() && own->is_object() && own->contains(key)) return boolValue(*own, key.c_str(), true);
    }
    // Images, groups and layers with neither stroke nor fill get the non-vector defaults.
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
    // All keys are collected before the write, so the layer's map is stored whole and it stops
    // following the defaults of its kind.
    std::map<std::string, bool> shown;
    // The click flips what the viewer shows; the other elements keep the user's choice.
    for (const std::string& element : elementKeys()) shown[element] = elementChosen(element);
    // Flips the visible state, not the stored choice: an element the user hid but a guide forces
    // on is visible, so the click stores it as hidden.
    shown[key] = !elementShown(key);
    writeUIStateMerging([&](nlohmann::json& state) {
        // A missing entry is created as null by this lookup and becomes an object on the next
        // line; a value of another type is replaced too.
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

// Returns false without touching the gizmo, which then keeps its earlier placement, so the result
// must be checked before the gizmo is hit-tested.
bool SkorraOSC::placeGizmo() {
    const auto layer = loneSelectedLayer();
    if (!layer || layer->locked || activeTool() != SkorraToolTag::select) return false;
    SkorraOSCGizmo::Shown shown;
    shown.position = elementShown("Position");
    shown.path = elementShown("Path");
    shown.scale = elementShown("Scale");
    // Choosing the Z ring alone is enough to show the rotation part.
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
        // Each lane is set on the result of the one before. If one fails, the function returns
        // before anything reaches the layer, so the lanes are applied together or not at all.
        auto changed = QVTimelineSettingValuesNearestFraction(timeline, lane.laneKey, fraction_, lane.values);
        if (!changed) return;
        timeline = std::move(*changed);
    }
    SkorraApplyTimelineToPath(&timeline, &*layer);
    // The live layers are replaced as a full list, so the edited layer is put back into a copy at
    // its own place and the order stays the same.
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
    // Repeated calls during one drag open a single group. The flag takes the host's answer, so a
    // refused group is not ended later.
    if (undoGroupOpen_) return;
    if (FxCustomParameterActionAPI* actions = api_.customParameterActionAPI()) {
        undoGroupOpen_ = actions->beginUndoGroup(QVUndoLabelAdjust("Skorra"));
    }
}

void SkorraOSC::endDragUndo() {
    if (!undoGroupOpen_) return;
    // Cleared before the host is asked, so the flag is reset even when the action API is no longer
    // available.
    undoGroupOpen_ = false;
    if (FxCustomParameterActionAPI* actions = api_.customParameterActionAPI()) actions->endUndoGroup();
}

// ---- Events ---------------------------------------------------------------------------------

std::optional<std::string> SkorraOSC::pickLayerIDAt(double x, double y) const {
    if (!api_.onScreenControlAPI()) return std::nullopt;
    const auto& layers = storedLayers();
    if (layers.empty()) return std::nullopt;
    const float2 object = penObjFromSurface(x, y);
    // Until the output size is known, the hit test assumes a height of 1080.
    const auto output = SkorraOutputSize();
    static const std::vector<QVLane> schema = SkorraAvailableLanes();
    return SkorraHitTestLayerID(layers, true, nullptr, true, schema, fraction_, static_cast<float>(penCanvasAspect()),
                                object.x, object.y, output ? output->height : 1080.0f);
}

void SkorraOSC::commitPickSelection(FxModifierKeys modifiers) {
    // The ID comes from the latest hit test that reached the layer stage; an empty one means there
    // is no layer to pick.
    if (pendingPickLayerID_.empty()) return;
    const std::string pick = pendingPickLayerID_;
    std::vector<std::string> selection = penSelectedLayerIDs();
    std::string primary;
    // Shift or Command toggles the layer. With A and B selected, picking A leaves B as the
    // primary, and picking C gives A, B, C with C as the primary. Removing the last one leaves an
    // empty primary ID. A plain pick replaces the whole selection.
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

// The order of the checks is the priority of the parts, so moving one changes which part gets the
// press where they overlap.
std::int32_t SkorraOSC::hitTestOSC(double x, double y, FxTime time) {
    setTime(time);
    ingestGuideHitTest(x, y);
    // Undoes the cursor set by an earlier hit test, so it does not stick once the pointer leaves
    // that part. Branches below that set a special cursor must raise the flag again.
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
        // Negative toolbar hits are reported as the background part, so they still count as the
        // toolbar and do not fall through to the canvas below.
        return hit < 0 ? toolbarBackground : hit;
    }
    const std::int64_t tool = activeTool();
    if (tool == SkorraToolTag::pen) {
        // The hit test is given no modifiers, so it relies on the remembered ones.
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
        // The pen claims the whole canvas outside the toolbar, as the shape tools do below, so
        // layers and gizmo cannot be hit while they are active.
        return pen;
    }
    if (shapeToolActive()) {
        setCursor(FxCursor::crosshair);
        pointCursorSet_ = true;
        return shape;
    }
    if (tool != SkorraToolTag::select) return 0;
    // The gizmo comes before corners and path points, so its handles win where they overlap.
    if (placeGizmo()) {
        if (const std::int32_t part = gizmo_.hitTest({x, y}, space()); part != 0) {
            setCursor(FxCursor::move);
            pointCursorSet_ = true;
            return part;
        }
    }
    // Holding Option makes hidden corners and points hittable, which lets a click bring them back.
    const bool reveal = hasModifier(lastModifiers_, FxModifierKeys::option);
    if (penSelectedLayerIDs().size() == 1 && !selectedLayerLocked()) {
        const bool cornersShown = elementShown("Corners") || reveal;
        const bool pointsShown = elementShown("Points") || reveal;
        // The controller has to know whether the widgets are active before it is asked for a hit
        // on them.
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
    // A layer that is already selected offers a move, even with auto-select off; one that is not
    // selected can only be picked.
    const bool selected = picked && std::find(selection.begin(), selection.end(), *picked) != selection.end();
    if (selected) {
        pendingPickLayerID_ = *picked;
        setCursor(FxCursor::openHand);
        pointCursorSet_ = true;
        return move;
    }
    // Drops the ID of an earlier hit, so a press on empty canvas, or on an unselected layer with
    // auto-select off, has nothing to commit.
    pendingPickLayerID_.clear();
    const bool autoSelect = boolValue(uiState(), "autoSelect", true);
    if (autoSelect && picked) {
        pendingPickLayerID_ = *picked;
        setCursor(FxCursor::pointingHand);
        pointCursorSet_ = true;
        return pick;
    }
    // The marquee comes last: it is offered only where no selected layer lies under the pointer
    // and auto-select finds nothing to pick.
    if (pathEdit_->canMarquee(x, y)) {
        setCursor(FxCursor::crosshair);
        pointCursorSet_ = true;
        return pathEdit;
    }
    return 0;
}

}  // namespace vantrel
