#include "VantrelKit/QVCustomParams.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVPlugin.hpp"

namespace vantrel {
namespace {

constexpr FxParameterID kLayers = 211;

TEST(QVCustomParams, PerformUndoableWritesOneNamedStep) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kLayers, "old");
    int owner = 0;
    const bool ran = QVPerformUndoable(&host, &owner, QVUndoLabelDeleteLayer(),
                                       [](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
                                           EXPECT_EQ(QVReadCustomParamString(retrieval, kLayers), "old");
                                           EXPECT_TRUE(QVWriteCustomParamString(setting, "new", kLayers));
                                       });
    EXPECT_TRUE(ran);
    EXPECT_EQ(host.undoNames(), std::vector<std::string>{"Delete Layer"});
    // A write outside an action is refused by the host.
    EXPECT_FALSE(QVWriteCustomParamString(&host, "stray", kLayers));
    EXPECT_EQ(QVReadCustomParamString(&host, kLayers), "new");
    EXPECT_EQ(QVReadCustomParamString(nullptr, kLayers), "");
    EXPECT_EQ(QVReadCustomParamString(&host, 999), "");
}

TEST(QVCustomParams, PerformUndoableFailsWithoutAnAction) {
    struct Case {
        const char* name;
        void (*prepare)(FxInMemoryHost&);
    };
    const Case cases[] = {
        {"host refuses", [](FxInMemoryHost& host) { host.setRefusesActions(true); }},
        {"no action interface", [](FxInMemoryHost& host) { host.setOffersActionAPI(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxInMemoryHost host;
        c.prepare(host);
        bool stepRan = false;
        EXPECT_FALSE(QVPerformUndoable(&host, nullptr, std::nullopt,
                                       [&](FxParameterRetrievalAPI*, FxParameterSettingAPI*) { stepRan = true; }));
        EXPECT_FALSE(stepRan);
    }
    EXPECT_FALSE(QVPerformUndoable(nullptr, nullptr, std::nullopt, {}));
}

TEST(QVCustomParams, ActionClosesWhenTheStepThrows) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kLayers, "old");
    EXPECT_THROW(QVPerformUndoable(&host, nullptr, std::nullopt,
                                   [](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                                       QVWriteCustomParamString(setting, "half", kLayers);
                                       throw std::runtime_error("step failed");
                                   }),
                 std::runtime_error);
    EXPECT_FALSE(host.actionOpen());
    EXPECT_TRUE(host.undo());
    EXPECT_EQ(QVReadCustomParamString(&host, kLayers), "old");
}

TEST(QVCustomParams, UndoGroupJoinsActions) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kLayers, "0");
    const bool grouped = QVWithHostUndoGroup(&host, QVUndoLabelMoveLayer(1), [&] {
        for (const char* value : {"1", "2"}) {
            QVPerformUndoable(&host, nullptr, std::nullopt, [value](FxParameterRetrievalAPI*, FxParameterSettingAPI* s) {
                QVWriteCustomParamString(s, value, kLayers);
            });
        }
    });
    EXPECT_TRUE(grouped);
    EXPECT_EQ(host.undoNames(), std::vector<std::string>{"Move Layer Up"});
    host.undo();
    EXPECT_EQ(QVReadCustomParamString(&host, kLayers), "0");
}

TEST(QVPlugin, PatchUIStateKeyKeepsOtherKeys) {
    struct Case {
        const char* name;
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {"merges", R"({"loopEnabled":true,"activeTab":0})", R"({"activeTab":1,"loopEnabled":true})"},
        {"unreadable starts empty", "{broken", R"({"activeTab":1})"},
        {"not an object starts empty", "[1,2]", R"({"activeTab":1})"},
        {"empty", "", R"({"activeTab":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxInMemoryHost host;
        host.addCustomStringParameter(201, c.stored);
        QVPlugin plugin(&host);
        EXPECT_TRUE(plugin.patchUIStateKey("activeTab", 1, 201));
        EXPECT_EQ(QVReadCustomParamString(&host, 201), c.expected);
    }
    FxInMemoryHost refusing;
    refusing.addCustomStringParameter(201, "{}");
    refusing.setRefusesActions(true);
    EXPECT_FALSE(QVPlugin(&refusing).patchUIStateKey("activeTab", 1, 201));
}

TEST(QVInstanceState, OnePerInstanceWithAStableUUID) {
    FxInMemoryHost first;
    FxInMemoryHost second;
    EXPECT_EQ(QVInstanceStateForAPI(&first), nullptr);
    auto state = QVInstanceStateEnsureForAPI(&first);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(QVInstanceStateForAPI(&first), state);
    EXPECT_EQ(QVInstanceStateEnsureForAPI(&first), state);
    EXPECT_NE(QVInstanceStateEnsureForAPI(&second), state);
    state->setSelectedRackEntryID("3");
    state->setValue("lumethCompareSelectionEnabled", true);
    EXPECT_EQ(QVInstanceStateForAPI(&first)->selectedRackEntryID(), "3");
    EXPECT_TRUE(QVInstanceStateForAPI(&first)->boolValue("lumethCompareSelectionEnabled"));
    EXPECT_FALSE(state->boolValue("unset"));

    const std::string uuid = QVInstanceUUIDForAPI(&first);
    EXPECT_EQ(uuid.size(), 36u);
    QVInstanceUUIDHandleParameterChanged(&first, 9931);
    EXPECT_EQ(QVInstanceUUIDForAPI(&first), uuid);
    EXPECT_NE(QVInstanceUUIDForAPI(&second), uuid);
    EXPECT_EQ(QVInstanceUUIDForAPI(nullptr), "");
    EXPECT_EQ(QVInstanceStateEnsureForAPI(nullptr), nullptr);

    QVInstanceStateRemoveForAPI(&first);
    QVInstanceStateRemoveForAPI(&second);
    EXPECT_EQ(QVInstanceStateForAPI(&first), nullptr);
    EXPECT_NE(QVInstanceUUIDForAPI(&first), uuid);
    QVInstanceStateRemoveForAPI(&first);
}

TEST(QVInstanceState, EndsWithItsInstanceSoALaterOneOnTheSameManagerStartsFresh) {
    FxInMemoryHost host;
    std::string uuid;
    {
        QVPlugin plugin(&host);
        auto state = QVInstanceStateEnsureForAPI(&host);
        state->setOscMasterVisible(false);
        state->setHiddenOSCElements({"Scale"});
        uuid = QVInstanceUUIDForAPI(&host);
    }
    EXPECT_EQ(QVInstanceStateForAPI(&host), nullptr);

    // Something that outlived its instance (a late view) made the state again: the next instance
    // does not take it over.
    QVInstanceStateEnsureForAPI(&host)->setOscMasterVisible(false);
    QVPlugin later(&host);
    EXPECT_EQ(QVInstanceStateForAPI(&host), nullptr);
    const auto state = QVInstanceStateEnsureForAPI(&host);
    EXPECT_TRUE(state->oscMasterVisible());
    EXPECT_TRUE(state->hiddenOSCElements().empty());
    EXPECT_NE(QVInstanceUUIDForAPI(&host), uuid);
}

}  // namespace
}  // namespace vantrel
