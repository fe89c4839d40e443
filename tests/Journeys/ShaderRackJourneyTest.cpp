// The shader plug-in's rack in fxviewer, used with the mouse: entries added, reordered by a drag,
// bypassed and removed in the strip above the lanes, then undone from the keyboard. What the user
// does must land in the stored rack: the timeline parameter's rack order and Enabled lanes.
#include "tests/Journeys/ViewerJourney.hpp"

#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

using namespace testing;

struct StoredRack {
    std::vector<std::string> order;
    std::vector<std::string> disabled;
    friend bool operator==(const StoredRack&, const StoredRack&) = default;
};

std::ostream& operator<<(std::ostream& out, const StoredRack& rack) {
    out << "order";
    for (const auto& id : rack.order)
        out << " " << id;
    out << ", disabled";
    for (const auto& id : rack.disabled)
        out << " " << id;
    return out;
}

StoredRack storedRack(ViewerJourney& journey) {
    const auto timeline = QVTimeline::timelineFromJSON(journey.textParameter(kQVTimelineParameterID));
    if (!timeline)
        return {};
    StoredRack rack;
    if (const auto found = timeline->slotGroups.find("~Rack"); found != timeline->slotGroups.end())
        rack.order = found->second;
    for (const std::string& id : rack.order) {
        const QVLane* enabled = timeline->laneWithKey(QVSlotLaneKey("~Rack", id, "Enabled"));
        if (enabled != nullptr && !enabled->keyposes.empty() && enabled->keyposes.front().values.at(0) < 0.5) {
            rack.disabled.push_back(id);
        }
    }
    return rack;
}

// Whether the stored rack comes to be `expected`, saying what it was when it does not.
::testing::AssertionResult rackBecomes(ViewerJourney& journey, const StoredRack& expected, const std::string& after) {
    StoredRack seen;
    if (journey.app().becomes([&] { return (seen = storedRack(journey)) == expected; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "after " << after << ": the stored rack is " << seen << ", not "
                                         << expected;
}

WidgetQuery inBox(int box, const std::string& part) {
    return {.objectName = part, .insideClass = "LumethShaderRackView", .nth = box};
}

TEST(ShaderRackJourney, AddReorderBypassAndRemoveEntriesThenUndoThem) {
    ViewerJourney journey(LUMETH_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();

    // Two more shaders: the add button at the end of the strip, twice.
    viewer.click({.objectName = "LumethRackAddButton", .insideClass = "QVTimelineLanesView"});
    viewer.click({.objectName = "LumethRackAddButton", .insideClass = "QVTimelineLanesView"});
    StoredRack rack;
    viewer.waitUntil("three entries in the stored rack",
                     [&] { return (rack = storedRack(journey)).order.size() == 3; });
    const std::string first = rack.order[0];
    const std::string second = rack.order[1];
    const std::string third = rack.order[2];

    // The first box dragged by its name onto the right half of the second: the second comes first.
    const UiWidget name = viewer.waitForWidget(inBox(0, "LumethRackName"));
    const UiWidget target = viewer.waitForWidget({.objectName = "LumethRackBox-1"});
    viewer.drag(name.center(), target.rect.at(0.8, 0.5));
    ASSERT_TRUE(rackBecomes(journey, {{second, first, third}, {}}, "dragging the first box past the second"));

    // Bypass the entry that is now second, then remove the one now first.
    viewer.click(inBox(1, "LumethRackEnable"));
    ASSERT_TRUE(rackBecomes(journey, {{second, first, third}, {first}}, "unticking the second box"));
    viewer.click(inBox(0, "LumethRackRemove"));
    ASSERT_TRUE(rackBecomes(journey, {{first, third}, {first}}, "removing the first box"));

    // Each step undoes on its own, the newest first.
    viewer.key("z", {.control = true});
    ASSERT_TRUE(rackBecomes(journey, {{second, first, third}, {first}}, "undoing the removal"));
    viewer.key("z", {.control = true});
    ASSERT_TRUE(rackBecomes(journey, {{second, first, third}, {}}, "undoing the bypass"));
    viewer.key("z", {.control = true});
    ASSERT_TRUE(rackBecomes(journey, {{first, second, third}, {}}, "undoing the reorder"));
}

}  // namespace
}  // namespace vantrel
