/*
 * Builds agent results and checks raw kind numbers. Each factory sets the kind through the private
 * constructor and then fills the matching field, which keeps kind and content in step.
 */
#include "VantrelAI/PluginAgent/AIPluginResult.hpp"

namespace vantrel {

std::optional<AIPluginResultKind> pluginResultKind(std::int64_t rawValue) {
    // The upper bound is the last enumerator, expression; a kind added after it needs a higher
    // bound here or its number is turned away.
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<AIPluginResultKind>(rawValue);
}

AIPluginResult AIPluginResult::answer(std::string text) {
    AIPluginResult result(AIPluginResultKind::answer);
    result.answer_ = std::move(text);
    return result;
}

AIPluginResult AIPluginResult::mutation(std::string mutationJSON) {
    AIPluginResult result(AIPluginResultKind::mutation);
    result.mutationJSON_ = std::move(mutationJSON);
    return result;
}

// The animate prompt may be absent even in a create result, so readers must test it separately
// from the kind.
AIPluginResult AIPluginResult::create(std::string svg, std::optional<std::string> animatePrompt) {
    AIPluginResult result(AIPluginResultKind::create);
    result.createSVG_ = std::move(svg);
    result.createAnimatePrompt_ = std::move(animatePrompt);
    return result;
}

AIPluginResult AIPluginResult::shader(std::string shaderSource) {
    AIPluginResult result(AIPluginResultKind::shader);
    result.shaderSource_ = std::move(shaderSource);
    return result;
}

AIPluginResult AIPluginResult::expression(std::string expressionOps) {
    AIPluginResult result(AIPluginResultKind::expression);
    result.expressionOps_ = std::move(expressionOps);
    return result;
}

}  // namespace vantrel
