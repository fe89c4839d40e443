/*
 * Covers the step that has a model write formulas for animation lanes. The helpers are compared
 * first: the lane list made from a timeline, the reference text gathered from a knowledge
 * registry, and the context that joins lanes with available sources. The full step is then run
 * against a scripted model, and the recorded call must hold exactly what those helpers produce.
 * The reply must come back as raw text, and errors of the model must reach the caller.
 */
#include "VantrelAI/PluginAgent/ExpressionPass.hpp"

#include "ScriptedModel.hpp"

#include "PluginAgentFixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;

// Supplies topics set at construction, so each test decides exactly which reference documents the
// registry can find.
class Topics : public AIKnowledgeProvider {
public:
    Topics(std::string name, std::vector<AIKnowledgeTopic> topics) : name_(std::move(name)), topics_(std::move(topics)) {}
    std::string name() const override { return name_; }
    std::vector<AIKnowledgeTopic> topics() const override { return topics_; }

private:
    std::string name_;
    std::vector<AIKnowledgeTopic> topics_;
};

TEST(ExpressionPass, LaneList) {
    const std::string timeline = fixtures::text("expression-timeline.json");
    // The later "Scale" lane replaces the earlier one; unlabelled and number-labelled lanes never show.
    EXPECT_EQ(laneExpressionContext(timeline, {}),
              "- \"Opacity\"\n"
              "- \"uCenter\" (shown as \"Center\x1fPattern\") (3 components)\n"
              "- \"uScaleLater\" (shown as \"Scale\") (2 components)\n"
              "- \"Tint\"\n"
              "- \"Angle\"");
    // With a selection, the output follows the order asked for, not that of the timeline. A lane
    // can be asked for by its label, as "Center\x1fPattern" is found and listed as "uCenter", and
    // names without a match, such as "Missing", are still listed as they stand.
    EXPECT_EQ(laneExpressionContext(timeline, {"Angle", "Missing", "Center\x1fPattern", "uOrphan"}),
              "- \"Angle\"\n"
              "- \"Missing\"\n"
              "- \"uCenter\" (shown as \"Center\x1fPattern\") (3 components)\n"
              "- \"uOrphan\"");

    // The raw string needs its own delimiter j because the formula ends in a parenthesis followed
    // by a quote, which would close a plain raw string early.
    const std::string linked =
        R"j({"lanes": [{"label": "Scale", "key": "uScale", "link_expr": "value * (1 + 0.1*sin(t))", "keyposes": []}]})j";
    EXPECT_EQ(laneExpressionContext(linked, {}), "- \"uScale\" (shown as \"Scale\"), current expression: value * (1 + 0.1*sin(t))");

    // Without a usable lane the placeholder appears only if nothing was selected. A selected name
    // is listed even when the timeline cannot be read.
    for (const char* empty : {"", "not json", "{\"lanes\": []}", "[1]"}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(laneExpressionContext(empty, {}), "(no lanes available)");
        EXPECT_EQ(laneExpressionContext(empty, {"Speed"}), "- \"Speed\"");
    }
}

TEST(ExpressionPass, ReferenceAndSources) {
    AIKnowledgeRegistry empty;
    // No documents give an empty string, not a bare heading, and the instruction then starts with
    // its own first sentence and no blank lines.
    EXPECT_EQ(expressionDocs(empty), "");
    EXPECT_EQ(expressionInstructionText("", "a shader plug-in").rfind("You write EXPRESSIONS for a shader plug-in. An expression drives ONE property", 0), 0u);

    AIKnowledgeRegistry registry;
    registry.registerProvider(std::make_shared<Topics>(
        "Timeline", std::vector<AIKnowledgeTopic>{{"expressions", "s", "EXPR DOC"}, {"keyframes", "s", "KEY DOC"}}));
    registry.registerProvider(std::make_shared<Topics>(
        "Lumeth", std::vector<AIKnowledgeTopic>{{"expression-functions", "s", "FUNC DOC"}, {"expressions", "s", "EXPR 2"}}));
    std::string docs = expressionDocs(registry);
    // Function documents come before general ones. Within the same topic id the order is that of
    // registration, so "EXPR DOC" from Timeline precedes "EXPR 2" from Lumeth although Lumeth
    // sorts first by name. The "keyframes" topic is left out.
    EXPECT_EQ(docs, "EXPRESSION REFERENCE (follow these conventions exactly):\n\nFUNC DOC\n\nEXPR DOC\n\nEXPR 2\n");
    EXPECT_EQ(expressionInstructionText(docs, "X").rfind(docs + "\n\nYou write EXPRESSIONS for X. ", 0), 0u);

    const std::string none = "AVAILABLE LANES (drive these by their quoted id):\n- \"A\"\n\nAVAILABLE SOURCES: none - no other clips "
                             "are available to reference, so use only self-referential formulas (value, t, progress, ct, functions).";
    const std::string listed = "AVAILABLE LANES (drive these by their quoted id):\n- \"A\"\n\nAVAILABLE SOURCES (other clips you may "
                               "reference as ${Clip.Param}; use these names verbatim):\n";
    // Blanks around the sources are trimmed before the test for emptiness, so "  []\n" counts as
    // none. The test is on text and not on parsed JSON: "[ ]" with a blank inside is listed like
    // real sources.
    const std::pair<const char*, std::string> cases[] = {
        {"", none},
        {" \n ", none},
        {"  []\n", none},
        {"[ ]", listed + "[ ]"},
        {"\n[{\"clip\": \"Title\", \"params\": [\"Opacity\"]}]  ", listed + "[{\"clip\": \"Title\", \"params\": [\"Opacity\"]}]"},
    };
    for (const auto& [sources, expected] : cases) {
        SCOPED_TRACE(sources);
        EXPECT_EQ(expressionContextText("- \"A\"", sources), expected);
    }
}

TEST(ExpressionPass, SendsOneCallAndReturnsTheReplyUnchanged) {
    AIKnowledgeRegistry registry;
    registry.registerProvider(std::make_shared<Topics>("Lumeth", std::vector<AIKnowledgeTopic>{{"expressions", "s", "Use t."}}));
    // The odd spacing and the key order are deliberate, since parsing the reply and writing it out
    // again would change both and fail the comparison.
    const std::string reply = "{ \"operations\" : [ {\"expression\": \"value + sin(t)\", \"lane\": \"uScale\"} ] }";
    for (auto [provider, model] : {std::pair{AIProvider::anthropic, "claude-haiku-4-5-20251001"},
                                   std::pair{AIProvider::openai, "gpt-4o-mini"}, std::pair{AIProvider::local, "gpt-4o-mini"}}) {
        ScriptedModel scripted;
        scripted.answer("author_expression", "", reply);
        ExpressionRequest request{"wobble the scale", "a shader plug-in",
                                  R"({"lanes": [{"label": "Scale", "key": "uScale", "keyposes": []}]})", "[]", {}};
        EXPECT_EQ(generateExpressionOps(scripted.model(provider), registry, request), reply);
        auto calls = scripted.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].cachedSystemPrefix,
                  expressionInstructionText("EXPRESSION REFERENCE (follow these conventions exactly):\n\nUse t.\n", "a shader plug-in"));
        // The request passes "[]" as sources, and the expected text is built from an empty string:
        // both must lead to the same wording.
        EXPECT_EQ(calls[0].system, expressionContextText("- \"uScale\" (shown as \"Scale\")", ""));
        EXPECT_EQ(calls[0].userMessage, "wobble the scale");
        EXPECT_EQ(calls[0].schemaDescription, "Emit one formula-driven expression per target property lane.");
        EXPECT_EQ(calls[0].jsonSchema, json::parse(R"({"type": "object", "additionalProperties": false, "required": ["operations"],
          "properties": {"operations": {"type": "array", "items": {"type": "object", "additionalProperties": false,
            "required": ["lane", "expression"], "properties": {"lane": {"type": "string"}, "expression": {"type": "string"}}}}}})"));
        EXPECT_EQ(calls[0].modelOverride, model);
        // Thinking is on for each of the three providers, including the local one, because the
        // step itself asks for it.
        EXPECT_TRUE(calls[0].enableThinking);
    }

    // An empty result and the model's errors pass through as they are.
    ScriptedModel scripted;
    scripted.answer("author_expression", "", "{\"operations\":[]}");
    // An empty registry, timeline and source text do not stop the call. The model is still asked,
    // with the placeholder in the lane list, and a reply without operations is a valid result.
    EXPECT_EQ(generateExpressionOps(scripted.model(AIProvider::openai), AIKnowledgeRegistry{}, {"p", "c", "", "", {}}),
              "{\"operations\":[]}");
    EXPECT_EQ(scripted.calls()[0].system.find("AVAILABLE LANES (drive these by their quoted id):\n(no lanes available)\n\n"), 0u);
    ScriptedModel failing;
    failing.failWith("Missing API key");
    // The failure is not turned into an empty reply, so callers have to catch it.
    EXPECT_THROW(generateExpressionOps(failing.model(AIProvider::openai), AIKnowledgeRegistry{}, {"p", "c", "", "", {}}),
                 std::runtime_error);
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
