/*
 * Keeps the list of AI providers that can be used now and the one the user has chosen. A changed
 * key or a newly selected local model queues a refresh on the main queue, which rebuilds the list
 * and may move the choice to a usable provider. A subscription made in the constructor writes the
 * choice to the settings.
 */
#include "VantrelAI/Keychain/AIKeyState.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/AIPlatform.hpp"
#include "VantrelAI/Providers/QVAIEngine.hpp"

#include <algorithm>

namespace vantrel {

AIKeyState& AIKeyState::shared() {
    static const std::shared_ptr<AIKeyState> state = [] {
        Environment environment;
        environment.settings = &UserDefaults::standard();
        environment.supportsLocal = AIPlatform::supportsLocal();
        environment.localModels = LocalModelStore::shared().shared_from_this();
        environment.isHelperInstalled = [] { return QVAIEngine::isInstalled(); };
        return create(std::move(environment));
    }();
    return *state;
}

// A factory, because the callbacks need a weak pointer and no shared owner exists yet inside the
// constructor. The environment's settings must not be null.
std::shared_ptr<AIKeyState> AIKeyState::create(Environment environment) {
    std::shared_ptr<AIKeyState> state(new AIKeyState(std::move(environment)));
    UserDefaults& settings = *state->environment_.settings;

    std::optional<AIProvider> stored;
    if (auto raw = settings.string(std::string(kActiveProviderKey))) {
        stored = AIProviders::fromRawValue(*raw);
    }
    // A stored "local" is kept even where local can't run; anything else unknown is replaced.
    state->activeProvider =
        stored.value_or(state->environment_.supportsLocal ? AIProvider::local : AIProvider::anthropic);

    // Weak, so that a watch held by the state doesn't keep the state alive; a refresh still queued
    // when it is gone does nothing.
    std::weak_ptr<AIKeyState> weak = state;
    const auto refreshLater = [weak] {
        DispatchQueue::main().async([weak] {
            if (auto alive = weak.lock()) {
                alive->refresh();
            }
        });
    };
    state->keyWatch_ = AIKeychain::subscribeToKeyChanges(refreshLater);
    if (state->environment_.localModels) {
        state->selectionWatch_ = state->environment_.localModels->selectedModelID.subscribe(
            [refreshLater](const std::optional<std::string>&) { refreshLater(); });
    }
    // Called directly, so the list is filled before the caller gets the state.
    state->refresh();
    return state;
}

AIKeyState::AIKeyState(Environment environment) : environment_(std::move(environment)) {
    // Defaults for callbacks left empty, so refresh can call both without a test.
    if (!environment_.providersWithKeys) {
        environment_.providersWithKeys = [] { return AIKeychain::providersWithKeys(); };
    }
    if (!environment_.isHelperInstalled) {
        environment_.isHelperInstalled = [] { return false; };
    }
    // Subscribed before anyone else, so the choice is stored before other observers hear of it.
    persistence_ = activeProvider.subscribe([this](AIProvider provider) {
        // A failed write is only logged; the choice still holds in memory.
        try {
            environment_.settings->set(std::string(kActiveProviderKey), std::string(rawValue(provider)));
        } catch (const std::exception& e) {
            static const Logger log("com.vantrel", "ai.helper");
            log.error(std::string("could not store the active provider: ") + e.what());
        }
    });
}

bool AIKeyState::activeIsConfigured() const {
    // Reads the list from the last refresh, not the keychain.
    const auto& configured = configuredProviders.get();
    return std::find(configured.begin(), configured.end(), activeProvider.get()) != configured.end();
}

void AIKeyState::refresh() {
    auto list = environment_.providersWithKeys();
    // Cheapest test first; each later one runs only when the earlier held.
    if (environment_.supportsLocal && environment_.localModels && environment_.localModels->hasReadyModel() &&
        environment_.isHelperInstalled()) {
        list.push_back(AIProvider::local);
    }
    // Published before the choice changes, so an observer of activeProvider finds the new list.
    configuredProviders = list;
    const AIProvider active = activeProvider.get();
    // An empty list or an active "local" leaves the choice alone. Local is appended last, so
    // front() is a provider with a key whenever there is one.
    if (!list.empty() && active != AIProvider::local && std::find(list.begin(), list.end(), active) == list.end()) {
        activeProvider = list.front();
    }
}

}  // namespace vantrel
