/*
 * Covers the pass that asks a model for keypose times and turns its reply into lane operations.
 * One test follows a request through the scripted model and checks which text lands in the cached
 * prefix, the system text and the user message. Parsing is lenient, so a bad reply shrinks to a
 * smaller or empty plan, while a failure of the call itself reaches the caller. Phases are a
 * second reply form, and a separate function converts them to operations.
 */
#include "VantrelAI/PluginAgent/TimingPlanPass.hpp"

#include "ScriptedModel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;
using Keyposes = std::vector<TimingKeypose>;

// The comparison is between parsed JSON values, so the order of object members doesn't matter, but
// the order inside the required and enum arrays does.
TEST(TimingPlanPass, SchemaIsExactlyTheReplyShape) {
    json expected = json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["operations", "phases"],
      "properties": {
        "operations": {"type": "array", "items": {
          "type": "object", "additionalProperties": false, "required": ["lane", "keyposes"],
          "properties": {
            "lane": {"type": "string"},
            "keyposes": {"type": "array", "items": {
              "type": "object", "additionalProperties": false, "required": ["time", "interval_kind", "is_preserved"],
              "properties": {
                "time": {"type": "number"},
                "interval_kind": {"type": "string", "enum": ["hold", "transition", "none"]},
                "is_preserved": {"type": "boolean"}}}}}}},
        "phases": {"type": "array", "items": {
          "type": "object", "additionalProperties": false, "required": ["start", "end", "lanes"],
          "properties": {
            "start": {"type": "number"},
            "end": {"type": "number"},
            "lanes": {"type": "array", "items": {
              "type": "object", "additionalProperties": false, "required": ["lane", "kind"],
              "properties": {
                "lane": {"type": "string"},
                "kind": {"type": "string", "enum": ["transition", "hold"]}}}}}}}}})");
    EXPECT_EQ(timingPlanSchema(), expected);
}

TEST(TimingPlanPass, SendsInstructionContextAndPromptApart) {
    ScriptedModel scripted;
    scripted.answer("plan_timing", "", R"({"operations": [], "phases": []})");
    std::string schema;
    // Twelve lane lines go in, each ending in a line break, which is four more than the prompt may
    // carry.
    for (int line = 1; line <= 12; ++line) schema += "- \"Lane" + std::to_string(line) + "\": line " + std::to_string(line) + "\n";
    TimingPlanRequest request{"Fade the blur in over 1 second", "a shader plug-in for a video editor", schema,
                              R"({"lanes":[]})", 4, "Basic", true};
    TimingPlan plan = planTiming(scripted.model(AIProvider::anthropic), request);
    EXPECT_TRUE(plan.operations.empty());
    EXPECT_TRUE(plan.phases.empty());

    auto calls = scripted.calls();
    ASSERT_EQ(calls.size(), 1u);
    const AgentCallArguments& call = calls[0];
    EXPECT_EQ(call.schemaName, "plan_timing");
    EXPECT_EQ(call.schemaDescription, "Lay out lane keypose times and whether each interval is a hold or a transition.");
    EXPECT_EQ(call.jsonSchema, timingPlanSchema());
    EXPECT_EQ(call.userMessage, "Fade the blur in over 1 second");
    EXPECT_TRUE(call.enableThinking);
    EXPECT_FALSE(call.modelOverride.has_value());
    // Clip length, mode and timeline state differ between requests, so they are kept apart from
    // the cached prefix. The duration 4 is written with three decimals.
    EXPECT_EQ(call.system, "Clip duration: 4.000s. Mode: Basic.\n\nCurrent timeline state (for partial-edit context):\n"
                           "{\"lanes\":[]}");

    const std::string& prefix = call.cachedSystemPrefix;
    EXPECT_EQ(prefix.rfind("Plan the keypose STRUCTURE for animation requests in a shader plug-in for a video editor", 0), 0u);
    // The sections reach the model in their order.
    std::size_t at = 0;
    // Searching from the last hit onward makes this a check of order as well as presence.
    for (const char* marker : {"Per keypose:", "Mode rules:", "Pattern table. Substitute the formulas yourself.",
                               "There is no pattern H.", "DEFAULT VALUES:",
                               "MULTI-LANE / TEMPORAL PROMPTS - use `phases` instead of operations.",
                               "PARTIAL EDIT (critical):", "Available lanes:\n"}) {
        SCOPED_TRACE(marker);
        std::size_t found = prefix.find(marker, at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    // The heading and its line break take 17 characters, so the rest is the bare lane list. The
    // first name is found at index 2, behind the dash and space. Its closing quote matters:
    // without it the search would also accept Lane10 to Lane12.
    std::string lanes = prefix.substr(prefix.find("Available lanes:\n") + 17);
    EXPECT_EQ(lanes.find("\"Lane1\""), 2u);
    EXPECT_NE(lanes.find("- \"Lane8\": line 8"), std::string::npos);
    EXPECT_EQ(lanes.find("Lane9"), std::string::npos);
    EXPECT_EQ(lanes.back(), '8');  // eight lines, no trailing break
}

TEST(TimingPlanPass, ContextFormatsTheDuration) {
    // Two thirds rounds to 0.667 rather than being cut to 0.666. With no lane text the instruction
    // still ends in the 17-character heading.
    EXPECT_EQ(timingContextText(2.0 / 3.0, "Advanced", "{}"),
              "Clip duration: 0.667s. Mode: Advanced.\n\nCurrent timeline state (for partial-edit context):\n{}");
    EXPECT_EQ(timingInstructionText("x", "").substr(timingInstructionText("x", "").size() - 17), "Available lanes:\n");
}

// Parsing doesn't throw on these replies. Text that isn't JSON, or whose root isn't an object,
// gives the same empty plan as a reply with two empty arrays, so a caller can't tell them apart
// from the result.
TEST(TimingPlanPass, ParsesRepliesLeniently) {
    struct Case {
        const char* name;
        const char* reply;
        TimingPlan expected;
    };
    // A keypose needs a numeric time and an interval kind; without either it is dropped, so 0.5
    // and the string "1" disappear. A missing or non-boolean preserved flag becomes false. An
    // array holding a non-object element is rejected whole: lane B is lost because of its keypose
    // 1, and a stray 5 among the operations removes lane A as well. An empty keypose array is
    // valid and keeps its lane. In phases, unknown kinds and an end before the start pass through
    // unchanged, so later code can't rely on either.
    const Case cases[] = {
        {"empty arrays", R"({"operations": [], "phases": []})", {}},
        {"not json", "Sure! Here is the plan", {}},
        {"not an object", "[1]", {}},
        {"operation with no keyposes", R"({"operations": [{"lane": "Blur", "keyposes": []}]})", {{{"Blur", {}}}, {}}},
        {"keypose defaults and drops",
         R"({"operations": [{"lane": "Blur", "keyposes": [
             {"time": 0, "interval_kind": "transition"},
             {"time": 0.5, "is_preserved": true},
             {"time": 1.4, "interval_kind": "none", "is_preserved": "yes"},
             {"time": "1", "interval_kind": "none"}]}]})",
         {{{"Blur", Keyposes{{0, "transition", false}, {1.4, "none", false}}}}, {}}},
        {"malformed operations dropped",
         R"({"operations": [{"lane": 3, "keyposes": []}, {"lane": "A"}, {"lane": "B", "keyposes": [1]},
                            {"lane": "C", "keyposes": []}]})",
         {{{"C", {}}}, {}}},
        {"one non-object element voids the array", R"({"operations": [{"lane": "A", "keyposes": []}, 5]})", {}},
        {"keyposes sorted by time, ties kept in order",
         R"({"operations": [{"lane": "A", "keyposes": [
             {"time": 1, "interval_kind": "none", "is_preserved": false},
             {"time": 0, "interval_kind": "transition", "is_preserved": false},
             {"time": 0.5, "interval_kind": "hold", "is_preserved": true},
             {"time": 0.5, "interval_kind": "transition", "is_preserved": false}]}]})",
         {{{"A", Keyposes{{0, "transition", false}, {0.5, "hold", true}, {0.5, "transition", false}, {1, "none", false}}}}, {}}},
        {"phases read, lanes without kind dropped",
         R"({"operations": [], "phases": [
             {"start": 0, "end": 0.5, "lanes": [{"lane": "X"}]},
             {"start": 0.8, "end": 0.2, "lanes": [{"lane": "Y", "kind": "wobble"}]},
             {"start": "0", "end": 1, "lanes": []},
             {"start": 0, "end": 1}]})",
         {{}, {{0, 0.5, {}}, {0.8, 0.2, {{"Y", "wobble"}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseTimingPlan(c.reply), c.expected);
    }
}

// Each lane's segments are put in order of start. A segment opens with a keypose of its own kind
// and closes with a hold if another one follows later, or with none if it is the last. The closing
// keypose is left out when the next segment starts at that point, because that segment's opening
// keypose takes its place.
TEST(TimingPlanPass, DerivesOperationsFromPhases) {
    struct Case {
        const char* name;
        std::vector<Phase> phases;
        std::vector<TimingOperation> expected;
    };
    // In the gap case the phases arrive out of order; the segment from 0 to 0.3 closes with a hold
    // at 0.3, which lasts until 0.6. In the near-touching case the later time, 0.5000005,
    // survives. For two entries in one phase, the first ends at 1 while the second starts at 0, so
    // both closings remain: hold, then none, both at time 1. Equal times must keep this order, or
    // the lane would no longer end in none.
    const Case cases[] = {
        {"X and then Y",
         {{0, 0.5, {{"X", "transition"}}}, {0.5, 1, {{"Y", "transition"}}}},
         {{"X", {{0, "transition", false}, {0.5, "none", false}}}, {"Y", {{0.5, "transition", false}, {1, "none", false}}}}},
        {"touching segments of one lane collapse",
         {{0, 0.4, {{"X", "transition"}}}, {0.4, 1, {{"X", "hold"}}}},
         {{"X", {{0, "transition", false}, {0.4, "hold", false}, {1, "none", false}}}}},
        {"a gap is held",
         {{0.6, 1, {{"X", "transition"}}}, {0, 0.3, {{"X", "transition"}}}},
         {{"X", {{0, "transition", false}, {0.3, "hold", false}, {0.6, "transition", false}, {1, "none", false}}}}},
        {"boundaries within a millionth collapse",
         {{0, 0.5, {{"X", "transition"}}}, {0.5000005, 1, {{"X", "hold"}}}},
         {{"X", {{0, "transition", false}, {0.5000005, "hold", false}, {1, "none", false}}}}},
        {"lanes sorted by name", {{0, 1, {{"b", "transition"}, {"a", "hold"}}}},
         {{"a", {{0, "hold", false}, {1, "none", false}}}, {"b", {{0, "transition", false}, {1, "none", false}}}}},
        {"two entries in one phase keep their order",
         {{0, 1, {{"X", "transition"}, {"X", "hold"}}}},
         {{"X", {{0, "transition", false}, {0, "hold", false}, {1, "hold", false}, {1, "none", false}}}}},
        {"phase without lanes", {{0, 1, {}}}, {}},
        // Overlapping segments would close one segment after the next opens; the keyposes come
        // out in time order so the compiler and the merge see a consistent lane.
        {"overlap sorted by time",
         {{0, 0.6, {{"X", "transition"}}}, {0.5, 1, {{"X", "hold"}}}},
         {{"X", {{0, "transition", false}, {0.5, "hold", false}, {0.6, "hold", false}, {1, "none", false}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deriveOperationsFromPhases(c.phases), c.expected);
    }
}

TEST(TimingPlanPass, CallErrorsPropagate) {
    ScriptedModel scripted;
    scripted.failWith("Missing API key");
    TimingPlanRequest request{"p", "c", "", "{}", 1, "Basic", false};
    // The inner handler checks the message and then rethrows; without the rethrow the outer check
    // would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                planTiming(scripted.model(AIProvider::openai), request);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Missing API key");
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
