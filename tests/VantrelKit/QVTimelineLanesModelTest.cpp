/*
 * Drives the lane editor's model without a view: layout and hit tests turn points into lane and
 * keypose indices, and those indices feed the drags, edits and easing changes. The model owns its
 * copy of the timeline, so tests read results back from it and count callbacks to see what was
 * reported. An accepted edit reports one mutation and a refused one none. Keyposes are addressed
 * by lane index in the timeline, not by visible row, and setting a new timeline can invalidate the
 * selection.
 */
#include "VantrelKit/QVTimelineLanesModel.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Gives the keypose a default interval, so it blends towards the next one. The last keypose of a
// lane is made without one.
QVKeyPose blended(double time, std::vector<double> values) {
    QVKeyPose keypose = QVKeyPose::keyposeAtTime(time, std::move(values));
    keypose.outgoing = QVInterval{};
    return keypose;
}

// Rows: "Opacity" (0 -> 100 over the clip), "Size" (one keypose); "Code" and "Off" are not shown.
QVTimeline sample() {
    QVTimeline timeline;
    QVLane opacity = QVLane::laneWithKey("Opacity", "Opacity");
    opacity.keyposes = {blended(0, {0}), QVKeyPose::keyposeAtTime(1, {100})};
    QVLane code = QVLane::laneWithKey("Code", "Code");
    code.valueType = kQVValueTypeCode;
    QVLane off = QVLane::laneWithKey("Off", "Off");
    off.enabled = false;
    QVLane size = QVLane::laneWithKey("Size", "Size");
    size.keyposes = {QVKeyPose::keyposeAtTime(0.5, {3})};
    timeline.lanes = {opacity, code, off, size};
    return timeline;
}

// Callbacks are attached after the timeline is set, so setup is not counted. They capture this, so
// a fixture must stay where it was built. The drags counter is 1 during a drag and back to 0 when
// begin and end are paired.
struct Fixture {
    Fixture() {
        model.setWidth(112 + 8 + 200 + 8);  // a track 200 points long, from x = 120
        model.setTimeline(sample());
        model.onTimelineMutated = [this](const QVTimeline&) { ++mutations; };
        model.onDragBegin = [this] { ++drags; };
        model.onDragEnd = [this] { --drags; };
    }
    // Takes an index into the timeline, hidden lanes included: "Size" is lane 3 although it is the
    // second row.
    const QVLane& lane(std::size_t index) const { return model.timeline().lanes[index]; }
    QVTimelineLanesModel model;
    int mutations = 0, drags = 0;
};

TEST(QVTimelineLanesModel, LaysOutShownLanesAndHitsWhatIsUnderThePoint) {
    Fixture f;
    EXPECT_EQ(f.model.rowLanes(), (std::vector<std::size_t>{0, 3}));
    // The track starts at 120 and is 200 long, so the middle is 120 + 0.5 * 200 = 220.
    EXPECT_DOUBLE_EQ(f.model.xForFraction(0.5), 220);
    using Kind = QVTimelineLanesModel::Hit::Kind;
    struct Case {
        double x, y;
        Kind kind;
        std::size_t lane, keypose;
    };
    // Opacity's keyposes are drawn at x = 120 and 320, and 123 and 316 still hit them, so a few
    // points of slack are allowed. On "Size", x = 150 is bare track, because its single keypose at
    // 220 starts no interval. A y of 60 is below both rows, and 400 is past the width of 328.
    const Case cases[] = {
        {20, 12, Kind::label, 0, 0},       {123, 12, Kind::keypose, 0, 0}, {316, 12, Kind::keypose, 0, 1},
        {200, 12, Kind::interval, 0, 0},   {150, 36, Kind::track, 3, 0},  {222, 36, Kind::keypose, 3, 0},
        {200, 60, Kind::none, 0, 0},       {-1, 12, Kind::none, 0, 0},    {400, 12, Kind::none, 0, 0},
    };
    for (const auto& c : cases) {
        const auto hit = f.model.hitTest(c.x, c.y);
        EXPECT_EQ(hit.kind, c.kind) << c.x << "," << c.y;
        // The lane means something only when something was hit, and the keypose index only for
        // keyposes and intervals.
        if (c.kind != Kind::none && hit.kind == c.kind) {
            EXPECT_EQ(hit.lane, c.lane) << c.x << "," << c.y;
            if (c.kind == Kind::keypose || c.kind == Kind::interval) {
                EXPECT_EQ(hit.keypose, c.keypose);
            }
        }
    }
}

TEST(QVTimelineLanesModel, DragsAKeyposeWithinItsNeighbours) {
    Fixture f;
    const auto hit = f.model.hitTest(316, 12);
    ASSERT_TRUE(f.model.beginKeyposeDrag(hit));
    EXPECT_EQ(f.drags, 1);
    EXPECT_EQ(f.model.selection(), (QVTimelineLanesModel::KeyposeRef{0, 1}));
    // (170 - 120) / 200 = 0.25. The keypose goes to the pointer itself; the 4 points by which the
    // grab missed its centre are not carried along.
    f.model.dragKeyposeTo(170);  // fraction 0.25
    EXPECT_DOUBLE_EQ(f.lane(0).keyposes[1].time, 0.25);
    f.model.dragKeyposeTo(0);  // stops just after the first keypose
    EXPECT_DOUBLE_EQ(f.lane(0).keyposes[1].time, QVTimelineLanesModel::kMinimumKeyposeGap);
    f.model.endKeyposeDrag();
    EXPECT_EQ(f.drags, 0);
    // Each of the two moves reports a change; beginning and ending the drag do not.
    EXPECT_EQ(f.mutations, 2);
    EXPECT_FALSE(f.model.beginKeyposeDrag(f.model.hitTest(200, 36)));  // not a keypose
}

TEST(QVTimelineLanesModel, AddsKeyposesThatContinueTheIntervalTheySplitAndDeletesThem) {
    Fixture f;
    const auto added = f.model.addKeypose(0, 0.5);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, (QVTimelineLanesModel::KeyposeRef{0, 1}));
    ASSERT_EQ(f.lane(0).keyposes.size(), 3u);
    // The new keypose samples the curve, so its value lies between its neighbours; the exact
    // number depends on the default easing.
    EXPECT_GT(f.lane(0).keyposes[1].values[0], 0);
    EXPECT_LT(f.lane(0).keyposes[1].values[0], 100);
    EXPECT_EQ(f.lane(0).keyposes[1].outgoing, f.lane(0).keyposes[0].outgoing);
    // Only 0.0004 separates this from the keypose at 0.5. The next call names a lane that does not
    // exist; both return nothing and change nothing.
    EXPECT_FALSE(f.model.addKeypose(0, 0.5004));  // too close to an existing one
    EXPECT_FALSE(f.model.addKeypose(9, 0.5));

    // Appended after the last keypose: the old last one gets an interval, the new one none.
    ASSERT_TRUE(f.model.addKeypose(3, 0.9));
    EXPECT_TRUE(f.lane(3).keyposes[0].outgoing.has_value());
    EXPECT_FALSE(f.lane(3).keyposes[1].outgoing.has_value());
    // Deleting the last keypose undoes the append: the one before it becomes last again and has to
    // lose its interval.
    ASSERT_TRUE(f.model.deleteKeypose({3, 1}));
    EXPECT_FALSE(f.lane(3).keyposes[0].outgoing.has_value());
    EXPECT_FALSE(f.model.selection());
    // Two additions and one deletion; the refused additions are not counted.
    EXPECT_EQ(f.mutations, 3);
}

TEST(QVTimelineLanesModel, EditsValuesAndIntervalsButNotOnLockedLanesOrPastTheLastKeypose) {
    Fixture f;
    EXPECT_TRUE(f.model.setKeyposeValues({0, 1}, {50}));
    EXPECT_EQ(f.lane(0).keyposes[1].values, std::vector<double>{50});
    EXPECT_FALSE(f.model.setKeyposeValues({0, 1}, {NAN}));
    QVInterval hold;
    hold.endpointsLinked = true;
    EXPECT_TRUE(f.model.setInterval({0, 0}, hold));
    EXPECT_TRUE(f.lane(0).keyposes[0].outgoing->endpointsLinked);
    // Nothing follows the last keypose, so it has no interval to read or set.
    EXPECT_FALSE(f.model.interval({0, 1}));
    EXPECT_FALSE(f.model.setInterval({0, 1}, hold));

    QVTimeline locked = sample();
    locked.lanes[0].locked = true;
    // Lane 0 is now locked, so every kind of edit tried on it is refused, even a drag from a point
    // that does hit a keypose.
    f.model.setTimeline(locked);
    EXPECT_FALSE(f.model.setKeyposeValues({0, 0}, {1}));
    EXPECT_FALSE(f.model.addKeypose(0, 0.3));
    EXPECT_FALSE(f.model.deleteKeypose({0, 0}));
    EXPECT_FALSE(f.model.beginKeyposeDrag(f.model.hitTest(123, 12)));
}

// The hold flag links the interval's endpoints, which makes it a hold and not a transition,
// whatever its curve.
QVKeyPose moving(double time, std::vector<double> values, int curve, bool hold = false) {
    QVKeyPose keypose = blended(time, std::move(values));
    keypose.outgoing->curve = curve;
    keypose.outgoing->endpointsLinked = hold;
    return keypose;
}

TEST(QVTimelineLanesModel, EasesTheFirstAndLastTransitionOfEveryUnlockedRowInOneStep) {
    // "Move" holds, then moves linearly, then bounces; "Fade" moves once, easing in; "Steps" only
    // steps; "Choice" cannot interpolate; "Locked" moves linearly but cannot be edited.
    QVTimeline timeline;
    QVLane move = QVLane::laneWithKey("Move", "Move");
    // The leading hold has curve 3 so that a change to it would show: the easing functions must
    // pass over it and treat the interval at 0.3 as the first transition.
    move.keyposes = {moving(0, {0}, 3, true), moving(0.3, {0}, 0), moving(0.6, {5}, 5), QVKeyPose::keyposeAtTime(1, {9})};
    QVLane fade = QVLane::laneWithKey("Fade", "Fade");
    fade.keyposes = {moving(0, {0}, 1), QVKeyPose::keyposeAtTime(1, {1})};
    QVLane steps = QVLane::laneWithKey("Steps", "Steps");
    steps.keyposes = {QVKeyPose::keyposeAtTime(0, {0}), QVKeyPose::keyposeAtTime(1, {1})};
    QVLane choice = QVLane::laneWithKey("Choice", "Choice");
    choice.choiceLabels = {"A", "B"};
    choice.keyposes = {moving(0, {0}, 0), QVKeyPose::keyposeAtTime(1, {1})};
    QVLane locked = QVLane::laneWithKey("Locked", "Locked");
    locked.locked = true;
    locked.keyposes = {moving(0, {0}, 0), QVKeyPose::keyposeAtTime(1, {1})};
    timeline.lanes = {move, fade, steps, choice, locked};
    Fixture f;
    f.model.setTimeline(timeline);
    // "Steps" is left out because its keyposes have no interval to dereference.
    const auto curves = [&] {
        return std::vector<int>{f.lane(0).keyposes[0].outgoing->curve, f.lane(0).keyposes[1].outgoing->curve,
                                f.lane(0).keyposes[2].outgoing->curve, f.lane(1).keyposes[0].outgoing->curve,
                                f.lane(3).keyposes[0].outgoing->curve, f.lane(4).keyposes[0].outgoing->curve};
    };
    using M = QVTimelineLanesModel;
    // A phase counts as on only when all the editable moving rows have it. "Fade" eases in
    // already, but "Move" does not, so the answer is false.
    EXPECT_EQ(f.model.easingPhase(M::kEasingPhaseIn), false);  // "Move" starts linearly
    EXPECT_EQ(f.model.easingPhase(M::kEasingPhaseOut), false);
    EXPECT_TRUE(f.model.easingPhaseEditable(M::kEasingPhaseIn));

    struct Step {
        int phase;
        bool on;
        std::vector<int> curves;  // Move's hold, first and last transition; Fade; Choice; Locked
    };
    // The steps build on each other, so their order matters. In the table curve 0 is linear, 1
    // eases in, 2 eases out and 3 does both. In acts on a row's first transition and Out on its
    // last; Fade has just one, so it goes 1, 3, 2, 0 as the phases are switched.
    const Step toggles[] = {
        {M::kEasingPhaseIn, true, {3, 1, 5, 1, 0, 0}},    // Fade eases in already
        {M::kEasingPhaseOut, true, {3, 1, 2, 3, 0, 0}},   // the bounce becomes an ease out
        {M::kEasingPhaseIn, false, {3, 0, 2, 2, 0, 0}},   // each keeps its Out
        {M::kEasingPhaseOut, false, {3, 0, 0, 0, 0, 0}},
    };
    int mutations = 0;
    for (const Step& step : toggles) {
        SCOPED_TRACE(::testing::Message() << "phase " << step.phase << " on " << step.on);
        EXPECT_TRUE(f.model.setEasingPhase(step.phase, step.on));
        // A toggle may change several lanes but reports a single mutation.
        EXPECT_EQ(f.mutations, ++mutations);
        EXPECT_EQ(curves(), step.curves);
        EXPECT_EQ(f.model.easingPhase(step.phase), step.on);
        // Again: nothing changes, nothing is reported.
        EXPECT_FALSE(f.model.setEasingPhase(step.phase, step.on));
        EXPECT_EQ(f.mutations, mutations);
    }

    // With every moving row locked the phase shows their easing but cannot change it.
    timeline.lanes = {locked, steps};
    // With no editable moving row left, the locked one decides what is shown.
    f.model.setTimeline(timeline);
    EXPECT_EQ(f.model.easingPhase(M::kEasingPhaseIn), false);
    EXPECT_FALSE(f.model.easingPhaseEditable(M::kEasingPhaseIn));
    EXPECT_FALSE(f.model.setEasingPhase(M::kEasingPhaseIn, true));
    // Without a transition there is no phase; a lane just opted in holds still, linearly.
    timeline.lanes = {steps, QVLane::laneWithKey("Width", "Width")};
    timeline.lanes[1].enabled = false;
    timeline.lanes[1].keyposes = {QVKeyPose::keyposeAtTime(0, {4})};
    f.model.setTimeline(timeline);
    // "Steps" has no intervals and the disabled "Width" does not count, so there is no answer at
    // all, which differs from false. An unknown phase number gives the same.
    EXPECT_EQ(f.model.easingPhase(M::kEasingPhaseIn), std::nullopt);
    EXPECT_EQ(f.model.easingPhase(7), std::nullopt);
    // Opting in enables "Width" and gives it something to ease, so both phases change from no
    // value to false.
    ASSERT_TRUE(f.model.optInLane(1));
    EXPECT_EQ(f.model.easingPhase(M::kEasingPhaseIn), false);
    EXPECT_EQ(f.model.easingPhase(M::kEasingPhaseOut), false);
}

TEST(QVTimelineLanesModel, GivesAValueRangeForTheGraph) {
    Fixture f;
    const auto [low, high] = f.model.valueRange(0);
    EXPECT_DOUBLE_EQ(low, 0);
    EXPECT_DOUBLE_EQ(high, 100);
    // A flat lane would give a range of zero height, so it is widened by half a unit each way: 3
    // becomes 2.5 to 3.5. A lane without keyposes gets 0 to 1.
    EXPECT_EQ(f.model.valueRange(3), (std::pair<double, double>{2.5, 3.5}));  // flat: a span round it
    EXPECT_EQ(f.model.valueRange(1), (std::pair<double, double>{0, 1}));      // no keyposes
}

TEST(QVTimelineLanesModel, DropsASelectionTheNewTimelineNoLongerHas) {
    Fixture f;
    int changes = 0;
    f.model.onSelectionChanged = [&](auto) { ++changes; };
    f.model.selectKeypose(QVTimelineLanesModel::KeyposeRef{0, 1});
    QVTimeline shorter = sample();
    shorter.lanes[0].keyposes.pop_back();
    f.model.setTimeline(shorter);
    EXPECT_FALSE(f.model.selection());
    // One change comes from selecting the keypose and one from the new timeline, which no longer
    // has a second keypose in lane 0.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace vantrel
