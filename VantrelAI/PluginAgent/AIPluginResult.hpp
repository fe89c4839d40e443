#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// Which field of an AIPluginResult carries the agent's answer. Plug-ins read it as an integer.
enum class AIPluginResultKind : std::int64_t { answer = 0, mutation = 1, create = 2, shader = 3, expression = 4 };

// The kind with the raw value, or nothing outside 0...4.
std::optional<AIPluginResultKind> pluginResultKind(std::int64_t rawValue);

// The one result of an agent run, immutable. Only the agent makes results (one factory per kind);
// every field other than those of its kind is absent.
class AIPluginResult {
public:
    static AIPluginResult answer(std::string text);
    static AIPluginResult mutation(std::string mutationJSON);
    static AIPluginResult create(std::string svg, std::optional<std::string> animatePrompt);
    static AIPluginResult shader(std::string shaderSource);
    static AIPluginResult expression(std::string expressionOps);

    AIPluginResultKind kind() const { return kind_; }
    const std::optional<std::string>& answerText() const { return answer_; }
    const std::optional<std::string>& mutationJSON() const { return mutationJSON_; }
    const std::optional<std::string>& createSVG() const { return createSVG_; }
    const std::optional<std::string>& createAnimatePrompt() const { return createAnimatePrompt_; }
    const std::optional<std::string>& shaderSource() const { return shaderSource_; }
    const std::optional<std::string>& expressionOps() const { return expressionOps_; }

private:
    explicit AIPluginResult(AIPluginResultKind kind) : kind_(kind) {}

    AIPluginResultKind kind_;
    std::optional<std::string> answer_;
    std::optional<std::string> mutationJSON_;
    std::optional<std::string> createSVG_;
    std::optional<std::string> createAnimatePrompt_;
    std::optional<std::string> shaderSource_;
    std::optional<std::string> expressionOps_;
};

// The name plug-ins know the class by.
using QVAIPluginResult = AIPluginResult;

}  // namespace vantrel
