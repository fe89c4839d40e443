/*
 * Builds the AI button for the inspector and feeds the shared knowledge registry that its prompts
 * draw on. Making a button first runs the document registration, at most once per process, and
 * then hands the kit's button maker the texts, an update check and a run handler. The run handler
 * is the way back into the plug-in, and it checks a lifetime token before touching it.
 */
#include "Lumeth/Plugin/Inspector/LumethAIAccessory.hpp"

#include <mutex>

#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/Shell/LumethAIPrompt.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeBridge.hpp"
#include "VantrelKit/QVExprCatalog.hpp"
#include "VantrelKit/QVKitResources.hpp"
#include "VantrelKit/QVUpdateChecker.hpp"

namespace vantrel::LumethAIAccessory {

void registerKnowledge(AIKnowledgeRegistry& registry, const std::optional<std::filesystem::path>& kitBundle,
                       const std::optional<std::filesystem::path>& pluginBundle) {
    if (kitBundle) QVAIKnowledge::registerSharedTimelineDocs(*kitBundle, registry);
    if (pluginBundle) QVAIKnowledge::registerBundleDocs("Lumeth", *pluginBundle, "AIKnowledge", registry);
    if (kitBundle) {
        QVAIKnowledge::registerBundleDocs("On-Screen Controls", *kitBundle, std::nullopt, {"visibility"}, registry);
        QVAIKnowledge::registerBundleDocs("Audio-Reactive", *kitBundle, std::nullopt,
                                          {"audio-pallix", "audio-shader-directive"}, registry);
    }
    // Registered outside the folder checks, because its text comes from the expression catalogue
    // in code and not from either bundle.
    QVAIKnowledge::registerInlineDoc("Expression Reference", "expression-functions",
                                     "Every expression variable and function with its signature.",
                                     QVExprCatalogMarkdown(), registry);
}

AIUpdateCheck::Check updateCheck(QVUpdateChecker& checker) { return checker.aiUpdateCheck(); }

AIBannerHost::RunHandler runHandler(LumethPlugin& plugin, std::string productContext) {
    return [owner = &plugin, alive = plugin.lifetimeToken(), productContext = std::move(productContext)](
               const std::string& prompt) {
        // The raw pointer may be used only after this check. A button can outlive its plug-in, and
        // the prompt is then dropped.
        if (alive.expired()) return;
        owner->runAIPrompt(prompt, productContext);
    };
}

QWidget* view(LumethPlugin& plugin) {
    static std::once_flag registered;
    // The flag is shared by all plug-in instances, so a second inspector adds no duplicate
    // documents.
    std::call_once(registered, [] {
        registerKnowledge(AIKnowledgeRegistry::shared(), QVKitBundle(), LumethLocalizationBundle());
    });
    const std::string productContext = LumethAIPrompt::productContext();
    return AIBannerHost::makeStandardPluginButton(productContext, LumethAIPrompt::examplePairs(),
                                                  LumethAIPrompt::placeholder(), updateCheck(QVUpdateChecker::shared()),
                                                  runHandler(plugin, productContext));
}

}  // namespace vantrel::LumethAIAccessory
