#pragma once

#include <cstdint>
#include <optional>
#include <set>

namespace vantrel {

// Selecting clips on the timeline by pressing and dragging: the first clip touched decides the
// state (the opposite of its own), and every clip the drag then crosses is set to that state, each
// once per drag, so moving back and forth over a clip does not flip it again. A press on empty
// space decides nothing until the drag enters a clip. The timeline reports each change; the owner
// writes the selection. Main thread.
class TimelineSelectionDrag {
public:
    struct Change {
        std::int64_t index = 0;
        bool selected = false;
        bool operator==(const Change&) const = default;
    };

    // A press on a clip (not a dimmed one, not on its controls): the clip flips.
    Change pressOnClip(std::int64_t index, const std::set<std::int64_t>& selected);
    // A press on empty space.
    void pressOnEmpty();
    // The pointer moved to this clip (or off every clip) while the button is down; the change to
    // report, if any.
    std::optional<Change> dragOver(std::optional<std::int64_t> index, const std::set<std::int64_t>& selected);
    void release();

    bool isDragging() const { return dragging_; }

private:
    bool dragging_ = false;
    std::optional<bool> target_;
    std::optional<std::int64_t> hovered_;
    std::set<std::int64_t> visited_;
};

}  // namespace vantrel
