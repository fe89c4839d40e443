/*
 * Finds which part of the on-screen control lies under the mouse and sets the cursor and tooltip
 * to match. The layers are tried from front to back: the compare divider, the toolbar, the colour
 * pick, the handles, and last the background fallback. The part number that comes back names only
 * the element, so the box handle or rotation axis that was hit is left in member fields, which the
 * press code reads later. A hit test therefore has to run before the press it belongs to.
 */
#include "Lumeth/Plugin/OSC/LumethOSC.hpp"

#include <algorithm>

#include "Lumeth/Plugin/OSC/LumethOSCShared.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVMiniViewerHandles.hpp"

namespace vantrel {

namespace {

using LumethOSCShared::isGeneratorSource;
using LumethOSCShared::kPickModeKey;

// Measured in canvas units, like the mouse position, so handles stay equally easy to hit however
// large the object is drawn.
constexpr double kPointPickRadius = 10;
constexpr double kHollowPointPickRadius = 12;

}  // namespace

// ---- Hit testing -----------------------------------------------------------------------------

std::int32_t LumethOSC::hitTestOSC(double x, double y, FxTime time) {
    // Undoes the cursor of the previous hit test before looking again. Each branch below that sets
    // a special cursor also has to set this flag, or that cursor would stay on after the mouse has
    // left the part.
    if (pointCursorSet_) {
        setCursor(FxCursor::arrow);
        pointCursorSet_ = false;
    }
    // Starts empty, so leaving the toolbar clears its tooltip.
    std::string tip;
    const std::int32_t part = hitTestParts(x, y, time, tip);
    setToolTip(tip);
    return part;
}

std::int32_t LumethOSC::hitTestParts(double x, double y, FxTime time, std::string& toolTip) {
    const auto frame = corners();
    // Tested before everything else, so the divider can be grabbed even where the toolbar or a
    // handle lies under it. Generator sources have no divider to hit.
    if (LumethCompareDividerContains(x, y, frame, currentSplitFraction(), compareFlag(kLumethCompareSplitEnabledKey),
                                     compareFlag(kLumethCompareBypassingKey)) &&
        !isGeneratorSource(source_)) {
        setCursor(FxCursor::resizeLeftRight);
        pointCursorSet_ = true;
        return kLumethOSCCompareDividerPart;
    }
    if (toolbar_) {
        const std::int32_t tag = toolbar_->hitTestAtX(x, y);
        // Only positive tags count as hovered buttons. A negative tag still claims the point below
        // and returns the toolbar part, so a click there does not reach a handle behind the
        // toolbar.
        toolbar_->setHoveredTag(tag > 0 ? tag : 0);
        if (tag != 0) {
            setCursor(FxCursor::arrow);
            toolTip = toolbar_->tooltipForTag(tag);
            return tag > 0 ? tag : kLumethOSCCompareToolbarPart;
        }
    }
    const auto state = QVInstanceStateForAPI(&api_);
    // A mode that is absent or not a number counts as 0, as does an instance without state.
    const std::int64_t pickMode =
        state ? state->value(kPickModeKey).is_number() ? state->value(kPickModeKey).get<std::int64_t>() : 0 : 0;
    if (LumethViewerPickContains(x, y, frame, pickMode)) {
        setCursor(FxCursor::crosshair);
        pointCursorSet_ = true;
        return kLumethOSCColorPickPart;
    }

    const std::int32_t part = hitTestElements(x, y, time);
    // Reached only when the divider, the toolbar and the colour pick have not claimed the point.
    reportGuideHit(x, y);
    // The two corners may come in either order on each axis, hence min and max. Points exactly on
    // the edge count as inside, and without a frame nothing does.
    const bool insideFrame = frame && x >= std::min(frame->bottomLeft.x, frame->topRight.x) &&
                             x <= std::max(frame->bottomLeft.x, frame->topRight.x) &&
                             y >= std::min(frame->bottomLeft.y, frame->topRight.y) &&
                             y <= std::max(frame->bottomLeft.y, frame->topRight.y);
    return QVOSCBackgroundPartFallback(part, optionReveal_ && masterVisible(), insideFrame);
}

// The element under the point: position handles (with point handles in front of them), then the
// other elements in block order, box bodies last.
std::int32_t LumethOSC::hitTestElements(double x, double y, FxTime time) {
    // Comes before the tables and controllers are read, because the at() lookups below throw for a
    // key that has no controller.
    syncControllers();
    const double fraction = fractionAtTime(time);
    const QVOSCSpace s = space();
    const FxOSCPoint mouse{x, y};
    const auto& elements = tables_.elements();

    // A point handle is hit within a circle around its canvas position, edge included: at a
    // distance of 11 a "hollow" handle is hit and another style is not.
    auto pointHit = [&](const LumethOSCBlockTables::Element& element) {
        const double radius = element.block->styleName == "hollow" ? kHollowPointPickRadius : kPointPickRadius;
        return QVDistance(mouse, handleCanvas(*element.block, fraction)) <= radius;
    };
    // Gives a hint only while Option reveals and the master switch is on; otherwise the element's
    // own cursor is used.
    auto hintFor = [&](const LumethOSCVisibility& shown) {
        if (!optionReveal_ || !masterVisible())
            return QVOSCVisibilityHint::none;
        return shown.visible ? QVOSCVisibilityHint::shown
                             : shown.reveal ? QVOSCVisibilityHint::revealed : QVOSCVisibilityHint::none;
    };
    // While Option is held a click toggles whether the element shows, and the pointer says so.
    auto pointCursor = [&](const LumethOSCBlockTables::Element& element, const LumethOSCVisibility& shown) {
        setCursor(QVOSCVisibilityHintCursor(hintFor(shown)).value_or(LumethOSCCursorForName(element.block->cursorName)));
        pointCursorSet_ = true;
    };
    // The part carries the element's index in tables_.elements(), so the element at index 3
    // answers the base plus 3. The press code maps it back through the same tables, which makes
    // their order part of the contract.
    auto elementPart = [](std::size_t i) { return kLumethOSCExpressionPartBase + static_cast<std::int32_t>(i); };

    std::int32_t part = kLumethOSCNoPart;
    // The loop stops at the first position that is hit, so an earlier position wins over a later
    // one.
    for (std::size_t i = 0; i < tables_.positions().size() && part == kLumethOSCNoPart; ++i) {
        const auto& controller = tables_.positions()[i];
        placePosition(controller, fraction);
        const std::int32_t hit = elements_->positions.at(controller.laneKey).hitTest(mouse, s);
        if (hit == 0)
            continue;
        // Each position takes two consecutive part numbers, the even offset for the handle and the
        // odd one for its path: index 2 answers the base plus 4, or plus 5 on the path.
        part =
            kLumethOSCPositionPartBase + 2 * static_cast<std::int32_t>(i) + (hit == QVPositionOSC::kPathPart ? 1 : 0);
        pointCursorSet_ = true;
        setCursor(FxCursor::move);
    }
    if (part != kLumethOSCNoPart) {
        // A point handle lying on a position handle takes the click.
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].block->primitive != "point")
                continue;
            const LumethOSCVisibility shown = visibility(*elements[i].block, fraction);
            if ((shown.visible || shown.reveal) && pointHit(elements[i])) {
                pointCursor(elements[i], shown);
                return elementPart(i);
            }
        }
        return part;
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        // Moves the controller to its values at this fraction first; testing before that would use
        // the geometry of an earlier time.
        placeElement(element, fraction);
        if (element.kind == LumethOSCElementKind::rotation) {
            const std::int32_t axis = elements_->rotations.at(element.elementKey).hitTestRing(mouse, s);
            if (axis >= 0) {
                // The returned part names the whole gizmo, so the ring is remembered here for an
                // Option-click, which hides a single axis.
                hoveredRotationAxis_ = axis;
                pointCursorSet_ = true;
                setCursor(FxCursor::rotate);
                return elementPart(i);
            }
            continue;
        }
        const LumethOSCVisibility shown = visibility(*element.block, fraction);
        const QVOSCVisibilityHint hint = hintFor(shown);
        // Done before the visibility test below, so an element that has just become hidden also
        // loses its old hint.
        if (auto ring = elements_->rings.find(element.elementKey); ring != elements_->rings.end()) {
            ring->second.setVisibilityHint(hint);
        } else if (auto box = elements_->boxes.find(element.elementKey); box != elements_->boxes.end()) {
            box->second.setVisibilityHint(hint);
        }
        if (!shown.visible && !shown.reveal)
            continue;
        if (element.kind == LumethOSCElementKind::ring) {
            const QVRingOSC& ring = elements_->rings.at(element.elementKey);
            if (ring.hitTest(mouse, s)) {
                pointCursorSet_ = true;
                setCursor(QVOSCVisibilityHintCursor(ring.visibilityHint())
                              .value_or(LumethOSCCursorForName(element.block->cursorName)));
                return elementPart(i);
            }
        } else if (element.kind == LumethOSCElementKind::crop) {
            const QVBoxOSC& box = elements_->boxes.at(element.elementKey);
            const std::int32_t hit = box.hitTest(mouse, s);
            // Parts from 2 up are handles, with the handle index being the part less 2: a hit of 5
            // is handle 3. Part 1 is the body and is left for the second pass.
            if (hit >= 2) {
                boxHitPart_ = hit;
                pointCursorSet_ = true;
                setCursor(QVOSCVisibilityHintCursor(box.visibilityHint()).value_or(QVResizeCursorForBoxHandle(hit - 2)));
                return elementPart(i);
            }
        } else if (pointHit(element)) {
            pointCursor(element, shown);
            return elementPart(i);
        }
    }
    // Box bodies come last, so every handle inside a box wins over its body.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        if (element.kind != LumethOSCElementKind::crop || !element.block->bodyMove)
            continue;
        const LumethOSCVisibility shown = visibility(*element.block, fraction);
        if (!shown.visible && !shown.reveal)
            continue;
        const QVBoxOSC& box = elements_->boxes.at(element.elementKey);
        if (box.hitTest(mouse, s) == 1) {
            // The press code reads this to tell a move of the whole box from a pull on one handle.
            boxHitPart_ = 1;
            setCursor(QVOSCVisibilityHintCursor(box.visibilityHint()).value_or(FxCursor::move));
            pointCursorSet_ = true;
            return elementPart(i);
        }
    }
    return kLumethOSCNoPart;
}

}  // namespace vantrel
