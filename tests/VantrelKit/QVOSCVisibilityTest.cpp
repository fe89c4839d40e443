// The UI state's record of hidden on-screen-control elements: read for the instance and the
// inspector's preview, and written by the inspector's controls menu; a guide forcing the controls
// into view over the user's choice.
#include "VantrelKit/QVOSCVisibility.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using nlohmann::json;

TEST(QVOSCVisibility, ReadsTheHiddenElementsOfTheGivenKeys) {
    const std::vector<std::string> keys{"a", "b", "c", "d"};
    struct Case {
        json state;
        std::set<std::string> hidden;
    };
    const std::vector<Case> cases = {
        {json::object(), {}},
        {json::array(), {}},
        {{{"oscElements", "a"}}, {}},
        {{{"oscElements", {{"a", false}, {"b", true}, {"c", 0}, {"d", "no"}, {"z", false}}}}, {"a", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(QVOSCElementsHiddenByState(c.state, keys), c.hidden) << c.state.dump();
}

TEST(QVOSCVisibility, MarksElementsKeepingTheRestOfTheState) {
    const json state = {{"activeTab", 1}, {"oscElements", {{"a", false}, {"b", false}}}};
    EXPECT_EQ(QVUIStateSettingOSCElements(state, {"b", "c"}, true),
              json({{"activeTab", 1}, {"oscElements", {{"a", false}, {"b", true}, {"c", true}}}}));
    EXPECT_EQ(QVUIStateSettingOSCElements(json("unreadable"), {"a"}, false), json({{"oscElements", {{"a", false}}}}));
    EXPECT_EQ(QVUIStateSettingOSCElements({{"oscElements", 3}}, {"a"}, false), json({{"oscElements", {{"a", false}}}}));

    QVInstanceState instance;
    QVRefreshOSCVisibilityFromState(instance, {{"oscMasterVisible", 0}, {"oscElements", {{"b", false}}}}, {"a", "b"});
    EXPECT_FALSE(instance.oscMasterVisible());
    EXPECT_EQ(instance.hiddenOSCElements(), std::set<std::string>{"b"});
}

TEST(QVOSCVisibility, AGuideForcingShowsTheControlsOverTheUsersChoiceUntilTheLastOneEnds) {
    using Keys = std::set<std::string>;
    QVInstanceState instance;
    instance.setOscMasterVisible(false);
    instance.setHiddenOSCElements({"a", "b", "c"});
    instance.endOSCForcing();  // none under way: nothing changes
    EXPECT_FALSE(instance.oscMasterVisible());

    instance.beginOSCForcing({"a"});
    EXPECT_TRUE(instance.oscMasterVisible());
    EXPECT_EQ(instance.hiddenOSCElements(), (Keys{"b", "c"}));
    EXPECT_TRUE(instance.oscElementForced("a"));
    EXPECT_FALSE(instance.oscElementForced("b"));

    // What the user chooses meanwhile is what comes back; a second forcing adds its keys.
    instance.setHiddenOSCElements({"a", "b", "d"});
    instance.beginOSCForcing({"b"});
    EXPECT_EQ(instance.hiddenOSCElements(), Keys{"d"});
    instance.endOSCForcing();
    EXPECT_TRUE(instance.oscMasterVisible());
    EXPECT_EQ(instance.hiddenOSCElements(), Keys{"d"});
    instance.endOSCForcing();
    EXPECT_FALSE(instance.oscMasterVisible());
    EXPECT_EQ(instance.hiddenOSCElements(), (Keys{"a", "b", "d"}));
    EXPECT_FALSE(instance.oscElementForced("a"));
}

}  // namespace
}  // namespace vantrel
