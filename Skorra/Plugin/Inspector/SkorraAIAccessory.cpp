/*
 * Builds an AI button for a plug-in, registering the shared knowledge beforehand and tying each
 * prompt to the plug-in's lifetime token.
 */
#include "Skorra/Plugin/Inspector/SkorraAIAccessory.hpp"

#include <mutex>

#include "Skorra/Plugin/Core/Shell/SkorraAIPrompt.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"
#include "VantrelAI/UI/AIBannerHost.hpp"
#include "VantrelKit/QVKitResources.hpp"
#include "VantrelKit/QVUpdateChecker.hpp"

namespace vantrel::SkorraAIAccessory {

QWidget* view(SkorraPlugin& plugin) {
    // If registration throws, std::call_once leaves the flag unset, so the next button tries
    // again.
    static std::once_flag registered;
    std::call_once(registered, [] {
        SkorraAIPrompt::registerKnowledge(AIKnowledgeRegistry::shared(), QVKitBundle(), SkorraLocalizationBundle());
    });
    const std::string productContext = SkorraAIPrompt::productContext();
    return AIBannerHost::makeStandardPluginButton(
        productContext, SkorraAIPrompt::examplePairs(), SkorraAIPrompt::placeholder(),
        QVUpdateChecker::shared().aiUpdateCheck(),
        [owner = &plugin, alive = plugin.lifetimeToken(), productContext](const std::string& prompt) {
            // The token is checked before owner is dereferenced: the button can outlive the
            // plug-in, and a late prompt then does nothing.
            if (!alive.expired()) SkorraAIPrompt::run(*owner, prompt, productContext, true);
        });
}

}  // namespace vantrel::SkorraAIAccessory
