/*
 * Covers the pass that asks a model for numbers to fill a lane's new keyposes. The text builders
 * are pinned first and then reused to check the recorded call, and the parser is tested by itself.
 * Shape problems such as a missing values member give an empty result, but a wrong type inside the
 * values array or text that isn't JSON raises ReplyError with a matching kind.
 */
#include "VantrelAI/PluginAgent/ValuePass.hpp"

#include "ScriptedModel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;
using Values = std::vector<std::vector<double>>;

// The preserved keypose at 0 makes this a partial edit: two of the three keyposes need values, and
// the first serves as context.
const TimingOperation kPartly{"Radius", {{0, "transition", true}, {0.5, "hold", false}, {1, "none", false}}};

TEST(ValuePass, SchemaAndTexts) {
    EXPECT_EQ(valueSchema(), json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["values"],
      "properties": {"values": {"type": "array", "items": {"type": "array", "items": {"type": "number"}}}}})"));

    // Positions count the whole lane from zero, preserved keyposes included, so the two new ones
    // are 1 and 2 of 3. The incoming interval is the kind of the keypose before, even when that
    // one is preserved: 0.5 gets transition from the keypose at 0.
    EXPECT_EQ(valueContextText(kPartly, {}),
              "Lane: \"Radius\". You are filling 2 new keypose(s) at times [0.500, 1.000]. Positional context:\n"
              "position 1 of 3: t=0.500 (incoming interval=transition, outgoing interval=hold); "
              "position 2 of 3: t=1.000 (incoming interval=hold, outgoing interval=none)\n\n"
              "No existing values on the lane to anchor to.\n\n"
              "Output exactly 2 value array(s) of length matching the lane's component count.");

    TimingOperation fresh{"X", {{0, "transition", false}, {1, "none", false}}};
    EXPECT_EQ(describeNewKeyposePositions(fresh),
              "position 0 of 2: t=0.000 (incoming interval=(none, first), outgoing interval=transition); "
              "position 1 of 2: t=1.000 (incoming interval=transition, outgoing interval=none)");

    // Times have three decimals, while values are shortened to six significant digits: 0.123456789
    // becomes 0.123457 and 100 stays 100.
    EXPECT_EQ(describeExistingNeighbours({{0, {0.5, 100}}, {0.25, {0.123456789}}}),
              "For continuity, the lane's existing values at preserved keyposes are: t=0.000 -> [0.5, 100]; "
              "t=0.250 -> [0.123457]. When your new keyposes border these, use values that connect smoothly.");

    std::string prefix = valueInstructionText("a shader plug-in", "- \"Radius\": pixels, default 20");
    EXPECT_EQ(prefix.rfind("You resolve numeric values for the NEW keyposes of one lane in a shader plug-in", 0), 0u);
    std::size_t at = 0;
    for (const char* marker : {"ONE value array per new keypose", "Coordinate space (this is the only context you need):\n"
                                                                  "- \"Radius\": pixels, default 20\n\n"
                                                                  "Map the user's request to values:",
                               "\"from A to B\"", "\"to X\"", "DEFAULT", "\"wiggle\"", "\"hold\""}) {
        SCOPED_TRACE(marker);
        std::size_t found = prefix.find(marker, at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
}

TEST(ValuePass, SendsTheCallAndReturnsEveryArray) {
    ScriptedModel scripted;
    // Three arrays come back for two new keyposes, and all three are returned. The pass doesn't
    // enforce the count, so code that pairs values with keyposes has to handle a mismatch.
    scripted.answer("resolve_values", "", R"({"values": [[20], [35.5], [40]]})");
    ValueRequest request{"grow the radius", "a shader plug-in", "- \"Radius\"", kPartly, 4, {{0, {20}}}, true};
    EXPECT_EQ(resolveValues(scripted.model(AIProvider::anthropic), request), (Values{{20}, {35.5}, {40}}));
    auto calls = scripted.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].schemaName, "resolve_values");
    EXPECT_EQ(calls[0].schemaDescription, "Output numeric coordinate values for each keypose of one lane.");
    EXPECT_EQ(calls[0].jsonSchema, valueSchema());
    EXPECT_FALSE(calls[0].modelOverride.has_value());
    EXPECT_TRUE(calls[0].enableThinking);
    EXPECT_EQ(calls[0].userMessage, "grow the radius");
    EXPECT_EQ(calls[0].cachedSystemPrefix, valueInstructionText("a shader plug-in", "- \"Radius\""));
    EXPECT_EQ(calls[0].system, valueContextText(kPartly, {{0, {20}}}));
}

// With nothing new to fill, the pass returns before it reaches the model, so no scripted answer is
// needed.
TEST(ValuePass, AllPreservedMakesNoCall) {
    ScriptedModel scripted;
    ValueRequest request{"p", "c", "", {"X", {{0, "hold", true}, {1, "none", true}}}, 1, {}, false};
    EXPECT_TRUE(resolveValues(scripted.model(AIProvider::local), request).empty());
    EXPECT_TRUE(scripted.calls().empty());
}

TEST(ValuePass, ParsesReplies) {
    struct Case {
        const char* name;
        const char* reply;
        Values expected;
    };
    // An empty inner array keeps its place, so the arrays after it still line up with their
    // keyposes.
    const Case cases[] = {
        {"integers and fractions", R"({"values": [[1, 2.5], [-3]]})", {{1, 2.5}, {-3}}},
        {"no values member", R"({"other": 1})", {}},
        {"values not an array", R"({"values": {"a": 1}})", {}},
        {"root not an object", "[[1]]", {}},
        {"empty arrays kept", R"({"values": [[], [1]]})", {{}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseValueReply(c.reply), c.expected);
    }
}

// One bad entry fails the whole reply, even when the arrays before it are good. This covers a
// string, null and true as well as a bare 2 where an array belongs.
TEST(ValuePass, ANonNumericValueFailsTheReplyInsteadOfBlankingIt) {
    for (const char* reply : {R"({"values": [[1, 2], [3, "x"]]})", R"({"values": [[1], [null]]})", R"({"values": [[1], 2]})",
                              R"({"values": [[true]]})"}) {
        SCOPED_TRACE(reply);
        try {
            parseValueReply(reply);
            // Unlike FAIL, this records the failure and lets the loop go on to the remaining
            // replies.
            ADD_FAILURE() << "no error";
        } catch (const ReplyError& error) {
            EXPECT_EQ(error.kind(), ReplyError::Kind::nonNumericValue);
            EXPECT_STREQ(error.what(), "The AI returned a value that isn't a number. Try again.");
        }
    }
    try {
        parseValueReply("values: 1");
        ADD_FAILURE() << "no error";
    } catch (const ReplyError& error) {
        EXPECT_EQ(error.kind(), ReplyError::Kind::notJSON);
    }
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
