/*
 * Builds the prompt for one shader request, sends it down one of two roads and reduces the reply
 * to bare GLSL. The reference docs are folded into the instruction text, and the task text depends
 * on whether there is a current shader to edit. On the local provider both texts are joined into
 * one system text for a free-text completion; otherwise they travel separately in a structured
 * call whose JSON reply holds the source. Both roads end in extractShaderCode, so a stray code
 * fence is handled the same way on either.
 */
#include "VantrelAI/PluginAgent/ShaderPass.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/PluginAgent/AgentJSON.hpp"

#include <algorithm>
#include <set>

namespace vantrel::AIPluginAgent {
namespace {

// Both provider branches select by this one set: the local one passes it to the registry, the
// other tests each entry against it.
const std::set<std::string>& shaderTopicIDs() {
    static const std::set<std::string> ids = {"custom-shader", "directives"};
    return ids;
}

}  // namespace

std::string shaderAuthoringDocs(std::string_view prompt, AIProvider activeProvider, const AIKnowledgeRegistry& registry) {
    std::vector<AIKnowledgeEntry> entries;
    if (activeProvider == AIProvider::local) {
        entries = registry.relevantEntries(std::string(prompt), 4, shaderTopicIDs(), 10000);
    } else {
        // The prompt plays no part here, so different requests get the same reference text. That
        // matters because the text ends up in the cached prefix of the structured call.
        for (auto& entry : registry.allEntries())
            if (shaderTopicIDs().count(entry.topic.id)) entries.push_back(std::move(entry));
    }
    // The heading must not go out alone: an empty result makes shaderInstructionText leave out the
    // block and its blank line.
    if (entries.empty()) return "";
    // Ids compare as plain strings, so custom-shader comes before directives. Entries that share
    // an id stay in the order the registry gave them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AIKnowledgeEntry& a, const AIKnowledgeEntry& b) { return a.topic.id < b.topic.id; });
    std::string text = "SHADER REFERENCE (follow these conventions exactly):\n";
    for (const auto& entry : entries)
        text += "\n## " + entry.topic.id + " - " + entry.topic.summary + "\n" + entry.topic.content + "\n";
    return text;
}

std::string extractShaderCode(std::string_view text) {
    std::string code = trimWhitespaceAndNewlines(text);
    if (code.rfind("```", 0) == 0) {
        // The whole first line goes because it may carry a language tag such as glsl. A reply that
        // is only an opening fence line has no line feed, so the search below finds that same
        // fence at 0 and the result is empty.
        if (std::size_t lineFeed = code.find('\n'); lineFeed != std::string::npos) code.erase(0, lineFeed + 1);
        // Searching from the back drops closing remarks along with the fence. If the reply broke
        // off before a closing fence, nothing is found and the rest is kept whole.
        if (std::size_t fence = code.rfind("```"); fence != std::string::npos) code.erase(fence);
    }
    return trimWhitespaceAndNewlines(code);
}

std::string shaderInstructionText(std::string_view referenceBlock, std::string_view productContext) {
    std::string text;
    if (!referenceBlock.empty()) {
        text += referenceBlock;
        text += "\n\n";
    }
    text += "You write GLSL shaders for ";
    text += productContext;
    text += R"(. The product is an effect in the common `mainImage` fragment-shader convention: it compiles your source and runs it live on the clip.

Rules (follow exactly):
- Output complete, compilable GLSL. The Image pass is the entry point: `void mainImage(out vec4 fragColor, in vec2 fragCoord)`.
- The Image source declares exactly one "// #template ..." line; the reference says which template types exist and which one fits.
- A single-pass shader is just the Image source, with no marker line around it.
- Only when a shader genuinely needs several passes: put all sections in ONE block, each opened by its own "// #tab <name>" line. The names are "image", "common" and "buffer-a" through "buffer-d", nothing else. Mark sections only when you write more than one. Each pass has its own `mainImage`. "// #tab" is an interchange marker, not a directive: it is stripped before the source is compiled.
- The clip being processed is `iChannel0` (a sampler2D); sample it with `texture(iChannel0, fragCoord/iResolution.xy)`. Process or composite over the footage unless the user clearly wants a look that ignores it.
- These inputs are provided; use them and never redeclare them: `iTime`, `iResolution`, `iChannel0`, `iChannel1`, `iMouse`, `iFrame`, `iTimeDelta`, `iDate`.
- Expose adjustable parameters as uniforms annotated with "// #" directives on the line BEFORE each uniform (see the directives reference), so the user gets inspector and on-screen controls. Prefer a couple of well-named controls (amount, speed, colour) over hard-coded magic numbers.
- Self-contained only: no #include, no textures beyond `iChannel0` and `iChannel1`, no compute. Animate the effect with `iTime` so it moves.
- Output ONLY the shader source. No prose, no explanation.)";
    return text;
}

std::string shaderTaskText(std::string_view currentShaderSource) {
    // Trimming serves the test only; a source that is not blank is appended below exactly as it
    // came.
    if (trimWhitespaceAndNewlines(currentShaderSource).empty()) return "Write a new shader for the user's request.";
    std::string text =
        "The user is editing the CURRENT shader below. Modify it to satisfy the request while preserving everything "
        "that already works and its existing \"// #\" controls. Return the COMPLETE updated shader, not a diff. A "
        "shader carrying \"// #tab\" markers is a multi-pass shader: keep the markers, return every tab whole, and "
        "never flatten them into one pass.\n\nCURRENT SHADER:\n";
    text += currentShaderSource;
    return text;
}

// The free-text road takes a single system text, so rules and task are merged. No schema shapes
// the reply here, which is why the output rule is repeated at the very end.
std::string shaderLocalSystem(std::string_view instructionText, std::string_view taskText) {
    std::string text(instructionText);
    text += "\n\n";
    text += taskText;
    text += "\n\nOutput ONLY the GLSL source. No JSON, no code fences, no commentary.";
    return text;
}

const nlohmann::json& authorShaderSchema() {
    static const nlohmann::json schema = {{"type", "object"},
                                          {"additionalProperties", false},
                                          {"required", {"source"}},
                                          {"properties", {{"source", {{"type", "string"}}}}}};
    return schema;
}

std::string generateShaderCode(const AgentModelCall& model, const AgentFreeText& localRoad,
                               const AIKnowledgeRegistry& registry, const ShaderRequest& request) {
    std::string instructions = shaderInstructionText(
        shaderAuthoringDocs(request.prompt, model.activeProvider, registry), request.productContext);
    std::string task = shaderTaskText(request.currentShaderSource);
    if (model.activeProvider == AIProvider::local)
        return extractShaderCode(completeFreeText(localRoad, shaderLocalSystem(instructions, task), request.prompt));

    AgentCallArguments arguments;
    // The task can contain the whole current shader and so changes from edit to edit. It goes in
    // the system text to keep the cached prefix down to what depends on the product and the
    // registry.
    arguments.system = task;
    arguments.cachedSystemPrefix = instructions;
    arguments.userMessage = request.prompt;
    arguments.schemaName = std::string(kAuthorShaderSchemaName);
    arguments.schemaDescription = std::string(kAuthorShaderSchemaDescription);
    arguments.jsonSchema = authorShaderSchema();
    arguments.modelOverride = lightPassModel(model.activeProvider);
    arguments.enableThinking = true;
    auto parsed = AgentJSON::parse(model.call(arguments));
    // A bare JSON number or string does parse, but it has no members to read, so it is refused
    // like unreadable text.
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
        throw ReplyError(ReplyError::Kind::notJSON, "The AI's reply couldn't be read. Try again.", "author_shader reply is not JSON");
    const auto* source = AgentJSON::member(*parsed, "source");
    // Code may arrive fenced even inside the JSON string, hence the same stripping as on the local
    // road. A missing source is reported as empty text, not as an exception.
    return extractShaderCode(source && source->is_string() ? source->get<std::string>() : std::string());
}

// Both roads are built from one reading of the current context, so the provider choice and the
// local runner belong together.
std::string generateShaderCode(const ShaderRequest& request) {
    AIRequestContext context = AIRequestContext::current();
    return generateShaderCode(structuredModelCall(context), processFreeText(context), AIKnowledgeRegistry::shared(), request);
}

}  // namespace vantrel::AIPluginAgent
