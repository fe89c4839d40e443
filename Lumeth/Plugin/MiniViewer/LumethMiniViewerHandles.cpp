// The shader mini viewer's handles: the kit's point and rotation handles made from the shader's
// position and rotate blocks, the expression handles, the routing of the view's events between
// them, and the lane templates and defaults the kit asks for.

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/OSC/LumethOSCExpressionValues.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethControlDefaults.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {

namespace {

// With no canvas the callers pass an empty size, which gives an aspect of 1.
double aspectOf(QVSize size) { return size.height > 0 ? size.width / size.height : 1.0; }

LumethOSCBound pointBound(double x, double y) {
    LumethOSCBound bound{};
    bound.v[0] = x;
    bound.v[1] = y;
    bound.n = 2;
    return bound;
}

// Tells a plain lane name from an expression: "Center_2" passes, "vec2(0.5)" fails on its brackets
// and dot. Taking the character as unsigned keeps isalnum defined for bytes above 127, and the
// range test turns those away whatever the locale.
bool isIdentifier(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c < 0x80 && (std::isalnum(c) || c == '_');
    });
}

// Text made only of blanks gives an empty string; past that check the second search is bound to
// find a character.
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace

std::string LumethMiniViewerRenderer::oscScopedKey(std::string_view key) const {
    return LumethOSCScopedKey(key, oscEntryID());
}

// Returns the member set, rebuilt only when the entry or the source differs from the last call.
// Event handlers can therefore call it freely, and the controllers keep their drag state between
// the steps of one drag.
QVPointOSCSet& LumethMiniViewerRenderer::syncedPointSet() {
    const std::string source = customShaderSource();
    std::string signature = oscEntryID() + "\n" + source;
    if (signature == pointSyncedSource_) return pointSet_;
    pointSyncedSource_ = std::move(signature);
    const auto runtimes = LumethOSCBlockRuntime::runtimesForSource(source, laneTemplates, oscEntryID());
    std::vector<std::string> labels;
    std::set<std::string> noSnap;
    std::map<std::string, std::shared_ptr<LumethOSCBlockRuntime>> warpable;
    for (const auto& runtime : runtimes) {
        if (runtime->primitive != "position") continue;
        labels.push_back(runtime->laneKey);
        // Noted before the warp test below, so a block without a warp can still turn snapping off.
        if (!runtime->snaps) noSnap.insert(runtime->laneKey);
        // A warp is used only when both directions exist. With one alone, the handle could be
        // shown at a place that a drag could not turn back into lane values.
        if (!runtime->hasForward() || !runtime->hasInverse()) continue;
        runtime->laneValueProvider = [this](const std::string& label) { return rootValuesForLabel(oscScopedKey(label)); };
        runtime->mediaSizeProvider = [this] { return canvas() ? canvas()->sourceMediaSize() : QVSize{}; };
        warpable[runtime->laneKey] = runtime;
    }
    // The labels have to be set before the loop below, which configures the controllers that
    // belong to them.
    pointSet_.setLaneLabels(labels);
    for (QVPointOSCController& controller : pointSet_.controllers()) {
        controller.setSnapDisabled(noSnap.contains(controller.laneLabel()));
        const auto found = warpable.find(controller.laneLabel());
        if (found == warpable.end()) {
            // Both warps are cleared explicitly, so a controller that stays on through a source
            // change does not keep one tied to an old runtime.
            controller.setLaneToObjectWarp(nullptr);
            controller.setObjectToLaneWarp(nullptr);
            continue;
        }
        // The closures below hold a shared pointer, which keeps the runtime alive after the local
        // lists are gone.
        const auto runtime = found->second;
        // Shows where a lane value lies in the picture. The callback receives no rectangle, so the
        // aspect comes from the source media, looked up at each call because the canvas can
        // change.
        controller.setLaneToObjectWarp([this, runtime](FxOSCPoint point, double fraction) {
            const double aspect = aspectOf(canvas() ? canvas()->sourceMediaSize() : QVSize{});
            const LumethOSCPoint object =
                runtime->objectPointForBound(pointBound(point.x, point.y), aspect, {}, false, fraction);
            return FxOSCPoint{object.x, object.y};
        });
        // The way back, from a dragged position to lane values. The dragged point also serves as
        // the starting bound, and only the first two components of the result are used.
        controller.setObjectToLaneWarp([this, runtime](FxOSCPoint point, double fraction) {
            const double aspect = aspectOf(canvas() ? canvas()->sourceMediaSize() : QVSize{});
            const LumethOSCPoint mouse{static_cast<float>(point.x), static_cast<float>(point.y)};
            const LumethOSCBound bound =
                runtime->inverseBoundForObjectMouse(mouse, pointBound(point.x, point.y), aspect, fraction);
            return FxOSCPoint{static_cast<float>(bound.v[0]), static_cast<float>(bound.v[1])};
        });
    }
    return pointSet_;
}

// Works like syncedPointSet but keeps its own signature, so each set finds out for itself whether
// it is out of date. An empty source leaves the set with no rotations.
QVRotationOSCSet& LumethMiniViewerRenderer::syncedRotSet() {
    const std::string source = customShaderSource();
    std::string signature = oscEntryID() + "\n" + source;
    if (signature == rotSyncedSource_) return rotSet_;
    rotSyncedSource_ = std::move(signature);
    std::vector<QVRotationDescription> rotations;
    const auto runtimes = source.empty() ? std::vector<std::shared_ptr<LumethOSCBlockRuntime>>{}
                                         : LumethOSCBlockRuntime::runtimesForSource(source, laneTemplates, oscEntryID());
    for (const auto& runtime : runtimes) {
        if (runtime->primitive != "rotate") continue;
        runtime->laneValueProvider = [this](const std::string& label) { return rootValuesForLabel(oscScopedKey(label)); };
        runtime->mediaSizeProvider = [this] { return canvas() ? canvas()->sourceMediaSize() : QVSize{}; };
        const std::string centre = trimmed(runtime->centerSource);
        const std::string scoped = oscScopedKey(centre);
        // The centre can be empty, the name of a lane, or an expression. It counts as linked only
        // when it is a plain name and a lane template has its scoped key; a name with no such lane
        // is evaluated as an expression.
        const bool linked = isIdentifier(centre) && std::any_of(laneTemplates.begin(), laneTemplates.end(),
                                                               [&](const QVLane& lane) { return lane.key == scoped; });
        QVRotationDescription description;
        description.label = runtime->laneKey;
        std::string axes = runtime->axes;
        std::transform(axes.begin(), axes.end(), axes.begin(), [](unsigned char c) { return std::tolower(c); });
        // The axes become a bit mask with x as 1, y as 2 and z as 4, whatever the case: "xZ" gives
        // 1 + 4 = 5.
        description.axes = (axes.find('x') != std::string::npos ? 1u : 0u) |
                           (axes.find('y') != std::string::npos ? 2u : 0u) |
                           (axes.find('z') != std::string::npos ? 4u : 0u);
        // With no known axis letter the rotation is about z.
        if (description.axes == 0) description.axes = 4;
        if (!centre.empty() && !linked) {
            // The fixed centre is worked out once, from an empty bound at aspect 1. The closure
            // after it gives the centre for the real rectangle and the current lane values.
            LumethOSCBound empty{};
            empty.n = 1;
            const LumethOSCPoint fixed = runtime->centerObjectForBound(empty, 1);
            description.centerX = fixed.x;
            description.centerY = fixed.y;
            // The shared runtime is captured, so the description can be used long after this
            // method has returned.
            description.centerFraction = [this, runtime](const QVRect& rect) {
                const double aspect = rect.height > 0 ? rect.width / rect.height : 1.0;
                const LumethOSCBound bound = runtime->boundValueFromLaneValues(rootValuesForLabel(runtime->laneKey));
                const LumethOSCPoint point = runtime->centerObjectForBound(bound, aspect);
                return std::array<double, 2>{point.x, point.y};
            };
        }
        // A linked centre is given as a lane key rather than as coordinates, and no centre closure
        // is set for it.
        if (linked) description.linkLabel = scoped;
        if (runtime->hasAngleOffset()) {
            // Evaluated at each call, so an offset that depends on lane values follows them. The
            // array starts at zero, so an axis that is not written adds nothing.
            description.offsetDegrees = [this, runtime] {
                const double aspect = aspectOf(canvas() ? canvas()->sourceMediaSize() : QVSize{});
                const LumethOSCBound bound = runtime->boundValueFromLaneValues(rootValuesForLabel(runtime->laneKey));
                double degrees[3] = {0, 0, 0};
                runtime->angleOffsetDegreesForBound(bound, aspect, degrees);
                return std::vector<double>{degrees[0], degrees[1], degrees[2]};
            };
        }
        rotations.push_back(std::move(description));
    }
    // Replaces the whole list, so rotations whose blocks have left the source go with it.
    rotSet_.setRotations(std::move(rotations));
    return rotSet_;
}

// No signature is kept here because syncWithSource makes its own check. With a source the lanes
// come from that source; without one the lane templates stand in.
LumethExprMiniSet& LumethMiniViewerRenderer::syncedExprSet() {
    const std::string source = customShaderSource();
    const std::vector<QVLane> lanes =
        source.empty() ? laneTemplates : LumethLaneSchemaForSource(source, nlohmann::json::object(), nullptr, "0");
    exprSet_.syncWithSource(source, lanes, oscEntryID());
    return exprSet_;
}

// The shader's own lanes come before the kit's, and the key has to match exactly, entry included.
std::optional<QVLane> LumethMiniViewerRenderer::templateLaneForLabel(const std::string& label) const {
    for (const QVLane& lane : laneTemplates) {
        if (lane.key == label) return lane;
    }
    return QVMiniViewerRenderer::templateLaneForLabel(label);
}

// The key is reduced in two steps, first by its rack entry and then from a slot instance to its
// prototype. The fixed names come next, then the shader's model, and last the kit, which gets the
// label in its original form.
std::vector<double> LumethMiniViewerRenderer::defaultValuesForLabel(const std::string& label) const {
    const LumethRackLaneKeyParts parts = LumethSplitRackLaneKey(label);
    // A label that yields no bare key is used whole.
    std::string key = parts.bareKey.empty() ? label : parts.bareKey;
    // Slot instances share their prototype's defaults.
    if (const auto slot = QVSlotParseLaneKey(key); slot && !slot->key.empty()) key = slot->key;
    // These names are answered before the model is built, so a shader control with the same name
    // does not change their defaults.
    if (key == "Speed") return {1.0};
    if (key == "Seed") return {0.0};
    if (key == "Grain") return {5.999999865889549};
    if (key == "Grain Size") return {2.0};
    // The model is built from the source of the entry named in the label, which need not be the
    // entry shown in the inspector.
    const auto model = LumethShaderModel::modelForSource(customShaderSourceForEntry(parts.entryID));
    if (auto values = LumethControlDefaultValues(*model, key)) return std::move(*values);
    return QVMiniViewerRenderer::defaultValuesForLabel(label);
}

// --- delegate routing -------------------------------------------------------------------------

// The kit draws every knob from one list: the position handles' glyphs, then the expression
// points' fixed ones.
std::vector<QVMiniPointGlyph> LumethMiniViewerRenderer::extraPointHandleGlyphs(QVMiniViewerCanvas&,
                                                                               const QVRect& contentRect) {
    std::vector<QVMiniPointGlyph> glyphs = syncedPointSet().handleGlyphsForContentRect(contentRect);
    const auto fixed = syncedExprSet().glyphBundlesForContentRect(contentRect);
    glyphs.insert(glyphs.end(), fixed.begin(), fixed.end());
    return glyphs;
}

std::vector<QVMiniRing> LumethMiniViewerRenderer::extraRings(QVMiniViewerCanvas&, const QVRect& contentRect) {
    return syncedExprSet().ringBundlesForContentRect(contentRect);
}

std::vector<QVMiniBox> LumethMiniViewerRenderer::boxes(QVMiniViewerCanvas& view, const QVRect& contentRect) {
    std::vector<QVMiniBox> all = QVMiniViewerRenderer::boxes(view, contentRect);
    auto own = syncedExprSet().boxesForContentRect(contentRect, view.sourceMediaSize());
    // The local list is not used again, so its boxes are moved, which spares copying their readout
    // text.
    all.insert(all.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    return all;
}

std::vector<QVMiniRotation> LumethMiniViewerRenderer::rotationOSCs(QVMiniViewerCanvas&, const QVRect& contentRect) {
    return syncedRotSet().rotationsForContentRect(contentRect);
}

std::vector<QVMiniMotionPath> LumethMiniViewerRenderer::extraMotionPaths(QVMiniViewerCanvas&,
                                                                         const QVRect& contentRect) {
    return syncedPointSet().motionPathBundlesForContentRect(contentRect);
}

QVMiniSnapGuide LumethMiniViewerRenderer::snapGuide(QVMiniViewerCanvas&) {
    // Neither set is synced here: the guide belongs to a drag already under way, and the
    // expression set's flag says whether that drag is its own.
    return exprSet_.draggingSnapPoint() ? exprSet_.snapGuide() : pointSet_.snapGuide();
}

bool LumethMiniViewerRenderer::handleHitAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                const QVRect& contentRect) {
    // The canvas has to be set before any set is asked, since the runtimes' media size and the
    // warps are read through canvas().
    setCanvas(&view);
    // Expression points come first because they follow the position handles in the glyph list. The
    // second question to the expression set then covers its rings and boxes, and the kit's own
    // handles come last.
    return syncedExprSet().glyphHitAtPoint(point, contentRect) ||
           syncedPointSet().handleHitAtPoint(point, contentRect) ||
           syncedExprSet().handleHitAtPoint(point, contentRect) ||
           syncedRotSet().handleHitAtPoint(point, contentRect) ||
           QVMiniViewerRenderer::handleHitAtPoint(view, point, contentRect);
}

std::optional<FxCursor> LumethMiniViewerRenderer::cursorAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                                const QVRect& contentRect) {
    if (contentRect.isEmpty()) return std::nullopt;
    setCanvas(&view);
    if (syncedExprSet().glyphHitAtPoint(point, contentRect)) {
        // A ghosted point may give no cursor, in which case the search goes on with the handles
        // below it.
        if (auto cursor = exprSet_.cursorAtPoint(point, contentRect)) return cursor;
    }
    if (auto cursor = syncedPointSet().cursorAtPoint(point, contentRect)) return cursor;
    // Already synced by the glyph test above, so the member is used directly.
    if (auto cursor = exprSet_.cursorAtPoint(point, contentRect)) return cursor;
    if (auto cursor = syncedRotSet().cursorAtPoint(point, contentRect)) return cursor;
    return QVMiniViewerRenderer::cursorAtPoint(view, point, contentRect);
}

bool LumethMiniViewerRenderer::beginHandleDragAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                      const QVRect& contentRect) {
    setCanvas(&view);
    if (syncedExprSet().glyphHitAtPoint(point, contentRect)) {
        // The result is returned as it is: once an expression point is under the pointer, no other
        // set is offered the press.
        return exprSet_.beginDragAtPoint(point, contentRect, &view);
    }
    if (syncedPointSet().beginDragAtPoint(point, contentRect, &view)) {
        // Point handles snap to the expression points too.
        const auto targets = syncedExprSet().pointHandleValuePositionsForContentRect(contentRect);
        // The targets are handed over after the press has been taken and stay fixed for the whole
        // drag. Each controller gets them, whichever one is being dragged.
        for (QVPointOSCController& controller : pointSet_.controllers()) controller.setExternalSnapTargets(targets);
        return true;
    }
    return syncedRotSet().beginDragAtPoint(point, contentRect, &view) ||
           syncedExprSet().beginDragAtPoint(point, contentRect, &view) ||
           QVMiniViewerRenderer::beginHandleDragAtPoint(view, point, contentRect);
}

bool LumethMiniViewerRenderer::dragHandleToPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                 const QVRect& contentRect, std::uint64_t modifierFlags) {
    setCanvas(&view);
    // Each set is asked in turn until one takes the step. The expression set declines when it has
    // no active name, which lets the call through to the kit. Syncing on the way means a source
    // edited during the drag is picked up; the expression set then finds its block again by key.
    return syncedPointSet().dragToPoint(point, contentRect, &view, modifierFlags) ||
           syncedRotSet().dragToPoint(point, contentRect, &view, modifierFlags) ||
           syncedExprSet().dragToPoint(point, contentRect, &view, modifierFlags) ||
           QVMiniViewerRenderer::dragHandleToPoint(view, point, contentRect, modifierFlags);
}

// The sets are used without a sync, so a changed source cannot rebuild one just as its drag is
// being closed. The first set that reports a drag ends the search, and the kit is reached only
// when none does.
void LumethMiniViewerRenderer::endHandleDrag(QVMiniViewerCanvas& view) {
    setCanvas(&view);
    // Nothing was committed at the end of an expression drag: every step committed its values; the
    // finished edit is reported once here.
    if (pointSet_.endDragOnCanvas(&view) || rotSet_.endDragOnCanvas(&view)) return;
    if (exprSet_.endDragOnCanvas(&view)) {
        persistTimeline();
        return;
    }
    QVMiniViewerRenderer::endHandleDrag(view);
}

bool LumethMiniViewerRenderer::doubleClickAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                  const QVRect& contentRect) {
    setCanvas(&view);
    // Position handles alone answer a double click; the expression and rotation sets are not
    // asked.
    return syncedPointSet().doubleClickAtPoint(point, contentRect, &view);
}

bool LumethMiniViewerRenderer::optClickHandleAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                     const QVRect& contentRect) {
    setCanvas(&view);
    // The kit's own handles get the first chance here, and a toggle they accept ends the call, so
    // one click never toggles two handles.
    if (QVMiniViewerRenderer::optClickHandleAtPoint(view, point, contentRect)) return true;
    // The glyph test keeps a ring or box from taking the click before the position and rotation
    // handles have been tried; the last line gives those their turn.
    if (syncedExprSet().glyphHitAtPoint(point, contentRect) && exprSet_.optClickAtPoint(point, contentRect, &view)) {
        return true;
    }
    if (syncedPointSet().optClickAtPoint(point, contentRect, &view)) return true;
    if (syncedRotSet().optClickAtPoint(point, contentRect, &view)) return true;
    return syncedExprSet().optClickAtPoint(point, contentRect, &view);
}

}  // namespace vantrel
