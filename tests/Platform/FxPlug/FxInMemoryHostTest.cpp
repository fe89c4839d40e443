#include "Platform/FxPlug/FxInMemoryHost.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

constexpr FxParameterID kText = 10;
constexpr FxParameterID kOther = 11;

std::string valueOf(FxInMemoryHost& host, FxParameterID id) {
    return host.customStringValue(id, FxTime::zero()).value_or("<missing>");
}

TEST(FxInMemoryHost, RefusesWritesOutsideAnAction) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kText, "a");
    EXPECT_FALSE(host.setCustomStringValue(kText, "b", FxTime::zero()));
    EXPECT_EQ(valueOf(host, kText), "a");
    EXPECT_EQ(host.undoStepCount(), 0u);
}

TEST(FxInMemoryHost, OneOutermostActionIsOneUndoStep) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kText, "a");
    host.addCustomStringParameter(kOther, "x");
    int owner = 0;
    ASSERT_TRUE(host.startAction(&owner, std::string("Edit")));
    EXPECT_TRUE(host.setCustomStringValue(kText, "b", FxTime::zero()));
    ASSERT_TRUE(host.startAction(&owner, std::nullopt));  // nested: joins the open step
    EXPECT_TRUE(host.setCustomStringValue(kText, "c", FxTime::zero()));
    EXPECT_TRUE(host.setCustomStringValue(kOther, "y", FxTime::zero()));
    host.endAction(&owner);
    EXPECT_TRUE(host.actionOpen());
    host.endAction(&owner);
    EXPECT_FALSE(host.actionOpen());

    EXPECT_EQ(host.undoNames(), std::vector<std::string>{"Edit"});
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(valueOf(host, kText), "a");
    EXPECT_EQ(valueOf(host, kOther), "x");
    EXPECT_FALSE(host.undo());
}

TEST(FxInMemoryHost, UndoGroupGathersSeveralActions) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kText, "a");
    int owner = 0;
    ASSERT_TRUE(host.beginUndoGroup(std::string("Delete Layer")));
    for (const char* value : {"b", "c"}) {
        ASSERT_TRUE(host.startAction(&owner, std::nullopt));
        host.setCustomStringValue(kText, value, FxTime::zero());
        host.endAction(&owner);
    }
    host.endUndoGroup();
    EXPECT_EQ(host.undoNames(), std::vector<std::string>{"Delete Layer"});
    host.undo();
    EXPECT_EQ(valueOf(host, kText), "a");
}

TEST(FxInMemoryHost, ActionWithoutWritesLeavesNoStepAndRefusalIsReported) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kText, "a");
    int owner = 0;
    ASSERT_TRUE(host.startAction(&owner, std::nullopt));
    host.endAction(&owner);
    EXPECT_EQ(host.undoStepCount(), 0u);

    host.setRefusesActions(true);
    EXPECT_FALSE(host.startAction(&owner, std::nullopt));
    EXPECT_FALSE(host.beginUndoGroup(std::nullopt));
    EXPECT_FALSE(host.actionOpen());
}

TEST(FxInMemoryHost, UnknownParameterAndMissingInterfaces) {
    FxInMemoryHost host;
    int owner = 0;
    host.startAction(&owner, std::nullopt);
    EXPECT_FALSE(host.setCustomStringValue(99, "b", FxTime::zero()));
    host.endAction(&owner);
    EXPECT_EQ(host.customStringValue(99, FxTime::zero()), std::nullopt);

    host.setOffersActionAPI(false);
    host.setOffersTimingAPI(false);
    EXPECT_EQ(host.customParameterActionAPI(), nullptr);
    EXPECT_EQ(host.timingAPI(), nullptr);
    EXPECT_NE(host.parameterRetrievalAPI(), nullptr);
}

TEST(FxInMemoryHost, TimelineTimeAddsTheProjectOffset) {
    FxInMemoryHost host;
    FxInMemoryHost::Timing timing;
    timing.projectOffset = FxTime::fromSeconds(10.0);
    host.setTiming(timing);
    EXPECT_DOUBLE_EQ(host.timelineTimeFromInputTime(FxTime{3, 2}).seconds(), 11.5);
    EXPECT_TRUE((FxTime{1, 2} == FxTime{300000, 600000}));
}

}  // namespace
}  // namespace vantrel
