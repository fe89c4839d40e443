// The playhead poller against a host in memory: the playhead as a fraction of the effect, and the
// inspector moved only when the playhead moved.
#include "VantrelKit/QVPlayheadPoller.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"

namespace vantrel {
namespace {

FxInMemoryHost::Timing timingOf(double startSeconds, double durationSeconds) {
    FxInMemoryHost::Timing timing;
    timing.effectStart = FxTime::fromSeconds(startSeconds);
    timing.effectDuration = FxTime::fromSeconds(durationSeconds);
    return timing;
}

TEST(QVPlayheadPoller, GivesThePlayheadAsAFractionOfTheEffect) {
    struct Case {
        double start, duration;
        std::optional<double> playhead;
        std::optional<double> fraction;
    };
    const std::vector<Case> cases = {
        {0, 4, 1.0, 0.25},          {10, 4, 13.0, 0.75},       {0, 4, -1.0, 0.0},  // before the effect: its start
        {0, 4, 9.0, 1.0},           {0, 4, std::nullopt, std::nullopt},               // no playhead shown
        {0, 0, 1.0, std::nullopt},  // no duration yet
    };
    for (const Case& c : cases) {
        FxInMemoryHost host;
        host.setTiming(timingOf(c.start, c.duration));
        if (c.playhead) host.setPlayheadTime(FxTime::fromSeconds(*c.playhead));
        EXPECT_EQ(QVPlayheadPoller::playheadFraction(&host), c.fraction) << c.start << " " << c.duration;
    }
    FxInMemoryHost withoutTiming;
    withoutTiming.setTiming(timingOf(0, 4));
    withoutTiming.setPlayheadTime(FxTime::fromSeconds(1));
    withoutTiming.setOffersTimingAPI(false);
    EXPECT_EQ(QVPlayheadPoller::playheadFraction(&withoutTiming), std::nullopt);
    EXPECT_EQ(QVPlayheadPoller::playheadFraction(nullptr), std::nullopt);
}

TEST(QVPlayheadPoller, MovesTheInspectorWhenThePlayheadMovesWhileRunning) {
    FxInMemoryHost host;
    host.setTiming(timingOf(0, 2));
    host.setPlayheadTime(FxTime::fromSeconds(1));
    auto poller = std::make_shared<QVPlayheadPoller>(&host);
    std::vector<double> moves;
    int view = 0;
    poller->setInspectorView(&view, [&](double fraction) { moves.push_back(fraction); });
    EXPECT_FALSE(poller->poll());  // not running yet
    poller->ensureRunning();
    EXPECT_TRUE(poller->poll());
    EXPECT_FALSE(poller->poll());  // the playhead stayed
    host.setPlayheadTime(FxTime::fromSeconds(0.5));
    EXPECT_TRUE(runMainQueueUntil([&] { return moves.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(moves, (std::vector<double>{0.5, 0.25}));

    // A new view is moved to where the playhead stands, even if it did not move.
    std::vector<double> newMoves;
    int newView = 0;
    poller->setInspectorView(&newView, [&](double fraction) { newMoves.push_back(fraction); });
    EXPECT_TRUE(poller->poll());
    EXPECT_EQ(newMoves, std::vector<double>{0.25});

    poller->invalidate();
    host.setPlayheadTime(FxTime::fromSeconds(2));
    EXPECT_FALSE(poller->poll());
    poller->ensureRunning();
    EXPECT_FALSE(poller->isRunning());
    EXPECT_EQ(poller->inspectorView(), nullptr);
    drainMainQueue();
    EXPECT_EQ(moves.size(), 2u);
    EXPECT_EQ(newMoves.size(), 1u);
}

}  // namespace
}  // namespace vantrel
