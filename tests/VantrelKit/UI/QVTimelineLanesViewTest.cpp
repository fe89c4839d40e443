#include "VantrelKit/UI/QVTimelineLanesView.hpp"

#include <gtest/gtest.h>

#include <QApplication>

#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVKeyposeEditor.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

QVLane keyedLane(std::string key, std::string layer, double time) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.layerKey = std::move(layer);
    lane.keyposes = {QVKeyPose::keyposeAtTime(time, {1.0})};
    return lane;
}

std::vector<std::string> rows(QVTimelineLanesView& view) {
    std::vector<std::string> keys;
    for (std::size_t lane : view.model().rowLanes()) keys.push_back(view.model().timeline().lanes[lane].key);
    return keys;
}

TEST(QVTimelineLanesView, RowsPassBothFiltersAndLeaveRoomForTheAccessory) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    QVTimeline timeline;
    timeline.lanes = {keyedLane("a1", "A", 0), keyedLane("a2", "A", 0), keyedLane("b1", "B", 0)};
    view.setTimeline(timeline);
    view.setRowFilter([](const QVLane& lane) { return lane.key != "a2"; });
    view.setConstantsLaneFilter([](const QVLane& lane) { return lane.layerKey == "A"; });
    EXPECT_EQ(rows(view), std::vector<std::string>{"a1"});
    view.setConstantsLaneFilter(nullptr);
    EXPECT_EQ(rows(view), (std::vector<std::string>{"a1", "b1"}));

    int built = 0;
    view.setStaticValuesAccessoryHeight(40);
    view.setStaticValuesAccessoryProvider([&]() -> QWidget* {
        ++built;
        return new QWidget;
    });
    ASSERT_NE(view.staticValuesAccessory(), nullptr);
    EXPECT_EQ(view.staticValuesAccessory()->parentWidget(), &view);
    EXPECT_EQ(view.staticValuesAccessory()->geometry(), QRect(0, 0, 360, 40));
    EXPECT_DOUBLE_EQ(view.model().rowTop(0), 40);
    // A click on the first row lands on it below the accessory.
    EXPECT_EQ(view.model().hitTest(200, 52).lane, 0u);
    EXPECT_EQ(view.model().hitTest(200, 20).kind, QVTimelineLanesModel::Hit::Kind::none);
    view.reloadStaticValuesAccessory();
    EXPECT_EQ(built, 2);
}

TEST(QVTimelineLanesView, AnOpenPopoverCoversTheLayersKeyedAtItsTime) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    QVTimeline timeline;
    timeline.lanes = {keyedLane("a", "A", 0.4), keyedLane("b", "B", 0.4), keyedLane("c", "C", 0.1)};
    view.setTimeline(timeline);
    view.show();
    std::vector<std::string> activated;
    view.onKeyposeLayerActivated = [&](const std::string& layer) { activated.push_back(layer); };
    EXPECT_TRUE(view.openKeyposePopoverLayerKeys().empty());
    view.openKeyposePopover({0, 0});
    EXPECT_EQ(view.openKeyposePopoverLayerKeys(), std::set<std::string>{"A"});
    EXPECT_EQ(activated, std::vector<std::string>{"A"});
    view.setKeyposeStrictCoTimed(true);
    EXPECT_EQ(view.openKeyposePopoverLayerKeys(), (std::set<std::string>{"A", "B"}));
    view.layerKeyForLane = [](const QVLane& lane) { return lane.key == "b" ? std::string("A") : lane.layerKey; };
    EXPECT_EQ(view.openKeyposePopoverLayerKeys(), std::set<std::string>{"A"});
    view.closeKeyposePopover();
    QApplication::processEvents();
    EXPECT_TRUE(view.openKeyposePopoverLayerKeys().empty());
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(QVTimelineLanesView, APopoverRetargetsToTheSameLaneAndTimeOfAnotherLayer) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    view.show();
    auto timelineAt = [](std::vector<double> times) {
        QVTimeline timeline;
        QVLane lane = QVLane::laneWithKey("Opacity", "Opacity");
        for (double time : times) lane.keyposes.push_back(QVKeyPose::keyposeAtTime(time, {1.0}));
        timeline.lanes = {QVLane::laneWithKey("Scale", "Scale"), lane};
        return timeline;
    };
    auto openAt = [&]() -> std::optional<QVTimelineLanesModel::KeyposeRef> {
        QApplication::processEvents();
        if (!view.keyposeEditor()) return std::nullopt;
        return view.keyposeEditor()->keypose();
    };
    view.setTimeline(timelineAt({0.2, 0.6}));
    view.openKeyposePopover({1, 1});
    // The other layer has its keypose at 0.6 first: the popover follows it, though the index it
    // showed is gone.
    view.setTimeline(timelineAt({0.6}));
    view.retargetKeyposePopoverToLayerKey("B");
    EXPECT_EQ(openAt(), (QVTimelineLanesModel::KeyposeRef{1, 0}));
    // A layer without a keypose at that time closes it.
    view.setTimeline(timelineAt({0.1, 0.3}));
    view.retargetKeyposePopoverToLayerKey("C");
    EXPECT_EQ(openAt(), std::nullopt);
    // A popover the user closed stays closed.
    view.setTimeline(timelineAt({0.6}));
    view.openKeyposePopover({1, 0});
    view.closeKeyposePopover();
    view.setTimeline(timelineAt({0.6}));
    view.retargetKeyposePopoverToLayerKey("A");
    EXPECT_EQ(openAt(), std::nullopt);
}

}  // namespace
}  // namespace vantrel
