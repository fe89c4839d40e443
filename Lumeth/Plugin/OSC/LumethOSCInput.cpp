/*
 * Turns mouse events into compare actions, colour picks, visibility toggles and drags. A press is
 * routed by its part number: compare and pick parts are dealt with at once, an Option-click tries
 * to hide or show, and what is left goes to startDrag. That records the pressed value and offset,
 * which dragStep uses to compute and write a new value on each move until endDrag clears them. The
 * whole drag sits in one undo group, and box presses also depend on the handle the last hit test
 * stored.
 */
#include "Lumeth/Plugin/OSC/LumethOSC.hpp"

#include <algorithm>
#include <set>

#include "Lumeth/Plugin/OSC/LumethOSCShared.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"

namespace vantrel {

namespace {

using LumethOSCShared::componentForAxis;
using LumethOSCShared::kPickModeKey;
using LumethOSCShared::toFx;
using LumethOSCShared::toLumeth;

// Share of the mouse movement a box handle follows while Command is held: 10 units of mouse travel
// move it by 2.
constexpr double kBoxCommandGain = 0.2;

}  // namespace

// ---- Input -----------------------------------------------------------------------------------

void LumethOSC::mouseMoved(double, double, std::int32_t, FxModifierKeys modifiers, bool& forceUpdate, FxTime) {
    const bool reveal = fxHasModifier(modifiers, FxModifierKeys::option);
    // A redraw is asked for only when Option goes down or up, not on each mouse move.
    if (reveal != optionReveal_)
        forceUpdate = true;
    optionReveal_ = reveal;
}

void LumethOSC::mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                          FxTime time) {
    switch (activePart) {
        case kLumethOSCCompareDividerPart:
            dividerDragging_ = true;
            // The divider jumps to the pressed x at once, so a click without any movement places
            // it too.
            setDividerFromX(x);
            forceUpdate = true;
            return;
        case kLumethOSCCompareToolbarPart:
            forceUpdate = true;
            return;
        case kQVOSCBackgroundPart:
            return;
        case kLumethOSCColorPickPart: {
            const auto state = QVInstanceStateEnsureForAPI(&api_);
            // Read before the state is reset below, since the notification still has to carry the
            // mode that was active.
            const auto modeValue = state ? state->value(kPickModeKey) : nlohmann::json();
            const std::int64_t mode = modeValue.is_number() ? modeValue.get<std::int64_t>() : 0;
            const FxOSCPoint at = LumethViewerPickCoordinates(space().objectFromCanvas({x, y}));
            // A pick is good for one click. The mode returns to 0 before the notification goes
            // out, so an observer that looks at the state finds picking already over.
            if (state)
                state->setValue(kPickModeKey, 0);
            NotificationCenter::defaultCenter().post(
                {kLumethViewerPickDidRequestNotification,
                 nullptr,
                 {{"uuid", QVInstanceUUIDForAPI(&api_)}, {"mode", static_cast<int>(mode)}, {"u", at.x}, {"v", at.y}}});
            forceUpdate = true;
            return;
        }
        case kLumethOSCCompareSplitPart:
            setCompareFlag(kLumethCompareSplitEnabledKey, !compareFlag(kLumethCompareSplitEnabledKey));
            // A first split starts half way, where the divider is drawn, not at the frame's edge.
            if (auto state = QVInstanceStateEnsureForAPI(&api_);
                state && !state->value(kLumethCompareSplitFractionKey).is_number()) {
                // Written only while no number is stored, so switching the split off and on again
                // keeps the place the user chose.
                state->setValue(kLumethCompareSplitFractionKey, 0.5);
            }
            compareChanged();
            forceUpdate = true;
            return;
        case kLumethOSCCompareBeforePart:
            // Bypassing lasts only while the button is held: beforeHeld_ tells mouseUp to clear
            // the flag again.
            setCompareFlag(kLumethCompareBypassingKey, true);
            beforeHeld_ = true;
            compareChanged();
            forceUpdate = true;
            return;
        case kLumethOSCCompareSelectionPart:
            setCompareFlag(kLumethCompareSelectionKey, !compareFlag(kLumethCompareSelectionKey));
            compareChanged();
            forceUpdate = true;
            return;
        default:
            break;
    }
    // When toggleHidden finds no element or no state it answers false, and the Option-press goes
    // on as an ordinary drag.
    if (fxHasModifier(modifiers, FxModifierKeys::option) && toggleHidden(activePart)) {
        forceUpdate = true;
        return;
    }
    if (startDrag(x, y, activePart, modifiers, time))
        forceUpdate = true;
    QVOSCGuideBridge& guide = LumethSharedOSCGuideBridge();
    // The guide advances in two halves: a press takes it from step 1 to 2, and the release of a
    // real drag takes it from 2 to 3. A release without a drag leaves it at 2.
    if (guide.guideStep() == 1) {
        guide.setGuideStep(2);
        forceUpdate = true;
    }
}

void LumethOSC::mouseDragged(double x, double y, std::int32_t, FxModifierKeys modifiers, bool& forceUpdate,
                             FxTime time) {
    // The divider has no element or position behind it, so it is handled before dragStep, which
    // would find nothing to move.
    if (dividerDragging_) {
        setDividerFromX(x);
        forceUpdate = true;
        return;
    }
    if (dragStep(x, y, modifiers, time))
        forceUpdate = true;
}

void LumethOSC::mouseUp(double x, double, std::int32_t, FxModifierKeys, bool& forceUpdate, FxTime) {
    // Presses on the compare button and the divider return from mouseDown before any drag starts,
    // so these two branches can leave without calling endDrag.
    if (beforeHeld_) {
        beforeHeld_ = false;
        setCompareFlag(kLumethCompareBypassingKey, false);
        compareChanged();
        forceUpdate = true;
        return;
    }
    if (dividerDragging_) {
        dividerDragging_ = false;
        setDividerFromX(x);
        setCursor(FxCursor::arrow);
        pointCursorSet_ = false;
        forceUpdate = true;
        return;
    }
    // Has to be read before endDrag, which clears both fields; afterwards the guide could no
    // longer tell a drag from a plain click.
    const bool dragged = !dragElementKey_.empty() || dragPosition_.has_value();
    endDrag();
    QVOSCGuideBridge& guide = LumethSharedOSCGuideBridge();
    if (dragged && guide.guideStep() == 2)
        guide.setGuideStep(3);
    forceUpdate = true;
}

// Option-click hides the element under the mouse, or shows again one that Option revealed. The
// viewer follows at once; the choice is kept in the UI state, as a Controls-menu hide is, so the
// menu, the mini viewer and the saved project agree and the next UI-state change keeps it.
bool LumethOSC::toggleHidden(std::int32_t part) {
    // Stays -1 for anything but a rotation. A rotation is hidden one axis at a time, using the
    // axis being dragged or, without a drag, the ring the last hit test found.
    std::int32_t axis = -1;
    if (const auto* element = tables_.elementForActivePart(part)) {
        if (const QVRotationOSC* rotation = rotationForKey(element->elementKey)) {
            axis = rotation->dragAxis() >= 0 ? rotation->dragAxis() : hoveredRotationAxis_;
        }
    }
    const std::optional<std::string> key = tables_.elementKeyForActivePart(part, axis);
    const auto state = QVInstanceStateEnsureForAPI(&api_);
    if (!key || !state) {
        return false;
    }
    // The click flips what the viewer shows; the user's other choices stay as they were, even
    // those a guide shows meanwhile.
    std::set<std::string> hidden = state->userHiddenOSCElements();
    // The direction comes from the set that is hidden right now, while the edit goes into the
    // user's own set. Erasing a key that is not there, or inserting one twice, changes nothing.
    const bool showing = state->hiddenOSCElements().contains(*key);
    if (showing) {
        hidden.erase(*key);
    } else {
        hidden.insert(*key);
    }
    state->setHiddenOSCElements(std::move(hidden));
    // Passes only the clicked key. `showing` is true when the element was hidden until now, so it
    // is also the new visibility.
    QVWriteOSCElementsVisibility(&api_, this, kLumethUIStateParameterID, {*key}, showing);
    return true;
}

// A drag is one undo step: the host groups the write of every step under one name.
void LumethOSC::beginDragUndo() {
    // A second call during the same drag does nothing, so groups are not nested.
    if (undoGroupOpen_)
        return;
    if (FxCustomParameterActionAPI* actions = api_.customParameterActionAPI()) {
        // Holds the host's answer, so endDragUndo closes a group only if one was really opened.
        undoGroupOpen_ = actions->beginUndoGroup(std::string("Adjust Lumeth"));
    }
}

void LumethOSC::endDragUndo() {
    if (!undoGroupOpen_)
        return;
    // Cleared before the host is asked, so the flag does not stay set when the action API is not
    // available at that moment.
    undoGroupOpen_ = false;
    if (FxCustomParameterActionAPI* actions = api_.customParameterActionAPI())
        actions->endUndoGroup();
}

// Records what the drag is measured against and answers whether the part can be dragged at all.
// Parts that are neither an element nor a position return false before an undo group is opened.
bool LumethOSC::startDrag(double x, double y, std::int32_t part, FxModifierKeys, FxTime time) {
    syncControllers();
    const double fraction = fractionAtTime(time);
    const QVOSCSpace s = space();
    const FxOSCPoint mouse{x, y};
    if (const auto* element = tables_.elementForActivePart(part)) {
        const LumethOSCBlockRuntime& block = *element->block;
        dragElementKey_ = element->elementKey;
        // The value at the press stays fixed for the whole drag. Ring and handle steps compute
        // from it rather than from the last written value, so rounding does not build up from step
        // to step.
        pressBound_ = valueForBlock(block, fraction);
        placeElement(*element, fraction);
        if (element->kind == LumethOSCElementKind::ring) {
            const FxOSCPoint centre = s.canvasFromObject(toFx(block.centerObjectForBound(pressBound_, s.aspect())));
            // Offsets are measured in units of the shorter canvas side: 90 units right of the
            // centre on a side of 900 is 0.1. dragStep has to use the same scale, or the ring
            // would jump on the first move. The floor of 1 avoids dividing by zero.
            const double m = std::max(s.canvasMinDimension(), 1.0);
            pressOffset_ = toLumeth({(x - centre.x) / m, (y - centre.y) / m});
        } else if (element->kind == LumethOSCElementKind::crop) {
            // Copied from the last hit test, because the part number tells which box was pressed
            // but not which handle.
            boxDragPart_ = boxHitPart_;
            QVBoxOSC& box = elements_->boxes.at(element->elementKey);
            if (block.bodyMove) {
                // With no recorded handle, the press moves the body.
                box.beginDrag(boxDragPart_ == 0 ? 1 : boxDragPart_, mouse, s);
            } else {
                const int k = boxDragPart_ - 2;
                const QVObjectRect& rect = box.rect();
                // Starts from the handle's own position instead of the mouse, so grabbing a handle
                // slightly off its centre does not make the edge jump. An index outside 0 to 7 has
                // no handle, and the mouse position is used.
                boxDragEffective_ = k >= 0 && k <= 7 ? s.canvasFromObject(QVBoxOSC::handlePositionForIndex(
                                                           k, {rect.maxX, rect.maxY}, {rect.minX, rect.minY}))
                                                     : mouse;
            }
            boxDragLast_ = mouse;
        } else if (element->kind == LumethOSCElementKind::rotation) {
            QVRotationOSC& rotation = elements_->rotations.at(element->elementKey);
            const std::int32_t axis = rotation.hitTestRing(mouse, s);
            // A press that misses all the rings turns about z.
            const std::int32_t dragAxis = axis >= 0 ? axis : QVRotationOSC::z;
            const int component = componentForAxis(block, dragAxis);
            // A component the value does not have yet starts at 0 degrees.
            rotation.beginDrag(dragAxis, mouse, component < pressBound_.n ? pressBound_.v[component] : 0, s);
        }
        beginDragUndo();
        return true;
    }
    bool isPath = false;
    const auto* controller = tables_.positionForActivePart(part, &isPath);
    if (!controller)
        return false;
    // The index comes from pointer arithmetic, so the controller has to point into the positions
    // list itself, not to a copy. An index is kept rather than the pointer because dragStep can
    // check it against the list's size.
    const auto index = static_cast<std::size_t>(controller - tables_.positions().data());
    dragPosition_ = index;
    QVPositionOSC& position = elements_->positions.at(controller->laneKey);
    placePosition(*controller, fraction);
    position.handle().beginDrag(mouse, position.position(), s);
    beginDragUndo();
    return true;
}

bool LumethOSC::dragStep(double x, double y, FxModifierKeys modifiers, FxTime time) {
    const double fraction = fractionAtTime(time);
    const QVOSCSpace s = space();
    const double aspect = s.aspect();
    const FxOSCPoint mouse{x, y};
    const bool command = fxHasModifier(modifiers, FxModifierKeys::command);
    const bool shift = fxHasModifier(modifiers, FxModifierKeys::shift);
    // Called for timeline_, which is read below when the block's lane is looked up; the result
    // itself is not needed.
    timeline();

    if (!dragElementKey_.empty()) {
        const LumethOSCBlockTables::Element* element = nullptr;
        // The element is looked up by key on each step, so the drag survives a change in the order
        // of the tables. If the element is gone, the step writes nothing.
        for (const auto& candidate : tables_.elements()) {
            if (candidate.elementKey == dragElementKey_)
                element = &candidate;
        }
        if (!element)
            return false;
        const LumethOSCBlockRuntime& block = *element->block;
        const std::optional<QVLane> lane = LumethOSCLaneForBlock(timeline_ ? &*timeline_ : nullptr, block);
        const bool laneLinked = block.linked && lane && lane->aspectLinked;
        // Shift inverts the lane's link for the length of the drag: a linked lane with Shift moves
        // freely, and an unlinked lane with Shift moves linked. A block that does not support
        // linking stays unlinked in either case.
        const bool linkedEffective = laneLinked == shift ? false : block.linked;

        switch (element->kind) {
            case LumethOSCElementKind::ring: {
                // The centre is taken from the pressed value, so it stays still while the ring
                // grows or shrinks under the mouse.
                const FxOSCPoint centre = s.canvasFromObject(toFx(block.centerObjectForBound(pressBound_, aspect)));
                const double m = std::max(s.canvasMinDimension(), 1.0);
                const LumethOSCPoint offset = toLumeth({(x - centre.x) / m, (y - centre.y) / m});
                writeValue(block.ringBoundForDragOffset(offset, pressOffset_, pressBound_, linkedEffective, aspect),
                           block, time);
                return true;
            }
            case LumethOSCElementKind::crop: {
                QVBoxOSC& box = elements_->boxes.at(dragElementKey_);
                if (block.bodyMove) {
                    const QVObjectRect rect = box.dragTo(mouse, modifiers, s);
                    LumethOSCBound asBound{};
                    // The order is minX, minY, maxX, maxY, with the count set to 4;
                    // boxBoundForRect then turns the rectangle into the block's own values.
                    asBound.v[0] = rect.minX, asBound.v[1] = rect.minY, asBound.v[2] = rect.maxX,
                    asBound.v[3] = rect.maxY, asBound.n = 4;
                    writeValue(block.boxBoundForRect(asBound, valueForBlock(block, fraction), aspect), block, time);
                    return true;
                }
                // Command slows the handle down; it follows from where it is, so it never jumps.
                const double gain = command ? kBoxCommandGain : 1;
                // Adds each mouse step to a separate handle position. Because the gain applies
                // only to the newest step, pressing or releasing Command midway changes the speed
                // and not the position reached so far.
                boxDragEffective_.x += (x - boxDragLast_.x) * gain;
                boxDragEffective_.y += (y - boxDragLast_.y) * gain;
                boxDragLast_ = mouse;
                const LumethOSCPoint object = toLumeth(s.objectFromCanvas(boxDragEffective_));
                // Handles count round the box from its bottom-left corner: even ones are corners,
                // the bottom and top edges (1 and 5) move the height, the side edges the width.
                const int k = boxDragPart_ - 2;
                // Part 5 gives k = 3, a side edge: not a corner, and it moves the width. Part 3
                // gives k = 1, the bottom edge, where both flags are false.
                const bool corner = k % 2 == 0;
                const bool controlsX = k != 1 && k != 5;
                writeValue(block.boxCenteredBoundForObjectMouse(object, corner, controlsX, pressBound_, linkedEffective,
                                                                aspect),
                           block, time);
                return true;
            }
            case LumethOSCElementKind::rotation: {
                placeElement(*element, fraction);
                QVRotationOSC& rotation = elements_->rotations.at(dragElementKey_);
                const std::int32_t axis = rotation.dragAxis();
                // Nothing is written without a drag axis, but the step still counts as handled and
                // the viewer redraws.
                if (axis < 0)
                    return true;
                const double degrees = rotation.dragTo(mouse, modifiers, s);
                LumethOSCBound value = valueForBlock(block, fraction);
                const int component = componentForAxis(block, axis);
                // Replaces one angle and keeps the others at their current values. The count grows
                // if needed: writing component 2 of a value that has one component makes it 3.
                value.v[component] = degrees;
                value.n = std::max(value.n, component + 1);
                writeValue(value, block, time);
                return true;
            }
            default: {
                // Cleared on each step, so releasing Command ends the snapped state at once.
                snapActive_ = false;
                FxOSCPoint target = mouse;
                if (command && block.snaps) {
                    const LumethOSCPoint snapped = LumethOSCSnapObjectMouse(snap_, toLumeth(s.objectFromCanvas(mouse)),
                                                                            snapTargets(block.binds, fraction),
                                                                            QVSize{s.canvasWidth(), s.canvasHeight()});
                    // Read right after the snap, because the engine holds the result of its latest
                    // call. Either axis alone is enough.
                    snapActive_ = snap_.snappedX() || snap_.snappedY();
                    target = s.canvasFromObject(toFx(snapped));
                } else {
                    // Without this, a line caught earlier in the drag would still be held by the
                    // engine when Command is pressed again.
                    snap_.reset();
                }
                const LumethOSCBound value = LumethOSCBoundForObjectMouse(block, toLumeth(s.objectFromCanvas(target)),
                                                                          valueForBlock(block, fraction), aspect);
                setCursor(LumethOSCCursorForName(block.cursorName));
                writeValue(value, block, time);
                return true;
            }
        }
    }
    // The stored index is checked again because the list of positions may have become shorter
    // since the press.
    if (dragPosition_ && *dragPosition_ < tables_.positions().size()) {
        const auto& controller = tables_.positions()[*dragPosition_];
        const LumethOSCBlockRuntime& block = *controller.block;
        QVPositionOSC& position = elements_->positions.at(controller.laneKey);
        FxOSCPoint object = position.handle().dragTo(mouse, modifiers, s);
        // Snapping comes after the handle's own dragTo, so it works on the position with the
        // modifiers already applied, not on the raw mouse.
        if (!controller.snapDisabled && command) {
            const auto bare = LumethSplitRackLaneKey(controller.laneKey).bareKey;
            object = toFx(LumethOSCSnapObjectMouse(snap_, toLumeth(object), snapTargets(bare, fraction),
                                                   QVSize{s.canvasWidth(), s.canvasHeight()}));
            snapActive_ = snap_.snappedX() || snap_.snappedY();
        }
        LumethOSCBound value{};
        // A warped position is drawn somewhere other than its stored value, so the point has to go
        // back through the inverse expression. Otherwise the point is the value: dragging to (0.3,
        // 0.6) writes those two numbers.
        if (controller.warped) {
            value =
                block.inverseBoundForObjectMouse(toLumeth(object), valueForBlock(block, fraction), aspect, fraction);
        } else {
            value.v[0] = object.x, value.v[1] = object.y, value.n = 2;
        }
        writeValue(value, block, time);
        return true;
    }
    return false;
}

// Runs on ordinary releases as well, even when no drag began: find() simply matches nothing for an
// empty key, and endDragUndo does nothing without an open group.
void LumethOSC::endDrag() {
    for (auto& [key, position] : elements_->positions)
        position.handle().endDrag();
    // The box and the rotation are found through dragElementKey_, so this has to happen before the
    // key is cleared below.
    if (auto box = elements_->boxes.find(dragElementKey_); box != elements_->boxes.end())
        box->second.endDrag();
    if (auto rotation = elements_->rotations.find(dragElementKey_); rotation != elements_->rotations.end()) {
        rotation->second.endDrag();
    }
    if (!dragElementKey_.empty())
        setCursor(FxCursor::arrow);
    snap_.reset();
    snapActive_ = false;
    dragPosition_.reset();
    dragElementKey_.clear();
    // The hit test's record goes too, so the next box press depends on a new hit test and cannot
    // pick up an old handle.
    boxDragPart_ = boxHitPart_ = 0;
    endDragUndo();
}

}  // namespace vantrel
