#pragma once

#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"
#include "VantrelAI/PluginAgent/AgentFreeText.hpp"
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// The shader authoring pass: one complete GLSL text for the shader plug-in, a new shader or the
// current one edited, in the plug-in's interchange form (sections opened by "// #tab" lines when
// there are several). The text is returned for the plug-in to compile; it is never compiled or run
// here. The local provider is asked for the bare source, a cloud provider answers the
// "author_shader" tool. Keeps nothing between calls; blocks for the registry and the model call.
namespace vantrel::AIPluginAgent {

struct ShaderRequest {
    std::string prompt;
    std::string productContext;
    std::string currentShaderSource;  // "" (or blank) for a new shader
};

// Throws the model's and runner's errors, AITransformError::localUnavailable for the local
// provider without a runner, and ReplyError(notJSON) for a cloud reply that is not a JSON object
// or array. A reply without a string "source" gives "".
std::string generateShaderCode(const AgentModelCall& model, const AgentFreeText& localRoad,
                               const AIKnowledgeRegistry& registry, const ShaderRequest& request);
// The same on the process's provider, local model, runner and shared registry.
std::string generateShaderCode(const ShaderRequest& request);

// "SHADER REFERENCE ..." from the topics "custom-shader" and "directives" ordered by id (the local
// provider: the 4 pieces most relevant to the prompt within 10000 characters; a cloud provider:
// the whole topics), or "" when none is found.
std::string shaderAuthoringDocs(std::string_view prompt, AIProvider activeProvider, const AIKnowledgeRegistry& registry);

// The text trimmed and, when it opens with a code fence, without its first line and everything
// from its last "```" on.
std::string extractShaderCode(std::string_view text);

// The pass's texts and schema, as sent.
std::string shaderInstructionText(std::string_view referenceBlock, std::string_view productContext);
std::string shaderTaskText(std::string_view currentShaderSource);
std::string shaderLocalSystem(std::string_view instructionText, std::string_view taskText);
const nlohmann::json& authorShaderSchema();
inline constexpr std::string_view kAuthorShaderSchemaName = "author_shader";
inline constexpr std::string_view kAuthorShaderSchemaDescription =
    "Emit the complete GLSL source for the requested shader look/effect - one blob, with `// #tab` markers only "
    "when it is multi-pass.";

}  // namespace vantrel::AIPluginAgent
