/*
 * Covers the step that asks a model for an easing curve and a modulation for each interval of one
 * lane. It compares the schema and prompt texts, then runs the whole step against a scripted model
 * that answers by schema name and records its calls, and last feeds replies of odd shapes to the
 * parser. The constant lane kInHold serves both the text test and the call test, so a change to it
 * alters the expected texts of both.
 */
#include "VantrelAI/PluginAgent/CurvePass.hpp"

#include "ScriptedModel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;
using Styles = std::vector<StyleChoice>;

const TimingOperation kInHold{"Blur", {{0, "transition", false}, {0.4, "hold", false}, {1, "none", false}}};

TEST(CurvePass, SchemaAndTexts) {
    // "hold" is not among the curves the model may pick, because the keypose kind already settles
    // it. It can still appear in the description of existing intervals further down.
    EXPECT_EQ(curveSchema(), json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["intervals"],
      "properties": {"intervals": {"type": "array", "items": {
        "type": "object", "additionalProperties": false, "required": ["curve", "modulation"],
        "properties": {
          "curve": {"type": "string", "enum": ["linear", "easeIn", "easeOut", "easeInOut", "elastic", "bounce"]},
          "modulation": {"type": "string", "enum": ["none", "wiggle", "oscillate", "handheld"]}}}}}})"));

    EXPECT_EQ(curveContextText(kInHold, {}),
              "Lane: \"Blur\". Intervals to fill (output exactly 2 entries, in order):\n"
              "#0: [0.000..0.400] transition; #1: [0.400..1.000] hold\n\n"
              "No prior curves/modulation on this lane - pick defaults unless the user says otherwise.");

    std::string existing = describeExistingIntervals({{0, 0.5, "easeIn", "none"}, {0.5, 1, "hold", "wiggle"}});
    // rfind with position 0 can match only at the very start, so comparing it with 0 is a prefix
    // test. The middle of the text stays free to change, as the ending is checked apart.
    EXPECT_EQ(existing.rfind("Existing curves/modulation BEFORE this edit: [0.000..0.500] curve=easeIn mod=none; "
                             "[0.500..1.000] curve=hold mod=wiggle. ",
                             0),
              0u)
        << existing;
    EXPECT_TRUE(existing.ends_with("REUSE the existing curve/modulation choice.")) << existing;

    std::string prefix = curveInstructionText("a drawing plug-in");
    EXPECT_EQ(prefix.rfind("Pick the easing curve and modulation for each interval of one lane of an animation in a drawing plug-in", 0), 0u);
    std::size_t at = 0;
    // Each search begins at the previous hit, so the markers must occur in this order. The
    // assertion stops the test before npos could become the next starting point.
    for (const char* marker : {"Curves:", "linear, easeIn, easeOut, easeInOut, elastic, bounce", "\"easeInOut\"",
                               "Modulation:", "none, wiggle, oscillate, handheld", "\"none\"", "with bounce"}) {
        SCOPED_TRACE(marker);
        std::size_t found = prefix.find(marker, at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
}

TEST(CurvePass, CallsWithTheLightModelOfTheProvider) {
    struct Case {
        AIProvider provider;
        const char* model;
    };
    // The local provider is also given "gpt-4o-mini" as its override, so the expected name does
    // not depend on a local model being known here.
    for (const Case& c : {Case{AIProvider::anthropic, "claude-haiku-4-5-20251001"}, Case{AIProvider::openai, "gpt-4o-mini"},
                          Case{AIProvider::local, "gpt-4o-mini"}}) {
        SCOPED_TRACE(c.model);
        ScriptedModel scripted;
        // Two entries answer the two intervals of kInHold, matched by position.
        scripted.answer("plan_curves", "", R"({"intervals": [{"curve": "easeOut", "modulation": "none"},
                                                             {"curve": "linear", "modulation": "wiggle"}]})");
        Styles styles = planCurves(scripted.model(c.provider), "fade in then wiggle", "a shader plug-in", kInHold,
                                   {{0, 1, "linear", "none"}});
        EXPECT_EQ(styles, (Styles{{"easeOut", "none"}, {"linear", "wiggle"}}));
        auto calls = scripted.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].modelOverride, std::optional<std::string>(c.model));
        EXPECT_FALSE(calls[0].enableThinking);
        EXPECT_EQ(calls[0].schemaName, "plan_curves");
        EXPECT_EQ(calls[0].schemaDescription, "Pick the easing curve (for transitions) and modulation (for holds) per interval.");
        EXPECT_EQ(calls[0].userMessage, "fade in then wiggle");
        // The prompt is split by what it depends on: the instruction varies only with the plug-in
        // description and goes into the cached prefix, while the lane and its existing intervals
        // go into the system text.
        EXPECT_EQ(calls[0].cachedSystemPrefix, curveInstructionText("a shader plug-in"));
        EXPECT_EQ(calls[0].system, curveContextText(kInHold, {{0, 1, "linear", "none"}}));
    }
}

// One keypose or none encloses no interval, so the result is empty without a model call. No answer
// is scripted, and the empty call list proves that the model was not asked.
TEST(CurvePass, FewerThanTwoKeyposesMakeNoCall) {
    ScriptedModel scripted;
    EXPECT_TRUE(planCurves(scripted.model(AIProvider::local), "p", "c", {"A", {{0, "none", false}}}, {}).empty());
    EXPECT_TRUE(planCurves(scripted.model(AIProvider::local), "p", "c", {"A", {}}, {}).empty());
    EXPECT_TRUE(scripted.calls().empty());
}

TEST(CurvePass, ParsesRepliesLeniently) {
    struct Case {
        const char* name;
        const char* reply;
        Styles expected;
    };
    // An object that lacks a member is skipped alone, but one element that is not an object
    // empties the whole result. Names are not checked against the schema: "Bounce" and "jitter"
    // come through as written, so whoever uses the styles must cope with unknown names.
    const Case cases[] = {
        {"incomplete element skipped",
         R"({"intervals": [{"curve": "linear", "modulation": "none"}, {"curve": "easeIn"},
                           {"curve": "Bounce", "modulation": "jitter"}]})",
         {{"linear", "none"}, {"Bounce", "jitter"}}},
        {"intervals is a string", R"({"intervals": "linear"})", {}},
        {"empty object", "{}", {}},
        {"root not an object", "[]", {}},
        {"one non-object element", R"({"intervals": [{"curve": "linear", "modulation": "none"}, 1]})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseCurveReply(c.reply), c.expected);
    }
    // Text that is not JSON at all throws, unlike JSON of the wrong shape, which gives an empty
    // list.
    EXPECT_THROW(parseCurveReply("intervals: linear"), ReplyError);
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
