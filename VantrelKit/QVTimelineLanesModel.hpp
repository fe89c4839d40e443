#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The inspector's lanes: one row per shown lane (enabled, not a code lane) with its keyposes on a
// track across the clip, the intervals between them and the playhead. The model lays the rows out
// (top-down, in the lanes view's own points), hit-tests them and edits the timeline; the lanes
// view draws it and forwards the mouse. Every edit reports the new timeline through
// onTimelineMutated; a keypose drag is bracketed by onDragBegin and onDragEnd. Main thread.
class QVTimelineLanesModel {
public:
    static constexpr double kLabelWidth = 112;
    static constexpr double kRowHeight = 24;
    static constexpr double kTrackInset = 8;  // the track's ends stay clear of the row's edges
    static constexpr double kKeyposeHitRadius = 6;
    // Keyposes never share a time: a moved one stops this far from its neighbours.
    static constexpr double kMinimumKeyposeGap = 0.001;

    struct KeyposeRef {
        std::size_t lane = 0;  // index into the timeline's lanes
        std::size_t keypose = 0;
        bool operator==(const KeyposeRef&) const = default;
    };
    struct Hit {
        enum class Kind { none, label, track, keypose, interval };
        Kind kind = Kind::none;
        std::size_t lane = 0;
        std::size_t keypose = 0;  // the keypose, or the interval's first keypose
        double fraction = 0;      // the clip fraction under the point (track, keypose, interval)
    };

    void setTimeline(QVTimeline timeline);
    const QVTimeline& timeline() const { return timeline_; }
    // Which enabled, non-code lanes are shown as rows; every one while none is set. The hidden
    // lanes stay in the timeline, so edits keep them.
    void setRowFilter(std::function<bool(const QVLane&)> filter);
    void setWidth(double width) { width_ = width; }
    double width() const { return width_; }
    void setPlayheadFraction(double fraction);
    double playheadFraction() const { return playheadFraction_; }

    // Indices of the lanes shown as rows, in order.
    const std::vector<std::size_t>& rowLanes() const { return rowLanes_; }
    // Room above the first row, for an accessory the lanes view shows there.
    void setTopInset(double inset) { topInset_ = inset; }
    double topInset() const { return topInset_; }
    double height() const { return topInset_ + static_cast<double>(rowLanes_.size()) * kRowHeight; }
    double rowTop(std::size_t row) const { return topInset_ + static_cast<double>(row) * kRowHeight; }
    double trackLeft() const { return kLabelWidth + kTrackInset; }
    double trackRight() const;
    double xForFraction(double fraction) const;
    // Clamped to the clip.
    double fractionForX(double x) const;
    Hit hitTest(double x, double y) const;

    std::optional<KeyposeRef> selection() const { return selection_; }
    void selectKeypose(std::optional<KeyposeRef> keypose);

    // Dragging a keypose along its track: the keypose keeps its place among its neighbours.
    bool beginKeyposeDrag(const Hit& hit);
    bool dragKeyposeTo(double x);
    void endKeyposeDrag();
    bool isDragging() const { return dragging_; }

    // A keypose holding the lane's values at the fraction; it continues the interval it splits.
    // Returns the new keypose, selected.
    std::optional<KeyposeRef> addKeypose(std::size_t lane, double fraction);
    bool deleteKeypose(const KeyposeRef& keypose);
    bool setKeyposeValues(const KeyposeRef& keypose, std::vector<double> values);
    // The interval leaving a keypose that has a next one; the last keypose has none to edit.
    std::optional<QVInterval> interval(const KeyposeRef& keypose) const;
    bool setInterval(const KeyposeRef& keypose, const QVInterval& interval);

    // Easing at the two ends of the animation. Phase 0 (In) is the first transition of every
    // animated row (an interval that moves to the next keypose: not a hold, not a step, on a lane
    // that interpolates), phase 1 (Out) the last. A phase is on while every such transition eases
    // on its side (In at its start, Out at its end); none while no row has a transition. Locked
    // rows count only while every row with a transition is locked.
    static constexpr int kEasingPhaseIn = 0;
    static constexpr int kEasingPhaseOut = 1;
    std::optional<bool> easingPhase(int phase) const;
    // Whether an unlocked row has a transition the phase would change.
    bool easingPhaseEditable(int phase) const;
    // Eases (or stops easing) that side of the phase's transition on every unlocked row, keeping
    // the other side's easing, as one mutation. False when nothing changed.
    bool setEasingPhase(int phase, bool on);

    // A lane that is not animated holds one value: it goes into its keypose (the one nearest the
    // start; a lane without keyposes gets one at the start). False for an enabled, locked or
    // unknown lane, or values that are not finite.
    bool setConstantValues(std::size_t lane, std::vector<double> values);
    // Animates a lane that held one value: it becomes a row, its value held from the start to the
    // end of the clip by a second keypose at the end when it had only one (a linear interval, so
    // easing is left to the user). False for an enabled,
    // locked, unknown or not animatable lane.
    bool optInLane(std::size_t lane);

    // The lowest and highest value any component of the lane takes over the clip (sampled, and at
    // its keyposes); a flat lane gets a span of 1 round its value, a lane without keyposes (0, 1).
    std::pair<double, double> valueRange(std::size_t lane) const;

    std::function<void(const QVTimeline&)> onTimelineMutated;
    // After every edit, just before onTimelineMutated: the view showing the model follows it.
    std::function<void()> onEdited;
    std::function<void()> onDragBegin;
    std::function<void()> onDragEnd;
    std::function<void(std::optional<KeyposeRef>)> onSelectionChanged;

private:
    bool validKeypose(const KeyposeRef& keypose) const;
    // The keypose whose interval is the phase's transition on a row's lane, if it has one.
    std::optional<std::size_t> easingPhaseKeypose(const QVLane& lane, int phase) const;
    void mutated();

    QVTimeline timeline_;
    std::vector<std::size_t> rowLanes_;
    std::function<bool(const QVLane&)> rowFilter_;
    double width_ = 400;
    double topInset_ = 0;
    double playheadFraction_ = 0;
    std::optional<KeyposeRef> selection_;
    bool dragging_ = false;
};

}  // namespace vantrel
