/*
 * Takes the guided timing tours through their steps without any user interface. A run is made for
 * one kind of tour, seeds a practice timeline from the user's own, and is then shown a context
 * again and again; it moves on when the current step's condition is met. The tests play the user
 * by editing the seeded timeline or the edit fraction between calls to evaluate. Cancelling,
 * handing back the user's timeline and the list of help guides that start the tours are covered as
 * well.
 */
#include "VantrelKit/QVTimingGuide.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Holds nothing but an opacity lane, so lanes for the tour's own parameters can come only from the
// seeding.
QVTimeline userTimeline() {
    QVTimeline timeline;
    QVLane opacity = QVLane::laneWithKey("Opacity", "Opacity");
    opacity.keyposes = {QVKeyPose::keyposeAtTime(0, {80})};
    timeline.lanes = {opacity};
    return timeline;
}

QVTimingGuideConfig config() {
    QVTimingGuideConfig config;
    config.primaryLabel = "uCenter";
    config.primaryDisplayLabel = "Center";
    config.secondaryLabel = "uScale";
    config.secondarySeedValues = {4.0};
    return config;
}

// Needs a seeded timeline, because the user's own has no uCenter lane to write to.
void setPrimary(QVTimeline& timeline, std::vector<QVKeyPose> keyposes) {
    timeline.laneWithKey("uCenter")->keyposes = std::move(keyposes);
}

TEST(QVTimingGuideRun, SeedsTheTimelineAndKeepsTheUsersForTheEnd) {
    QVTimingGuideRun run(QVTimingGuideKind::basicTiming, config());
    const QVTimeline seeded = run.seedTimeline(userTimeline());
    // The user's opacity lane plus the primary and the secondary lane that the seeding adds.
    ASSERT_EQ(seeded.lanes.size(), 3u);
    EXPECT_EQ(seeded.laneWithKey("Opacity")->keyposes[0].values, std::vector<double>{80});
    EXPECT_EQ(seeded.laneWithKey("uCenter")->keyposes.size(), 1u);
    EXPECT_EQ(seeded.laneWithKey("uCenter")->keyposes[0].values, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(seeded.laneWithKey("uScale")->keyposes[0].values, std::vector<double>{4.0});
    // Comparing the JSON covers the whole timeline at once and shows that seeding left the user's
    // copy as it was.
    EXPECT_EQ(QVTimeline::jsonFromTimeline(run.restoredTimeline()), QVTimeline::jsonFromTimeline(userTimeline()));
    EXPECT_EQ(run.steps()[0].title, "Move Center");

    QVTimingGuideRun advanced(QVTimingGuideKind::advancedTiming, config());
    const QVTimeline advancedSeed = advanced.seedTimeline(userTimeline());
    const auto& keyposes = advancedSeed.laneWithKey("uCenter")->keyposes;
    ASSERT_EQ(keyposes.size(), 2u);
    // The advanced tour starts with a finished move between two keyposes, where the basic one
    // starts with a single keypose.
    EXPECT_TRUE(keyposes[0].outgoing.has_value());
    EXPECT_EQ(keyposes[1].values, (std::vector<double>{0.3, 0.62}));
}

TEST(QVTimingGuideRun, FollowsTheBasicTourStepByStep) {
    QVTimingGuideRun run(QVTimingGuideKind::basicTiming, config());
    QVTimeline timeline = run.seedTimeline(userTimeline());
    // The context points at the timeline, so later edits to it are seen by evaluate without
    // building a new context.
    QVTimingGuideContext context{&timeline, 0, 0};
    EXPECT_FALSE(run.evaluate(context));
    EXPECT_EQ(run.currentStepIndex(), 0u);

    setPrimary(timeline, {QVKeyPose::keyposeAtTime(0, {0.72, 0.36})});  // within 0.04 of (0.7, 0.35)
    EXPECT_TRUE(run.evaluate(context));
    EXPECT_EQ(run.currentStepIndex(), 1u);
    // The second step asks for a move in time, not for a value: going to the end of the clip is
    // enough.
    context.editFraction = 1.0;
    run.evaluate(context);
    EXPECT_EQ(run.currentStepIndex(), 2u);
    setPrimary(timeline, {QVKeyPose::keyposeAtTime(0, {0.7, 0.35}), QVKeyPose::keyposeAtTime(1, {0.35, 0.62})});
    run.evaluate(context);  // 0.05 away from (0.3, 0.62): not yet
    EXPECT_EQ(run.currentStepIndex(), 2u);
    // Now only 0.01 away in x and exact in y, so the end position counts as reached.
    setPrimary(timeline, {QVKeyPose::keyposeAtTime(0, {0.7, 0.35}), QVKeyPose::keyposeAtTime(1, {0.31, 0.62})});
    run.evaluate(context);
    EXPECT_EQ(run.currentStepIndex(), 3u);
    EXPECT_FALSE(run.completed());
    // The last step waits for the edit position to leave the end; at 1.0 the tour was still
    // unfinished.
    context.editFraction = 0.2;
    run.evaluate(context);
    EXPECT_TRUE(run.finished());
    EXPECT_TRUE(run.completed());
}

TEST(QVTimingGuideRun, WaitsForTheUserOnStepsItCannotCheckAndCanBeCancelled) {
    QVTimingGuideRun run(QVTimingGuideKind::miniViewer, config());
    QVTimeline timeline = run.seedTimeline(userTimeline());
    setPrimary(timeline, {QVKeyPose::keyposeAtTime(0, {0.7, 0.35})});
    run.evaluate({&timeline, 0, 0});
    ASSERT_EQ(run.currentStepIndex(), 1u);
    EXPECT_FALSE(run.steps()[1].isDone);
    // A second look changes nothing, since a step without a check is left only through advance().
    // As it is the last step here, advancing completes the tour.
    run.evaluate({&timeline, 0, 0});
    EXPECT_EQ(run.currentStepIndex(), 1u);
    run.advance();
    EXPECT_TRUE(run.completed());

    QVTimingGuideRun cancelled(QVTimingGuideKind::advancedTiming, config());
    cancelled.cancel();
    EXPECT_TRUE(cancelled.finished());
    // A cancelled run is finished but not completed, so callers can tell the two endings apart.
    EXPECT_FALSE(cancelled.completed());
}

TEST(QVTimingGuideRun, DrivesTheViewerTourThroughThePluginsStrategy) {
    FxOSCPoint current{0.5, 0.5};
    auto cfg = config();
    cfg.oscGuideStrategy = [&] {
        auto strategy = std::make_shared<QVOSCGuideStrategy>();
        // Reads the variable by reference, so assigning to current below acts as the user dragging
        // the control. The variable is declared before the run and so outlives it.
        strategy->currentValue = [&] { return current; };
        strategy->valueOnTarget = [](FxOSCPoint p) { return p.x > 0.9; };
        return strategy;
    };
    QVTimingGuideRun run(QVTimingGuideKind::onScreenControl, cfg);
    ASSERT_NE(run.strategy(), nullptr);
    QVTimeline timeline = run.seedTimeline(userTimeline());
    run.evaluate({&timeline, 0, 0});
    EXPECT_EQ(run.currentStepIndex(), 0u);
    // An x of 0.95 passes the strategy's own test of more than 0.9, whatever y is.
    current = {0.95, 0.1};
    run.evaluate({&timeline, 0, 0});
    EXPECT_EQ(run.currentStepIndex(), 1u);

    // Without a strategy the centre of the unit square is returned for any screen point.
    EXPECT_EQ(QVGuideValueForScreenPoint(nullptr, 10, 10), (FxOSCPoint{0.5, 0.5}));
}

TEST(QVTimingGuide, OffersTheStandardToursAsHelpGuides) {
    struct Inspector {
        std::vector<QVTimingGuideKind> started;
    } inspector;
    // Both flags are captured by reference and read when a guide is asked, so changing them later
    // affects guides that already exist.
    bool haveInspector = false, viewerKnown = false;
    const auto guides = QVStandardTimingHelpGuides<Inspector>(
        [&]() -> Inspector* { return haveInspector ? &inspector : nullptr; }, [&] { return viewerKnown; },
        [](Inspector& i, QVTimingGuideKind kind) { i.started.push_back(kind); });
    ASSERT_EQ(guides.size(), 4u);
    EXPECT_EQ(guides[0].identifier(), "qv.timing.basic");
    EXPECT_FALSE(guides[3].isEnabled());
    EXPECT_EQ(guides[3].subtitleToShow(), kQVGuidesDisabledSubtitle);
    viewerKnown = true;
    EXPECT_TRUE(guides[3].start());  // no inspector: starts nothing
    EXPECT_TRUE(inspector.started.empty());
    haveInspector = true;
    guides[3].start();
    guides[1].start();
    // The list keeps the order of the calls and shows which tour stands at indices 3 and 1.
    EXPECT_EQ(inspector.started,
              (std::vector<QVTimingGuideKind>{QVTimingGuideKind::onScreenControl, QVTimingGuideKind::advancedTiming}));
}

}  // namespace
}  // namespace vantrel
