/*
 * Covers the step that merges a lane's timing plan, new values and chosen styles with what the
 * lane held before, and writes the result as operation JSON. Values and styles are matched by
 * position: each keypose that is not preserved takes the next new value, and interval i takes
 * style i. Keyposes are then put in time order, and holds copy their start value forward. Where a
 * style is missing, the old interval that overlaps the new one supplies it. Each test leaves the
 * inputs it does not study empty, which the compiler accepts.
 */
#include "VantrelAI/PluginAgent/OperationCompiler.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;
using Values = std::vector<std::vector<double>>;

// What a transition looks like when nothing better is known. Transitions have unlinked endpoints
// and no modulation keys, while a hold has linked ones and gains those keys only for a modulation
// word that is recognised.
const json kTransitionEaseInOut = json::parse(R"({"curve": 3, "endpoints_linked": false, "intensity": 1.0, "frequency": 0.5})");
const json kPlainHold = json::parse(R"({"curve": 0, "endpoints_linked": true, "intensity": 1.0, "frequency": 0.5})");

// The expected hold with a modulation code: 1 for wiggle, 2 for oscillate, 3 for handheld.
json holdWith(int modulation) {
    json hold = kPlainHold;
    hold["modulation"] = modulation;
    hold["modulation_intensity"] = 0.5;
    hold["modulation_frequency"] = 0.5;
    hold["modulation_linked"] = true;
    return hold;
}

// The expected transition with a curve code: 0 for linear, 3 for easeInOut, 4 for elastic, 5 for
// bounce.
json transitionWith(int curve) {
    json transition = kTransitionEaseInOut;
    transition["curve"] = curve;
    return transition;
}

TimingOperation op(std::vector<TimingKeypose> keyposes) { return {"Lane", std::move(keyposes)}; }

TEST(OperationCompiler, SingleTransitionWithDefaults) {
    // With no style and no history the curve falls back to easeInOut, and the last keypose has
    // nothing outgoing.
    json written = buildOperationJSON(op({{0, "transition", false}, {1, "none", false}}), {{0.0}, {1.0}}, {}, {}, {});
    json expected{{"lane", "Lane"},
                  {"hold_shape", 1},
                  {"keyposes", json::array({json{{"time", 0.0}, {"values", {0.0}}, {"outgoing", kTransitionEaseInOut}},
                                            json{{"time", 1.0}, {"values", {1.0}}, {"outgoing", nullptr}}})}};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(writeOperationsDocument({}), R"({"operations":[]})");
    EXPECT_EQ(json::parse(writeOperationsDocument({written})), (json{{"operations", json::array({expected})}}));
}

TEST(OperationCompiler, ValuesInterleaveHoldsCarryAndPreservedKeyposesMatch) {
    // A preserved keypose matches one of these when their times differ by at most 0.005. Against
    // 0.503, both 0.499 and 0.507 are 0.004 away and take the 8, but 0.509 is 0.006 away and
    // matches nothing.
    std::vector<ExistingKeypose> existing{{0.0, {7}}, {0.503, {8}}, {0.9, {9}}};
    struct Case {
        const char* name;
        std::vector<TimingKeypose> keyposes;
        Values newValues;
        Values expected;
    };
    // New values are handed out first and holds are applied after that. In the first case 5 goes
    // to the keypose at 0.5 and is then overwritten by the held 2, while 9 still reaches the end.
    // In the second, the 2 set at 0.3 runs through 0.6 to 1 and replaces both 3 and 4.
    const Case cases[] = {
        {"hold copies its start value forward",
         {{0, "hold", false}, {0.5, "transition", false}, {1, "none", false}}, {{2}, {5}, {9}}, {{2}, {2}, {9}}},
        {"a run of holds carries the first value to its end",
         {{0, "transition", false}, {0.3, "hold", false}, {0.6, "hold", false}, {1, "none", false}},
         {{1}, {2}, {3}, {4}}, {{1}, {2}, {2}, {2}}},
        {"preserved within 0.005 takes the existing values without consuming",
         {{0, "transition", false}, {0.5, "transition", true}, {1, "none", false}}, {{1}, {2}}, {{1}, {8}, {2}}},
        {"two preserved keyposes near one existing keypose both take it",
         {{0.499, "transition", true}, {0.507, "transition", true}, {1, "none", false}}, {{3}}, {{8}, {8}, {3}}},
        {"preserved 0.006 away matches nothing and stays empty for the merge to fill",
         {{0, "transition", false}, {0.509, "transition", true}, {1, "none", false}}, {{1}, {2}}, {{1}, {}, {2}}},
        {"a hold ending on a preserved keypose overwrites it",
         {{0, "hold", false}, {0.5, "none", true}}, {{4}}, {{4}, {4}}},
        {"too few new values leave the rest empty",
         {{0, "transition", false}, {0.5, "transition", false}, {1, "none", false}}, {{1}}, {{1}, {}, {}}},
        {"too many new values are dropped, wrong lengths kept",
         {{0, "transition", false}, {1, "none", false}}, {{1, 2, 3}, {4}, {5}}, {{1, 2, 3}, {4}}},
        {"a capital Hold is no hold for the invariant",
         {{0, "Hold", false}, {1, "none", false}}, {{1}, {2}}, {{1}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json written = buildOperationJSON(op(c.keyposes), c.newValues, {}, existing, {});
        // Must stop on a wrong count, because the loop indexes both lists.
        ASSERT_EQ(written["keyposes"].size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(written["keyposes"][i]["values"], json(c.expected[i]));
            EXPECT_EQ(written["keyposes"][i]["time"], json(c.keyposes[i].time));
        }
    }
}

TEST(OperationCompiler, OutgoingObjectsFollowKindAndStyle) {
    // Only the second interval overlaps the one under test, from 0.5 to 1. It supplies an
    // oscillate modulation to a hold, but its curve word "hold" is no transition curve, so a
    // transition falls back to easeInOut.
    std::vector<ExistingInterval> existing{{0.0, 0.2, "linear", "none"}, {0.4, 1.0, "hold", "oscillate"}};
    struct Case {
        const char* name;
        std::string kind;
        std::vector<StyleChoice> styles;  // for the interval [0.5, 1]
        json outgoing;
    };
    // Kind, curve and modulation words are all read without regard to case here, unlike in the
    // value and shape rules. An unknown kind counts as a transition, an unknown curve as easeInOut
    // and an unknown modulation as none.
    const Case cases[] = {
        {"hold with wiggle", "hold", {{"easeIn", "wiggle"}}, holdWith(1)},
        {"hold with NONE in capitals", "hold", {{"linear", "NONE"}}, kPlainHold},
        {"hold with an unknown word", "hold", {{"linear", "jitter"}}, kPlainHold},
        {"hold modulation looked up lower-cased", "hold", {{"linear", "HandHeld"}}, holdWith(3)},
        {"capital Hold encodes as a hold", "Hold", {{"linear", "wiggle"}}, holdWith(1)},
        {"Bounce with a capital", "transition", {{"Bounce", "wiggle"}}, transitionWith(5)},
        {"unknown curve", "transition", {{"springy", "none"}}, transitionWith(3)},
        {"unknown kind is a transition", "glide", {{"linear", "none"}}, transitionWith(0)},
        {"missing style reuses the overlapping hold's curve as easeInOut", "transition", {}, transitionWith(3)},
        {"missing style on a hold reuses the overlapping modulation", "hold", {}, holdWith(2)},
        {"middle none has no outgoing", "none", {{"linear", "none"}}, nullptr},
        {"NONE in capitals too", "NONE", {{"linear", "none"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the first interval so that the style under test lands at index 1. When a case has
        // no styles, the list ends here and the second interval must look to the history.
        std::vector<StyleChoice> styles{{"elastic", "none"}};  // interval [0, 0.5]
        styles.insert(styles.end(), c.styles.begin(), c.styles.end());
        json written = buildOperationJSON(op({{0, "transition", false}, {0.5, c.kind, false}, {1, "hold", false}}),
                                          {{0}, {1}, {2}}, styles, {}, existing);
        EXPECT_EQ(written["keyposes"][0]["outgoing"], transitionWith(4));
        EXPECT_EQ(written["keyposes"][1]["outgoing"], c.outgoing);
        EXPECT_TRUE(written["keyposes"][2]["outgoing"].is_null());  // the last keypose, whatever its kind
    }
}

TEST(OperationCompiler, FallbackStyleNeedsAStrictOverlap) {
    std::vector<ExistingInterval> existing{{0.0, 0.5, "bounce", "none"}, {0.5, 1.0, "linear", "none"}};
    // The first new interval runs from 0.5 to 0.75. The old bounce ends exactly at 0.5 and does
    // not count, so the linear interval that starts there supplies curve 0 and not 5.
    json written = buildOperationJSON(op({{0.5, "transition", false}, {0.75, "transition", false}, {1, "none", false}}),
                                      {}, {}, {}, existing);
    EXPECT_EQ(written["keyposes"][0]["outgoing"], transitionWith(0));  // [0, 0.5] only touches
    written = buildOperationJSON(op({{0.9, "transition", false}, {1.2, "none", false}}), {}, {}, {}, {});
    EXPECT_EQ(written["keyposes"][0]["outgoing"], transitionWith(3));
    // Without new values the keypose still gets a values key, holding an empty array.
    EXPECT_EQ(written["keyposes"][0]["values"], json::array());
}

// The shape depends on the number of keyposes and on every kind but the last. A lone transition
// gives 1, transition then hold 2, hold then transition 3, and a hold between two transitions 4.
// Anything else gives 0, including longer runs and a kind spelled with a capital.
TEST(OperationCompiler, HoldShapes) {
    struct Case {
        const char* name;
        std::vector<std::string> kinds;
        int shape;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"one", {"none"}, 0},
        {"single transition", {"transition", "none"}, 1},
        {"single hold", {"hold", "none"}, 0},
        {"in", {"transition", "hold", "none"}, 2},
        {"out", {"hold", "transition", "none"}, 3},
        {"two holds", {"hold", "hold", "none"}, 0},
        {"in and out", {"transition", "hold", "transition", "none"}, 4},
        {"last kind plays no part", {"transition", "hold", "transition", "hold"}, 4},
        {"capital Hold is not a hold", {"transition", "Hold", "none"}, 0},
        {"five keyposes", {"transition", "hold", "transition", "hold", "none"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TimingKeypose> keyposes;
        // Rising times keep the kinds in the order listed, since the compiler sorts by time.
        for (std::size_t i = 0; i < c.kinds.size(); ++i) keyposes.push_back({0.1 * static_cast<double>(i), c.kinds[i], false});
        EXPECT_EQ(buildOperationJSON(op(keyposes), {}, {}, {}, {})["hold_shape"], c.shape);
    }
    // An operation without keyposes ignores the spare value and style. The lane name is written
    // with its separator intact. The literal is split because a hex escape takes every hex digit
    // that follows, so the 2 would become part of it.
    json empty = buildOperationJSON({"Scale\x1f" "2", {}}, {{1}}, {{"linear", "none"}}, {}, {});
    EXPECT_EQ(empty, (json{{"lane", "Scale\x1f" "2"}, {"keyposes", json::array()}, {"hold_shape", 0}}));
}

TEST(OperationCompiler, KeyposesOutOfOrderAreSortedWithTheirValues) {
    // A plan that closes one segment after the next opens: each keypose keeps its own value.
    json written = buildOperationJSON(
        op({{0, "transition", false}, {0.6, "hold", false}, {0.5, "transition", false}, {1, "none", false}}),
        {{0}, {6}, {5}, {10}}, {}, {}, {});
    // Values are handed out in plan order, so 6 belongs to 0.6 and 5 to 0.5, and only then are the
    // keyposes sorted. The hold has to be applied after the sort. Before it, the keypose following
    // 0.6 would be the one at 0.5, which would wrongly receive the 6.
    std::vector<double> times;
    Values values;
    for (const json& keypose : written["keyposes"]) {
        times.push_back(keypose["time"].get<double>());
        values.push_back(keypose["values"].get<std::vector<double>>());
    }
    EXPECT_EQ(times, (std::vector<double>{0, 0.5, 0.6, 1}));
    EXPECT_EQ(values, (Values{{0}, {5}, {6}, {6}}));  // the hold from 0.6 now carries 6 to the end
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
