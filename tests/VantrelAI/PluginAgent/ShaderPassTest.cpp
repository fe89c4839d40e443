/*
 * Checks the shader pass at two levels: the functions that build prompts and cut code out of a
 * reply, and whole requests run against a scripted model. The request tests use the prompt
 * builders for their expected values, so the literal wording is pinned mainly in the earlier
 * tests. A local request is answered with free text through a runner, a cloud request with a JSON
 * object holding a source string, and in both cases fences around the code are removed.
 */
#include "VantrelAI/PluginAgent/ShaderPass.hpp"

#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"

#include "ScriptedModel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;

// Returns a fixed name and topic list, so a test decides exactly what the registry can find.
class Topics : public AIKnowledgeProvider {
public:
    Topics(std::string name, std::vector<AIKnowledgeTopic> topics) : name_(std::move(name)), topics_(std::move(topics)) {}
    std::string name() const override { return name_; }
    std::vector<AIKnowledgeTopic> topics() const override { return topics_; }

private:
    std::string name_;
    std::vector<AIKnowledgeTopic> topics_;
};

const char* const kCode = "// #template generator\nvoid mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(1); }";

// A reply counts as fenced only if it starts with a fence once outer whitespace is trimmed. Then
// its first line goes and the text is cut at the last fence, which also drops a remark after it.
// With two blocks the inner fences stay, so A, the text between and B come back as one string. The
// one-line case has no line break to end an opening line, so just its closing fence is cut. Prose
// in front leaves the fences in place.
TEST(ShaderPass, ExtractsTheCode) {
    const std::string code = kCode;
    const std::pair<std::string, std::string> cases[] = {
        {"```glsl\n" + code + "\n```", code},
        {"\n```\n" + code + "\n```\nThis shader glows.", code},
        {"```glsl\nA\n```\nbetween\n```glsl\nB\n```", "A\n```\nbetween\n```glsl\nB"},
        {"```glsl x```", "```glsl x"},
        {"```", ""},
        {"```glsl\n" + code, code},  // no closing fence: only the opening line goes
        {"Here is your shader:\n```glsl\n" + code + "\n```", "Here is your shader:\n```glsl\n" + code + "\n```"},
        {"  \n" + code + "\n\n", code},
        {"", ""},
    };
    for (const auto& [reply, expected] : cases) {
        SCOPED_TRACE(reply);
        EXPECT_EQ(extractShaderCode(reply), expected);
    }
}

TEST(ShaderPass, TaskAndInstructionTexts) {
    EXPECT_EQ(shaderTaskText(""), "Write a new shader for the user's request.");
    EXPECT_EQ(shaderTaskText(" \n\t"), "Write a new shader for the user's request.");
    const std::string current = "\n// #tab image\nvoid mainImage(out vec4 c, in vec2 p) {}\n// #tab common\nfloat k;\n  ";
    std::string task = shaderTaskText(current);
    EXPECT_EQ(task.rfind("The user is editing the CURRENT shader below.", 0), 0u);
    // The heading is 18 characters long with its three line breaks, so the slice starts exactly
    // there. The shader's own blank edges must follow unchanged, although blank text on its own
    // counts as no shader.
    EXPECT_EQ(task.substr(task.size() - current.size() - 18), "\n\nCURRENT SHADER:\n" + current);
    EXPECT_NE(task.find("COMPLETE updated shader"), std::string::npos);

    std::string bare = shaderInstructionText("", "a shader plug-in");
    EXPECT_EQ(bare.rfind("You write GLSL shaders for a shader plug-in. ", 0), 0u);
    // Each search starts at the previous hit, so a marker that has moved ahead of its predecessor
    // is not found and the test stops.
    std::size_t at = 0;
    for (const char* marker : {"Rules (follow exactly):", "void mainImage(out vec4 fragColor, in vec2 fragCoord)", "// #template",
                               "\"// #tab <name>\"", "\"buffer-a\" through \"buffer-d\"", "texture(iChannel0, fragCoord/iResolution.xy)",
                               "`iDate`", "line BEFORE each uniform", "no #include",
                               "Output ONLY the shader source. No prose, no explanation."}) {
        SCOPED_TRACE(marker);
        std::size_t found = bare.find(marker, at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    EXPECT_EQ(shaderInstructionText("REF", "a shader plug-in"), "REF\n\n" + bare);
    EXPECT_EQ(shaderLocalSystem("I", "T"), "I\n\nT\n\nOutput ONLY the GLSL source. No JSON, no code fences, no commentary.");
    EXPECT_EQ(authorShaderSchema(), json::parse(R"({"type": "object", "additionalProperties": false, "required": ["source"],
                                                   "properties": {"source": {"type": "string"}}})"));
}

TEST(ShaderPass, ReferenceBlock) {
    AIKnowledgeRegistry empty;
    EXPECT_EQ(shaderAuthoringDocs("glow", AIProvider::anthropic, empty), "");
    EXPECT_EQ(shaderAuthoringDocs("glow", AIProvider::local, empty), "");

    AIKnowledgeRegistry registry;
    registry.registerProvider(std::make_shared<Topics>(
        "Lumeth", std::vector<AIKnowledgeTopic>{{"directives", "The // # directives", "Use #slider for a glow amount."},
                                                {"shaders-faq", "Other", "glow glow glow"},
                                                {"custom-shader", "Templates", "A glow generator template."}}));
    registry.registerProvider(std::make_shared<Topics>(
        "Extra", std::vector<AIKnowledgeTopic>{{"custom-shader", "More", "Second glow source."}}));
    // Topics are ordered by id, not by registration: custom-shader precedes directives although it
    // was registered later. Two providers may share an id, and both bodies then appear in
    // registration order. The faq topic stays out even though its body matches the query, because
    // selection here goes by topic id.
    const std::string cloud = "SHADER REFERENCE (follow these conventions exactly):\n"
                              "\n## custom-shader - Templates\nA glow generator template.\n"
                              "\n## custom-shader - More\nSecond glow source.\n"
                              "\n## directives - The // # directives\nUse #slider for a glow amount.\n";
    EXPECT_EQ(shaderAuthoringDocs("glow", AIProvider::openai, registry), cloud);

    // Locally the retrieval picks pieces of the two topics only, ordered by id.
    std::string local = shaderAuthoringDocs("glow", AIProvider::local, registry);
    EXPECT_EQ(local.rfind("SHADER REFERENCE (follow these conventions exactly):\n\n## custom-shader", 0), 0u);
    EXPECT_EQ(local.find("shaders-faq"), std::string::npos);
    EXPECT_LT(local.find("## custom-shader"), local.find("## directives"));
}

TEST(ShaderPass, LocalRoad) {
    AIKnowledgeRegistry registry;
    ScriptedModel scripted;
    // Both the thinking block and the fence must be gone from the result. The fence is recognised
    // only if the thinking text in front of it is removed first.
    scripted.answer("", "", std::string("<think>Plan: a glow.</think>\n```glsl\n") + kCode + "\n```");
    ShaderRequest request{"make it glow", "a shader plug-in", ""};
    EXPECT_EQ(generateShaderCode(scripted.model(AIProvider::local), {scripted.localRunner(), "gemma"}, registry, request), kCode);
    auto requests = scripted.localRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].modelID, "gemma");
    EXPECT_EQ(requests[0].system, shaderLocalSystem(shaderInstructionText("", "a shader plug-in"),
                                                    "Write a new shader for the user's request."));
    EXPECT_EQ(requests[0].schemaText, "");
    EXPECT_TRUE(requests[0].enableThinking);
    EXPECT_EQ(scripted.calls()[0].userMessage, "make it glow");

    // With no runner supplied, a local request must end in the transform error. FAIL returns from
    // the test instead of throwing, so the handler below cannot hide a missing exception.
    try {
        generateShaderCode(scripted.model(AIProvider::local), AgentFreeText{}, registry, request);
        FAIL() << "expected localUnavailable";
    } catch (const AITransformError& error) {
        EXPECT_STREQ(error.what(), "Couldn't reach the on-device model service.");
    }
}

TEST(ShaderPass, CloudRoad) {
    AIKnowledgeRegistry registry;
    registry.registerProvider(std::make_shared<Topics>("Lumeth", std::vector<AIKnowledgeTopic>{{"directives", "D", "Body"}}));
    const std::string current = "  // #template generator\nvoid mainImage(out vec4 c, in vec2 p) {}\n";
    for (auto [provider, model] : {std::pair{AIProvider::anthropic, "claude-haiku-4-5-20251001"},
                                   std::pair{AIProvider::openai, "gpt-4o-mini"}}) {
        ScriptedModel scripted;
        json reply = {{"source", std::string("```glsl\n") + kCode + "\n```"}};
        scripted.answer("author_shader", "", reply.dump());
        EXPECT_EQ(generateShaderCode(scripted.model(provider), AgentFreeText{}, registry, {"make it red", "a shader plug-in", current}),
                  kCode);
        auto calls = scripted.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].cachedSystemPrefix,
                  shaderInstructionText("SHADER REFERENCE (follow these conventions exactly):\n\n## directives - D\nBody\n",
                                        "a shader plug-in"));
        // The current shader changes from edit to edit, so it travels in the system text and stays
        // out of the cached prefix, which holds the instructions and the reference.
        EXPECT_EQ(calls[0].system, shaderTaskText(current));
        EXPECT_EQ(calls[0].userMessage, "make it red");
        EXPECT_EQ(calls[0].schemaDescription,
                  "Emit the complete GLSL source for the requested shader look/effect - one blob, with `// #tab` markers "
                  "only when it is multi-pass.");
        EXPECT_EQ(calls[0].jsonSchema, authorShaderSchema());
        EXPECT_EQ(calls[0].modelOverride, model);
        EXPECT_TRUE(calls[0].enableThinking);
    }

    // JSON that parses but has no usable source string gives empty code instead of an error, so an
    // empty result is a possible outcome for callers. The last reply shows that unfenced code is
    // trimmed too.
    const std::pair<const char*, const char*> replies[] = {
        {R"({"source": 5})", ""}, {"{}", ""}, {"[\"void main(){}\"]", ""}, {R"({"source": "  x  "})", "x"}};
    for (const auto& [reply, expected] : replies) {
        SCOPED_TRACE(reply);
        ScriptedModel scripted;
        scripted.answer("author_shader", "", reply);
        EXPECT_EQ(generateShaderCode(scripted.model(AIProvider::openai), {}, registry, {"p", "c", ""}), expected);
    }
    // Text that isn't JSON, a bare JSON string and null raise ReplyError, whereas the array above
    // yields empty code.
    for (const char* broken : {"void mainImage() {}", "\"source\"", "null"}) {
        SCOPED_TRACE(broken);
        ScriptedModel scripted;
        scripted.answer("author_shader", "", broken);
        EXPECT_THROW(generateShaderCode(scripted.model(AIProvider::openai), {}, registry, {"p", "c", ""}), ReplyError);
    }
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
