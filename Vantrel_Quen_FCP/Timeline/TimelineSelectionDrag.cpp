/*
 * Turns a press and the pointer moves after it into at most one change per clip. Either press
 * starts from fresh state, dragOver builds on it and release clears it. The selection is only read
 * here, to fix the drag's target state.
 */
#include "Vantrel_Quen_FCP/Timeline/TimelineSelectionDrag.hpp"

namespace vantrel {

TimelineSelectionDrag::Change TimelineSelectionDrag::pressOnClip(std::int64_t index,
                                                                 const std::set<std::int64_t>& selected) {
    dragging_ = true;
    hovered_ = index;
    target_ = !selected.contains(index);
    visited_ = {index};
    return {index, *target_};
}

void TimelineSelectionDrag::pressOnEmpty() {
    dragging_ = true;
    hovered_.reset();
    target_.reset();
    visited_.clear();
}

std::optional<TimelineSelectionDrag::Change> TimelineSelectionDrag::dragOver(std::optional<std::int64_t> index,
                                                                           const std::set<std::int64_t>& selected) {
    if (!dragging_) {
        return std::nullopt;
    }
    if (!index) {
        hovered_.reset();
        return std::nullopt;
    }
    // Further moves within the clip already under the pointer end here.
    if (index == hovered_) {
        return std::nullopt;
    }
    hovered_ = index;
    if (visited_.contains(*index)) {
        return std::nullopt;
    }
    if (!target_) {
        // After a press on empty space, the first clip entered fixes the target: entering a
        // selected clip makes the whole drag deselect.
        target_ = !selected.contains(*index);
    }
    visited_.insert(*index);
    return Change{*index, *target_};
}

void TimelineSelectionDrag::release() {
    dragging_ = false;
    hovered_.reset();
    target_.reset();
    visited_.clear();
}

}  // namespace vantrel
