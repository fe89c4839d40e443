/*
 * Fills a context with plain pointers to the process's shared objects, which it doesn't own, so
 * copies of the context all reach the same state.
 */
#include "VantrelAI/UI/AIPanelContext.hpp"

#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Panel/AIPromptRunner.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIRecentPrompts.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"

namespace vantrel {

// keyServices keeps its default value. The provider list and the model ID are read once here, so a
// context already handed out keeps the values it got.
AIPanelContext AIPanelContext::shared() {
    AIPanelContext context;
    context.keyState = &AIKeyState::shared();
    context.draft = &AIDraftState::shared();
    context.recents = &AIRecentPrompts::shared();
    context.update = &AIUpdateState::shared();
    context.localModels = &LocalModelStore::shared();
    context.runner = &AIPromptRunner::shared();
    context.offeredProviders = AIProviders::availableCases();
    context.recommendedModelID = LocalModelCatalog::recommendedModelID();
    return context;
}

}  // namespace vantrel
