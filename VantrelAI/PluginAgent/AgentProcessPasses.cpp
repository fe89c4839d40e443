/*
 * Fills the AgentPasses slots with functions that forward to the process's own passes.
 * processPasses reads the context while it runs, and the functions it returns work from copies of
 * the model and of what was read. Their arguments are repacked into the form each pass takes, and
 * a pass's errors go through to the caller. Reference text is put together on the main queue while
 * the calling thread waits.
 */
#include "VantrelAI/PluginAgent/AgentProcessPasses.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"
#include "VantrelAI/PluginAgent/AgentFreeText.hpp"
#include "VantrelAI/PluginAgent/AgentTimelineViews.hpp"
#include "VantrelAI/PluginAgent/ExpressionPass.hpp"
#include "VantrelAI/PluginAgent/GeneratorStylePass.hpp"
#include "VantrelAI/PluginAgent/LayerDrawingPass.hpp"
#include "VantrelAI/PluginAgent/ShaderPass.hpp"

#include <algorithm>
#include <limits>

namespace vantrel::AIPluginAgent {

AgentPasses processPasses(const AgentModelCall& model, const AIRequestContext& context) {
    const AgentFreeText freeText = processFreeText(context);
    AgentPasses passes;
    // Captured by value, because the passes are called after this function's locals and parameters
    // are gone.
    passes.generateShaderCode = [model, freeText](const std::string& prompt, const std::string& productContext,
                                                  const std::string& currentShaderSource) {
        return generateShaderCode(model, freeText, AIKnowledgeRegistry::shared(),
                                  ShaderRequest{prompt, productContext, currentShaderSource});
    };
    passes.generateExpressionOps = [model](const std::string& prompt, const std::string& productContext,
                                           const std::string& currentTimelineJSON, const std::string& availableSources,
                                           const std::vector<std::string>& laneLabels) {
        return generateExpressionOps(
            model, AIKnowledgeRegistry::shared(),
            ExpressionRequest{prompt, productContext, currentTimelineJSON, availableSources, laneLabels});
    };
    passes.generateLayers = [model, freeText](const std::string& prompt, const std::string& productContext) {
        LayerDraft draft = generateLayers(model, freeText, prompt, productContext);
        return GeneratedLayers{std::move(draft.svg), std::move(draft.animatePrompt)};
    };
    passes.resolveGeneratorStyle = [model](const std::string& prompt, const std::string& productContext,
                                           const std::string& typeCatalog, std::int64_t maxColors, bool thinking) {
        // The style pass takes an int, so a larger limit is capped before the cast: 5000000000
        // becomes 2147483647 instead of a wrapped number.
        const int colors = static_cast<int>(std::min<std::int64_t>(maxColors, std::numeric_limits<int>::max()));
        return resolveGeneratorStyle(model, GeneratorStyleRequest{prompt, productContext, typeCatalog, colors, thinking});
    };
    const AIProvider provider = context.provider;
    passes.renderDocs = [provider](const std::string& prompt) {
        std::string docs;
        // The block may capture docs and prompt by reference only because sync returns after it
        // has run; an asynchronous post would leave both dangling.
        DispatchQueue::main().sync([&] { docs = renderDocs(prompt, provider, AIKnowledgeRegistry::shared()); });
        return docs;
    };
    return passes;
}

}  // namespace vantrel::AIPluginAgent
