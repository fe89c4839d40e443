/*
 * Replays mouse gestures on a selection drag and checks the selection changes it reports. A press
 * on a clip or on empty space opens the gesture, moves over clips or gaps follow, and a release
 * ends it. The first clip touched fixes the state that the rest of the gesture paints.
 */
#include "Vantrel_Quen_FCP/Timeline/TimelineSelectionDrag.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using Change = TimelineSelectionDrag::Change;
using Changes = std::vector<Change>;

namespace {

// Presses on `first` (or empty space), drags over `path` and releases; the reported changes.
Changes gesture(std::optional<std::int64_t> first, const std::vector<std::optional<std::int64_t>>& path,
                const std::set<std::int64_t>& selected) {
    // The same `selected` is passed throughout, so the reported changes are not fed back into it.
    // Clips after the first take the painted state whatever they had: {2, true} is reported
    // although 2 is already selected.
    TimelineSelectionDrag drag;
    Changes changes;
    if (first) {
        changes.push_back(drag.pressOnClip(*first, selected));
    } else {
        drag.pressOnEmpty();
    }
    for (const auto& index : path) {
        // No value means nothing to set: a gap, or a clip this gesture has already painted.
        if (const auto change = drag.dragOver(index, selected)) {
            changes.push_back(*change);
        }
    }
    drag.release();
    return changes;
}

}  // namespace

TEST(TimelineSelectionDrag, OneDragPaintsOneStateOnEveryClipItCrosses) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> first;
        std::vector<std::optional<std::int64_t>> path;
        std::set<std::int64_t> selected;
        Changes changes;
    };
    const Case cases[] = {
        {"a click toggles", 2, {}, {2}, {{2, false}}},
        {"press on a selected clip deselects across", 0, {1, 2, 3}, {0}, {{0, false}, {1, false}, {2, false}, {3, false}}},
        {"press on empty space: the first clip entered decides", std::nullopt, {std::nullopt, 1, 2}, {2},
         {{1, true}, {2, true}}},
        {"back and forth sets a clip once", 0, {1, 0, 1, std::nullopt, 1}, {}, {{0, true}, {1, true}}},
        {"staying on a clip reports nothing", 0, {0, 0}, {}, {{0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gesture(c.first, c.path, c.selected), c.changes);
    }
}

TEST(TimelineSelectionDrag, NothingHappensWithoutAPress) {
    TimelineSelectionDrag drag;
    EXPECT_EQ(drag.dragOver(1, {}), std::nullopt);
    // A full press and release first, so the last check shows that no painted state outlives the
    // gesture.
    drag.pressOnClip(0, {});
    drag.release();
    EXPECT_FALSE(drag.isDragging());
    EXPECT_EQ(drag.dragOver(1, {}), std::nullopt);
}
