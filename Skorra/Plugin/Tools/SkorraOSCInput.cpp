/*
 * Routes the viewer's pointer and key events to the toolbar, the pen, the shape tool, the gizmo,
 * the path editor or a move of whole layers. Each handler first stores the time and the modifiers,
 * then offers the event in a fixed order, with the toolbar ahead of the tools. A press records
 * where things started, drags show live values worked out from that start, and the release commits
 * them. Gizmo, path and layer drags open an undo group on the press, which mouseUp closes after
 * the commit.
 */
#include "Skorra/Plugin/Tools/SkorraOSC.hpp"

#include <algorithm>
#include <cmath>

#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Tools/SkorraOSCState.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {
namespace {

using simd::float2;
using SkorraOSCState::boolValue;
using SkorraOSCState::hasModifier;

// How far (object units) a press must travel before it moves the layers.
constexpr float kMoveThreshold = 0.003f;

std::uint64_t penModifiers(FxModifierKeys keys) { return SkorraPenModsFromFxModifiers(static_cast<std::uint64_t>(keys)); }

}  // namespace

// ---- Pointer and keys -----------------------------------------------------------------------

void SkorraOSC::mouseMoved(double x, double y, std::int32_t, FxModifierKeys modifiers, bool& forceUpdate, FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    // A toolbar being dragged shows no hover, and a negative hit counts as none.
    const std::int32_t hit = toolbarDragging_ ? 0 : toolbar_.hitTestAtX(x, y);
    const std::int32_t hovered = hit > 0 ? hit : 0;
    // Must be compared before the new tag is stored, or the hover change would never ask for a
    // redraw.
    forceUpdate = hovered != toolbar_.hoveredTag();
    toolbar_.setHoveredTag(hovered);
    if (penToolActive()) {
        pen_->mouseMoved(x, y);
        // The pen redraws on each move, whatever the toolbar's hover said.
        forceUpdate = true;
    }
}

void SkorraOSC::mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                          FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    toolbar_.setHoveredTag(0);
    forceUpdate = true;
    // Swallows a press on the toolbar between its buttons, so it does not reach the layer beneath.
    if (activePart == toolbarBackground) return;
    // Parts from the grip's tag upwards belong to the toolbar, so the values in the switch below
    // must stay under it.
    if (activePart >= SkorraToolTag::grip) {
        toolbarPress(activePart, x, y);
        return;
    }
    const std::uint64_t mods = penModifiers(modifiers);
    const std::int64_t tool = activeTool();
    if (tool == SkorraToolTag::pen) {
        // An idle pen first tries to edit the existing path: Option removes an anchor, then any
        // press may insert one. If neither takes the press, it goes to the pen itself. Once the
        // pen is active, presses go straight to it.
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
            // The pathEdit part also covers presses that hit no anchor or handle. The second hit
            // test keeps an Option-press there from hiding the points.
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
            // Placed again so the drag starts from the layer's current transform. If there is
            // nothing to place, no drag and no undo group begin.
            if (placeGizmo()) {
                beginDragUndo();
                gizmo_.beginDrag(activePart, {x, y}, space());
            }
            break;
        case move:
            // Whether this is a click or a move is not known yet, so the press keeps the picked
            // layer and a copy of the layers. mouseUp decides from layerMoveDidMove_.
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

// Follows the same order as mouseDown, so a drag reaches the tool that took the press.
void SkorraOSC::mouseDragged(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                             FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    forceUpdate = true;
    const std::uint64_t mods = penModifiers(modifiers);
    if (toolbarDragging_) {
        toolbar_.setUsesAnchorCenter(true);
        // Keeps the pointer's offset from the toolbar's centre: a centre at 200 pressed at 190 and
        // dragged to 230 moves to 240.
        toolbar_.setAnchorCenter({toolbarPressCenter_.x + x - toolbarPressMouse_.x,
                                  toolbarPressCenter_.y + y - toolbarPressMouse_.y});
        return;
    }
    if (penToolActive()) {
        // Under the pen tool the press may have gone to the path editor or to the pen, and
        // dragging() tells which.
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
        // The pointer is snapped before the gizmo sees it, while scale and rotation drags get it
        // raw.
        const FxOSCPoint mouse = SkorraOSCGizmo::snapsToGrid(activePart) ? snapCanvasPointToGrid({x, y}) : FxOSCPoint{x, y};
        writeSelectedLayerLanes(gizmo_.dragTo(mouse, modifiers, space()));
        return;
    }
    if (activePart == move && !layerMoveHitID_.empty()) {
        const float2 now = penObjFromSurface(x, y);
        const float2 delta = now - layerMoveStartObj_;
        // The threshold holds only until it is first passed: (0.002, 0.002) is about 0.0028 and
        // waits, (0.003, 0.001) is about 0.0032 and moves. After that small distances count too,
        // so the layers can be dragged back to their start.
        if (!layerMoveDidMove_ && std::hypot(delta.x, delta.y) < kMoveThreshold) return;
        layerMoveDidMove_ = true;
        // Starts from the layers as they were at the press, because delta is the whole distance
        // since then. Applying it to already moved layers would add it up on each event.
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
            // Stored as a share of the view, so the toolbar keeps its place at another size: a
            // centre at 480 in a width of 1920 is saved as 0.25.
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
        // The commit comes before endDragUndo so that it falls inside the group opened on the
        // press.
        penCommitLiveLayers();
        endDragUndo();
        return;
    }
    if (activePart == move) {
        if (layerMoveDidMove_) {
            penCommitLiveLayers();
        } else {
            // The press never passed the threshold, so it counts as a click. The layer picked on
            // the press is put back for commitPickSelection to use.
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

// The first taker wins: toolbar shortcuts, then the pen, then deletion. The result goes back to
// the host, so a key nobody used is reported as not handled.
bool SkorraOSC::keyDown(std::uint32_t key, FxModifierKeys modifiers, bool& forceUpdate, FxTime time) {
    setTime(time);
    lastModifiers_ = modifiers;
    bool handled = handleToolbarKey(key, modifiers);
    if (!handled && penToolActive()) handled = pen_->keyDown(key);
    if (!handled && (key == 127 || key == 8) && activeTool() == SkorraToolTag::select) {
        // Delete and Backspace act on selected anchors before layers. If the anchors cannot be
        // removed, the key goes unhandled and the layers are not deleted instead.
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
