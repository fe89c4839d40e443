/*
 * Exercises the in-memory FxPlug host as a plug-in would use it: parameters are declared, then
 * written between startAction and endAction, and read back at a given time. The outermost action
 * or undo group gathers its writes into one undo step, which undo and redo move between two stacks
 * and the change observer hears about. Writes through hostSetValue need no action and stand for
 * the user's own edits and keyframes. Each test builds its own host, so no state passes between
 * them.
 */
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
    // A refused write must leave both the value and the undo history as they were.
    EXPECT_FALSE(host.setCustomStringValue(kText, "b", FxTime::zero()));
    EXPECT_EQ(valueOf(host, kText), "a");
    EXPECT_EQ(host.undoStepCount(), 0u);
}

TEST(FxInMemoryHost, OneOutermostActionIsOneUndoStep) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kText, "a");
    host.addCustomStringParameter(kOther, "x");
    // Only the address of this variable is handed to the host, as the identity of whoever opens
    // and closes the action.
    int owner = 0;
    ASSERT_TRUE(host.startAction(&owner, std::string("Edit")));
    EXPECT_TRUE(host.setCustomStringValue(kText, "b", FxTime::zero()));
    ASSERT_TRUE(host.startAction(&owner, std::nullopt));  // nested: joins the open step
    EXPECT_TRUE(host.setCustomStringValue(kText, "c", FxTime::zero()));
    EXPECT_TRUE(host.setCustomStringValue(kOther, "y", FxTime::zero()));
    host.endAction(&owner);
    // Two starts need two ends: the inner end must not close the step that the outer action
    // opened.
    EXPECT_TRUE(host.actionOpen());
    host.endAction(&owner);
    EXPECT_FALSE(host.actionOpen());

    EXPECT_EQ(host.undoNames(), std::vector<std::string>{"Edit"});
    // One undo goes back to the values from before the whole step: kText returns to "a", not to
    // the "b" written by the outer action. The second undo fails because no other step exists.
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(valueOf(host, kText), "a");
    EXPECT_EQ(valueOf(host, kOther), "x");
    EXPECT_FALSE(host.undo());
}

TEST(FxInMemoryHost, UndoGroupGathersSeveralActions) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kText, "a");
    int owner = 0;
    // The group must be open before the first action starts. Its name labels the step, and the two
    // unnamed actions inside add no steps of their own, so one undo skips "b" and lands on "a".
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

    // A refused start must not count as open, so the caller owes no endAction for it.
    host.setRefusesActions(true);
    EXPECT_FALSE(host.startAction(&owner, std::nullopt));
    EXPECT_FALSE(host.beginUndoGroup(std::nullopt));
    EXPECT_FALSE(host.actionOpen());
}

TEST(FxInMemoryHost, UnknownParameterAndMissingInterfaces) {
    FxInMemoryHost host;
    int owner = 0;
    // The action is opened so that the refusal below comes from the unknown ID 99 and not from
    // writing outside an action.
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
    // FxTime{3, 2} is 3/2 = 1.5 seconds, and the project offset of 10 makes 11.5.
    EXPECT_DOUBLE_EQ(host.timelineTimeFromInputTime(FxTime{3, 2}).seconds(), 11.5);
    // Equality compares the moment and not the stored pair: 1/2 and 300000/600000 are both half a
    // second.
    EXPECT_TRUE((FxTime{1, 2} == FxTime{300000, 600000}));
}

TEST(FxInMemoryHost, DeclaresEveryParameterKindInOrder) {
    FxInMemoryHost host;
    FxParameterCreationAPI* create = host.parameterCreationAPI();
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->addFloatSlider("Size", 1, 0.5, 0, 1, 0, 1, 0.01, 0));
    EXPECT_TRUE(create->startParameterSubGroup("Look", 2, FxParameterFlags::collapsed));
    EXPECT_TRUE(create->addIntSlider("Count", 3, 4, 1, 10, 1, 10, 1, 0));
    EXPECT_TRUE(create->addAngleSlider("Angle", 4, 45, -360, 360, 0));
    EXPECT_TRUE(create->addPercentSlider("Mix", 5, 50, 0, 100, 0, 100, 1, 0));
    EXPECT_TRUE(create->addToggleButton("On", 6, true, 0));
    EXPECT_TRUE(create->addPopupMenu("Blend", 7, 1, {"Normal", "Add"}, 0));
    EXPECT_TRUE(create->addColorParameter("Tint", 8, FxColor{1, 0.5, 0, 1}, 0));
    EXPECT_TRUE(create->addPointParameter("Centre", 9, FxPoint{0.5, 0.5}, 0));
    EXPECT_TRUE(create->endParameterSubGroup());
    EXPECT_TRUE(create->addStringParameter("", 203, "", FxParameterFlags::hidden | FxParameterFlags::notAnimatable));
    EXPECT_TRUE(create->addCustomParameter("", 211, "", FxParameterFlags::notAnimatable));
    EXPECT_TRUE(create->addImageReference("From", 205, 0));

    struct Refused {
        const char* name;
        bool added;
    };
    // The calls run while this array is built, so they come before the definitions are read below,
    // and the list there also proves that refused calls add nothing. Menu defaults count from 0: 2
    // is past the end of two entries, while the 1 given to "Blend" is its last entry.
    const Refused refused[] = {
        {"repeated ID", create->addToggleButton("Again", 6, false, 0)},
        {"menu default past the entries", create->addPopupMenu("Menu", 20, 2, {"a", "b"}, 0)},
        {"empty menu", create->addPopupMenu("Menu", 21, 0, {}, 0)},
        {"group end without a start", create->endParameterSubGroup()},
    };
    for (const auto& r : refused) EXPECT_FALSE(r.added) << r.name;

    const auto definitions = host.definitions();
    std::vector<FxParameterID> order;
    for (const auto& d : definitions) order.push_back(d.parameterID);
    // The order is that of declaration, not of the numbers, hence 205 after 211. The group counts
    // as a definition too and stands before its members.
    EXPECT_EQ(order, (std::vector<FxParameterID>{1, 2, 3, 4, 5, 6, 7, 8, 9, 203, 211, 205}));
    // Parameter 3 was added while group 2 was open; 203 came after the group's end and so has no
    // parent.
    EXPECT_EQ(host.definition(3)->parentGroup, 2u);
    EXPECT_EQ(host.definition(203)->parentGroup, std::nullopt);
    EXPECT_EQ(host.parameterFlags(203), 3u);

    const FxTime t = FxTime::zero();
    EXPECT_EQ(host.floatValue(1, t), 0.5);
    EXPECT_EQ(host.intValue(3, t), 4);
    EXPECT_EQ(host.floatValue(3, t), 4.0);  // ints read as floats too
    EXPECT_EQ(host.boolValue(6, t), true);
    EXPECT_EQ(host.intValue(7, t), 1);
    EXPECT_EQ(host.colorValue(8, t), (FxColor{1, 0.5, 0, 1}));
    EXPECT_EQ(host.pointValue(9, t), (FxPoint{0.5, 0.5}));
    EXPECT_EQ(host.stringValue(203, t), "");
    // Asking for another kind than the parameter holds gives nothing.
    EXPECT_EQ(host.boolValue(1, t), std::nullopt);
    EXPECT_EQ(host.colorValue(9, t), std::nullopt);
    EXPECT_EQ(host.floatValue(205, t), std::nullopt);
}

TEST(FxInMemoryHost, KeyframesInterpolateNumbersAndHoldText) {
    FxInMemoryHost host;
    host.addFloatSlider("Size", 1, 0, 0, 10, 0, 10, 1, 0);
    host.addColorParameter("Tint", 2, FxColor{}, 0);
    host.addStringParameter("Text", 3, "a", 0);
    const auto at = [](double s) { return FxTime::fromSeconds(s, 600); };
    ASSERT_TRUE(host.hostSetValue(1, 2.0, at(1)));
    // A whole number is accepted for a float parameter and takes part in the interpolation as 6.0.
    ASSERT_TRUE(host.hostSetValue(1, std::int64_t{6}, at(3)));
    ASSERT_TRUE(host.hostSetValue(2, FxColor{1, 0, 0, 1}, at(0)));
    ASSERT_TRUE(host.hostSetValue(2, FxColor{0, 0, 1, 1}, at(2)));
    ASSERT_TRUE(host.hostSetValue(3, std::string("b"), at(1)));
    ASSERT_TRUE(host.hostSetValue(3, std::string("c"), at(2)));
    struct Case {
        double seconds;
        double size;
        double red;
        const char* text;
    };
    // Size has keys 2 at 1 s and 6 at 3 s, so 1.5 s gives 2 + 4 * 0.25 = 3. Red falls from 1 at 0
    // s to 0 at 2 s, giving 0.25 there. Text keeps the last key passed, so it is still "b" at 1.5
    // s. Before the first key the first value holds (0 s), and after the last key the last one (9
    // s).
    const Case cases[] = {{0, 2, 1, "b"}, {1, 2, 0.5, "b"}, {2, 4, 0, "c"}, {1.5, 3, 0.25, "b"}, {9, 6, 0, "c"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_DOUBLE_EQ(*host.floatValue(1, at(c.seconds)), c.size);
        EXPECT_DOUBLE_EQ(host.colorValue(2, at(c.seconds))->red, c.red);
        EXPECT_EQ(host.stringValue(3, at(c.seconds)), c.text);
    }
    // Out-of-range values are clamped; values of another kind are refused.
    EXPECT_TRUE(host.hostSetValue(1, 40.0));
    // Text is not parsed as a number, even when it looks like one.
    EXPECT_FALSE(host.hostSetValue(1, std::string("4")));
    EXPECT_FALSE(host.hostSetValue(2, 1.0));
    EXPECT_FALSE(host.hostSetValue(99, 1.0));
}

TEST(FxInMemoryHost, PlugInWritesOfEveryKindAreUndoableAndKeyAnimatedParameters) {
    FxInMemoryHost host;
    host.addFloatSlider("Size", 1, 1, 0, 10, 0, 10, 1, 0);
    host.addPointParameter("Centre", 2, FxPoint{}, 0);
    host.addToggleButton("On", 3, false, 0);
    // These two keys make parameter 1 animated, running from 1 at 0 s to 3 at 2 s, while
    // parameters 2 and 3 stay without keys.
    ASSERT_TRUE(host.hostSetValue(1, 1.0, FxTime::fromSeconds(0)));
    ASSERT_TRUE(host.hostSetValue(1, 3.0, FxTime::fromSeconds(2)));
    const FxTime one = FxTime::fromSeconds(1);
    EXPECT_FALSE(host.setBoolValue(3, true, one));  // outside an action
    int owner = 0;
    ASSERT_TRUE(host.startAction(&owner, std::string("Move")));
    EXPECT_TRUE(host.setFloatValue(1, 9.0, one));  // animated: a keyframe at 1 s
    EXPECT_TRUE(host.setPointValue(2, FxPoint{0.25, 0.75}, one));
    EXPECT_TRUE(host.setBoolValue(3, true, one));
    EXPECT_FALSE(host.setColorValue(3, FxColor{}, one));  // another kind
    host.endAction(&owner);
    EXPECT_DOUBLE_EQ(*host.floatValue(1, one), 9.0);
    // Halfway between the key 1 at 0 s and the new key 9 at 1 s: (1 + 9) / 2 = 5.
    EXPECT_DOUBLE_EQ(*host.floatValue(1, FxTime::fromSeconds(0.5)), 5.0);
    // The point has no keys, so the write at 1 s set its one value for all times, 5 s included.
    EXPECT_EQ(host.pointValue(2, FxTime::fromSeconds(5)), (FxPoint{0.25, 0.75}));
    ASSERT_TRUE(host.undo());
    // Undo takes the added keyframe away altogether, so the line from 1 to 3 gives 2 at 1 s again.
    EXPECT_DOUBLE_EQ(*host.floatValue(1, one), 2.0);
    EXPECT_EQ(host.pointValue(2, one), (FxPoint{}));
    EXPECT_EQ(host.boolValue(3, one), false);
    // Flags can be changed with no action open, unlike values.
    EXPECT_TRUE(host.setParameterFlags(3, FxParameterFlags::hidden));
    EXPECT_EQ(host.parameterFlags(3), FxParameterFlags::hidden);
}

TEST(FxInMemoryHost, RedoAppliesWhatUndoRevertedUntilANewStep) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kText, "a");
    int owner = 0;
    // Each call makes one undo step of its own. A failed ASSERT in here leaves only the lambda,
    // not the test.
    auto write = [&](const char* value) {
        ASSERT_TRUE(host.startAction(&owner, std::nullopt));
        host.setCustomStringValue(kText, value, FxTime::zero());
        host.endAction(&owner);
    };
    write("b");
    write("c");
    // Nothing has been undone yet, so there is nothing to redo.
    EXPECT_FALSE(host.redo());
    ASSERT_TRUE(host.undo());
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(valueOf(host, kText), "a");
    ASSERT_TRUE(host.redo());
    EXPECT_EQ(valueOf(host, kText), "b");
    // Of the two steps, both undone and one redone, one now lies on each side.
    EXPECT_EQ(host.undoStepCount(), 1u);
    EXPECT_EQ(host.redoStepCount(), 1u);
    // A new step forgets what could be redone.
    write("d");
    EXPECT_EQ(host.redoStepCount(), 0u);
    EXPECT_FALSE(host.redo());
    // The step for "d" was made while the value was "b", so undoing it gives "b"; the forgotten
    // "c" does not return.
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(valueOf(host, kText), "b");
    // No undo or redo while an action is open.
    ASSERT_TRUE(host.startAction(&owner, std::nullopt));
    EXPECT_FALSE(host.redo());
    EXPECT_FALSE(host.undo());
    host.endAction(&owner);
}

TEST(FxInMemoryHost, ReportsChangesOnceTheOutermostStepCloses) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kText, "a");
    host.addCustomStringParameter(kOther, "x");
    std::vector<std::vector<FxParameterID>> reports;
    host.setChangeObserver([&](const std::vector<FxParameterID>& changed) {
        // The observer runs outside the host's lock: it may read, and open actions of its own.
        EXPECT_TRUE(host.customStringValue(kText, FxTime::zero()).has_value());
        reports.push_back(changed);
    });
    int owner = 0;
    ASSERT_TRUE(host.startAction(&owner, std::nullopt));
    host.setCustomStringValue(kText, "b", FxTime::zero());
    ASSERT_TRUE(host.startAction(&owner, std::nullopt));
    host.setCustomStringValue(kOther, "y", FxTime::zero());
    host.endAction(&owner);
    EXPECT_TRUE(reports.empty());
    host.endAction(&owner);
    ASSERT_EQ(reports.size(), 1u);
    // One report covers the nested action too, with the parameters in the order they were written.
    EXPECT_EQ(reports[0], (std::vector<FxParameterID>{kText, kOther}));
    host.undo();
    host.redo();
    // Undo and redo change values as well, so each adds one report to the first: 1 + 2 = 3.
    EXPECT_EQ(reports.size(), 3u);
    // An action without writes, and the host's own writes, report nothing.
    host.startAction(&owner, std::nullopt);
    host.endAction(&owner);
    host.hostSetValue(kText, std::string("z"));
    EXPECT_EQ(reports.size(), 3u);
}

}  // namespace
}  // namespace vantrel
