/*
 * Opens and closes value popovers by posting notifications, then checks how the layer list
 * controller reacts. The fixture writes three layers into an in-memory host and records what the
 * controller reports through its callback. Results are read straight after a post without running
 * the event loop, so the controller has to react inside the post itself. Popovers can lie over one
 * another, and the rules in force are those of the topmost one still open.
 */
#include "Skorra/Plugin/Inspector/SkorraLayerListController.hpp"

#include <gtest/gtest.h>

#include <QWidget>

#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Inspector/SkorraLayerListView.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "VantrelKit/UI/QVCompanionPanelController.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

// The id doubles as the name. Given times, one Scale lane with a key pose at each is serialised
// into animationJSON; without times that field stays untouched, which makes a layer with no key
// poses.
QVBezierPath layerWithKeyposes(const std::string& id, std::vector<double> keyposeTimes = {}) {
    QVBezierPath made;
    made.layerID = id;
    made.name = id;
    if (!keyposeTimes.empty()) {
        QVTimeline timeline;
        QVLane lane = QVLane::laneWithKey("Scale", "Scale");
        for (const double t : keyposeTimes)
            lane.keyposes.push_back(QVKeyPose::keyposeAtTime(t, {1.0}));
        timeline.lanes.push_back(lane);
        made.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    }
    return made;
}

class SkorraLayerListControllerTest : public ::testing::Test {
protected:
    SkorraLayerListControllerTest() {
        host.addCustomStringParameter(kSkorraLayerParameterID);
        host.addCustomStringParameter(201);
        SkorraWriteLayerPaths(&host, nullptr,
                              std::vector<QVBezierPath>{layerWithKeyposes("A", {0.5}), layerWithKeyposes("B", {0.6}),
                                                        layerWithKeyposes("C")},
                              std::nullopt);
        controller.templateLaneCount = 20;
        // Hooked up before any popover opens, so the first report is caught too. An unset optional
        // means no rules apply, which differs from a set that happens to be empty.
        controller.onNonSelectableLayersChanged = [this](const std::optional<std::set<std::string>>& ids) {
            nonSelectable = ids;
        };
        popover.resize(240, 300);
        popover.show();
        second.resize(240, 300);
        second.show();
    }
    void post(const char* name, NotificationUserInfo info) {
        // The sender is the same address the controller was built with. Only the address matters,
        // so a plain int can stand for the view.
        NotificationCenter::defaultCenter().post({name, &lanesView, std::move(info)});
    }
    void open(QWidget& content, const std::string& kind, double fraction) {
        post(kQVStaticValuesPopoverDidOpenNotification, {{"kind", kind},
                                                         {"fraction", fraction},
                                                         {"contentView", &content},
                                                         {"window", content.window()},
                                                         {"contentRect", QVRect{100, 100, 240, 300}}});
    }
    // A close carries nothing but the content widget, so that pointer alone tells the controller
    // which popover went away.
    void close(QWidget* content) { post(kQVStaticValuesPopoverDidCloseNotification, {{"contentView", content}}); }
    bool panelVisible() const { return controller.panelController() && controller.panelController()->visible(); }

    // Declared first because the QWidget members below need a running QApplication when they are
    // constructed.
    QApplication& application = testing::qtTestApplication();
    FxInMemoryHost host;
    int lanesView = 0;
    QWidget popover;
    QWidget second;
    QWidget unrelated;
    // Declared after the host and lanesView, whose addresses it takes, so it is built after them
    // and destroyed before them.
    SkorraLayerListController controller{&lanesView, &host};
    std::optional<std::set<std::string>> nonSelectable;
};

TEST_F(SkorraLayerListControllerTest, FollowsThePopoversAndTheirRules) {
    // At 0.52, A's key pose at 0.5 is 0.02 away and counts as a match. B's at 0.6 is 0.08 away and
    // does not, and C has none, so B and C are refused.
    open(popover, "keypose", 0.52);
    ASSERT_TRUE(panelVisible());
    ASSERT_NE(controller.listView(), nullptr);
    EXPECT_EQ(controller.listView()->orderedRowViews().size(), 3u);
    EXPECT_EQ(nonSelectable, (std::set<std::string>{"B", "C"}));
    EXPECT_FALSE(controller.isLayerSelectableInOpenPopover("B"));
    EXPECT_TRUE(controller.isLayerSelectableInOpenPopover("A"));
    EXPECT_TRUE(controller.isLayerSelectableInOpenPopover(""));

    // Neither A nor B has a key pose near 0.0, yet both stay selectable: for this kind the
    // distance does not decide, and only C, which has no key poses, is refused.
    open(second, "appliesTo", 0.0);
    EXPECT_TRUE(panelVisible()) << "a popover over the first keeps the panel";
    EXPECT_EQ(controller.openPopoverKind(), "appliesTo");
    EXPECT_EQ(nonSelectable, (std::set<std::string>{"C"}));
    close(&second);
    EXPECT_EQ(controller.openPopoverKind(), "keypose") << "the first popover's rules come back";
    EXPECT_EQ(nonSelectable, (std::set<std::string>{"B", "C"}));

    close(&unrelated);
    EXPECT_TRUE(panelVisible()) << "an unrelated popover closing leaves the panel";
    close(&popover);
    EXPECT_FALSE(panelVisible());
    EXPECT_EQ(nonSelectable, std::nullopt);
    EXPECT_TRUE(controller.isLayerSelectableInOpenPopover("C")) << "no popover, no rules";

    post(kQVStaticValuesPopoverDidOpenNotification,
         {{"contentView", static_cast<QWidget*>(&popover)}, {"window", popover.window()}});
    EXPECT_EQ(controller.openPopoverKind(), "constants") << "a popover without a kind";
}

TEST_F(SkorraLayerListControllerTest, SelectionFollowsTheInspector) {
    // Set before the popover opens, so the list has to pick up the existing selection when it
    // appears.
    controller.selectedLayerID = "B";
    open(popover, "constants", 0.0);
    EXPECT_EQ(controller.currentSelectionLayerIDs(), std::vector<std::string>{"B"});
    controller.setSelectionLayerIDs({"A", "C"});
    EXPECT_EQ(controller.currentSelectionLayerIDs(), (std::vector<std::string>{"A", "C"}));
    std::vector<QVBezierPath> layers = controller.currentLayerPaths();
    layers.pop_back();
    // C is dropped from the copy and the rest written back. The open list must already show two
    // rows when the call returns.
    controller.writePathsClearingSelection(layers, true);
    EXPECT_EQ(controller.listView()->orderedRowViews().size(), 2u);
}

}  // namespace
}  // namespace vantrel
