/*
 * Covers the step that has a model choose a generator style index and a palette, then writes them
 * as constant lanes of a timeline edit. The prompt, the schema and the reply parser are tested
 * alone. The full step then runs against a scripted model, and once more through the structured
 * call with the local runner swapped for a scripted one. That runner is shared by the whole
 * process, so the last test has to put the former one back.
 */
#include "VantrelAI/PluginAgent/GeneratorStylePass.hpp"

#include "VantrelAI/Providers/LocalLLM.hpp"

#include "ScriptedModel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;
using Colors = std::vector<std::vector<double>>;

// Builds the expected operation for a lane that keeps one value: a single keypose at time 0 with
// nothing outgoing. The extra braces around the keypose matter, as they make the JSON library
// build an array holding one object and not the object itself. Numbers compare by value, so the
// double 3.0 made here equals an integer 3.
json constantOperation(const std::string& lane, const std::vector<double>& values) {
    return {{"lane", lane}, {"keyposes", {{{"time", 0.0}, {"values", values}, {"outgoing", nullptr}}}}, {"hold_shape", 0}};
}

TEST(GeneratorStylePass, LookPromptAndSchema) {
    const std::string catalog = "0: Mesh gradient\n1: Neon\n2: Grainy";
    std::string prompt = generatorLookPrompt("a gradient generator", catalog, 6);
    EXPECT_EQ(prompt.rfind("You choose an overall LOOK for a gradient generator. ", 0), 0u);
    // The catalog must appear unchanged, since the model answers with an index into it. The 6
    // passed above returns as the upper end of "2..6".
    EXPECT_NE(prompt.find("- \"type\": the generator style INDEX. Available styles:\n" + catalog + "\n"), std::string::npos);
    EXPECT_NE(prompt.find("- \"colors\": 2..6 colours, each [r, g, b, a] in sRGB 0..1"), std::string::npos);
    // A missing "dithering" would give npos, the largest value, so this line also proves that the
    // word is present.
    EXPECT_LT(prompt.find("\"dithering\""), prompt.find("- \"colors\""));
    EXPECT_NE(prompt.find("Color 1 the base, darkest end"), std::string::npos);
    // The schema sets no limits on the index, the number of colours or the components per colour.
    // Replies that differ in these are left to the parser.
    EXPECT_EQ(generatorStyleSchema(), json::parse(R"({"type": "object", "additionalProperties": false, "required": ["type", "colors"],
      "properties": {"type": {"type": "integer"}, "colors": {"type": "array", "items": {"type": "array", "items": {"type": "number"}}}}})"));
}

TEST(GeneratorStylePass, ReadsAndNormalisesReplies) {
    struct Case {
        const char* name;
        const char* reply;
        std::optional<GeneratorStyle> expected;
    };
    // Missing components are filled with 1, so [1, 0, 0] gains full alpha and [] becomes opaque
    // white, while a fifth number is cut. Values outside 0..1, such as 1.7, stay. A type that is
    // missing, text or too big for an int becomes 0, and fractions go toward zero: -2.9 gives -2.
    // Colours are stricter: one bad entry, an empty list or no list rejects the whole reply with
    // nullopt.
    const Case cases[] = {
        {"short colours padded, long ones cut, values unclamped",
         R"({"type": 2, "colors": [[1, 0, 0], [0.2, 0.3, 0.4, 0.5, 0.6], [], [1.7, -0.2, 0, 0.5]]})",
         GeneratorStyle{2, {{1, 0, 0, 1}, {0.2, 0.3, 0.4, 0.5}, {1, 1, 1, 1}, {1.7, -0.2, 0, 0.5}}}},
        {"one colour is enough", R"({"type": 1, "colors": [[0, 0, 0, 1]]})", GeneratorStyle{1, {{0, 0, 0, 1}}}},
        {"missing type is 0", R"({"colors": [[0.5, 0.5, 0.5]]})", GeneratorStyle{0, {{0.5, 0.5, 0.5, 1}}}},
        {"type as text is 0", R"({"type": "3", "colors": [[0, 0, 0]]})", GeneratorStyle{0, {{0, 0, 0, 1}}}},
        {"fraction truncated", R"({"type": 4.6, "colors": [[0, 0, 0]]})", GeneratorStyle{4, {{0, 0, 0, 1}}}},
        {"negative fraction toward zero", R"({"type": -2.9, "colors": [[0, 0, 0]]})", GeneratorStyle{-2, {{0, 0, 0, 1}}}},
        {"index beyond an int is 0", R"({"type": 1e300, "colors": [[0, 0, 0]]})", GeneratorStyle{0, {{0, 0, 0, 1}}}},
        {"hex strings", R"({"type": 1, "colors": ["#ff0000", "#00ff00"]})", std::nullopt},
        {"one entry holds a string", R"({"type": 1, "colors": [[1, 0, 0], [0, "1", 0]]})", std::nullopt},
        {"no colours", R"({"type": 1, "colors": []})", std::nullopt},
        {"colours missing", R"({"type": 1})", std::nullopt},
        {"colours as an object", R"({"type": 1, "colors": {"a": [1, 0, 0]}})", std::nullopt},
        {"array root", R"([{"type": 1, "colors": [[1, 0, 0]]}])", std::nullopt},
        {"not JSON", "Sunset: type 3", std::nullopt},
        {"not UTF-8", "{\"type\": 1, \"colors\": [[1, 0, 0]], \"x\": \"\xff\"}", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseGeneratorStyleReply(c.reply), c.expected);
    }
}

TEST(GeneratorStylePass, CompilesTheLookIntoConstantLanes) {
    // The two rows also differ in the thinking flag, which must reach the model as the request set
    // it.
    for (auto [provider, model, thinking] : {std::tuple{AIProvider::anthropic, "claude-haiku-4-5-20251001", true},
                                             std::tuple{AIProvider::local, "gpt-4o-mini", false}}) {
        ScriptedModel scripted;
        scripted.answer("generator_style", "", R"({"type": 3, "colors": [[0.1, 0, 0.2], [1, 0.5, 0, 1]]})");
        GeneratorStyleRequest request{"a warm sunset", "a gradient generator", "0: Mesh\n3: Sunset", 6, thinking};
        auto document = resolveGeneratorStyle(scripted.model(provider), request);
        ASSERT_TRUE(document.has_value());
        // The order is fixed: "Type", "Color Count", then one lane per colour, numbered from 1.
        // Two colours therefore make four operations, and the first colour, sent with three
        // numbers, is written with alpha 1.
        EXPECT_EQ(json::parse(*document),
                  (json{{"operations",
                         {constantOperation("Type", {3}), constantOperation("Color Count", {2}),
                          constantOperation("Color 1", {0.1, 0, 0.2, 1}), constantOperation("Color 2", {1, 0.5, 0, 1})}}}));
        auto calls = scripted.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].system, "");
        EXPECT_EQ(calls[0].cachedSystemPrefix, generatorLookPrompt("a gradient generator", "0: Mesh\n3: Sunset", 6));
        EXPECT_EQ(calls[0].userMessage, "a warm sunset");
        EXPECT_EQ(calls[0].schemaDescription, "The generator Type index and a harmonious sRGB palette for the requested look.");
        EXPECT_EQ(calls[0].jsonSchema, generatorStyleSchema());
        EXPECT_EQ(calls[0].modelOverride, model);
        EXPECT_EQ(calls[0].enableThinking, thinking);
    }

    // More colours than the generator has are all written, counted as they are.
    auto many = json::parse(buildStyleMutationJSON(0, Colors(8, {0, 0, 0, 1})));
    // Eight colours give 2 + 8 = 10 operations, so "Color 8" sits at index 9. The size is asserted
    // first because indexing a const array past its end is undefined, and in a mutable one it
    // would add null entries.
    ASSERT_EQ(many["operations"].size(), 10u);
    EXPECT_EQ(many["operations"][1], constantOperation("Color Count", {8}));
    EXPECT_EQ(many["operations"][9]["lane"], "Color 8");

    ScriptedModel unusable;
    unusable.answer("generator_style", "", R"({"type": 1, "colors": ["#ff0000"]})");
    // A reply that cannot be used gives nullopt, while a failing call throws, as the next case
    // shows. Callers can thus tell a poor answer from a broken connection.
    EXPECT_EQ(resolveGeneratorStyle(unusable.model(AIProvider::openai), {"neon", "c", "0: Neon", 4, false}), std::nullopt);

    ScriptedModel failing;
    failing.failWith("HTTP 500: busy");
    EXPECT_THROW(resolveGeneratorStyle(failing.model(AIProvider::openai), {"neon", "c", "0: Neon", 4, false}), std::runtime_error);
}

TEST(GeneratorStylePass, RunsThroughTheStructuredCallOnTheLocalProvider) {
    ScriptedModel scripted;
    scripted.knowSchema("generator_style", generatorStyleSchema());
    scripted.answer("generator_style", "", R"({"type": 1, "colors": [[0, 0, 1]]})");
    // The runner is global, so it is saved here and restored before the first ASSERT. A failing
    // ASSERT returns at once, and later tests would then run against this test's model.
    auto previous = LocalLLM::runner();
    LocalLLM::setRunner(scripted.localRunner());
    auto document = resolveGeneratorStyle(structuredModelCall(AIRequestContext{AIProvider::local, std::string("tiny")}),
                                          {"neon blue", "a gradient generator", "1: Neon", 3, true});
    LocalLLM::setRunner(previous);
    ASSERT_TRUE(document.has_value());
    // Indexes 0 and 1 hold "Type" and "Color Count", so the first colour is at 2.
    EXPECT_EQ(json::parse(*document)["operations"][2], constantOperation("Color 1", {0, 0, 1, 1}));
    auto requests = scripted.localRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The model named in the context is the one that runs, although the step asks for a light
    // model of its own through the override.
    EXPECT_EQ(requests[0].modelID, "tiny");
    // The look prompt is the prefix; the empty system text leaves it followed by a blank line.
    EXPECT_EQ(requests[0].system, generatorLookPrompt("a gradient generator", "1: Neon", 3) + "\n\n");
    // Comparing dumped text works because the JSON library keeps object keys sorted, so equal
    // schemas give equal strings.
    EXPECT_EQ(requests[0].schemaText, generatorStyleSchema().dump());
    EXPECT_TRUE(requests[0].enableThinking);
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
