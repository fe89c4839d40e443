// The shared AI objects of one widget test: a key state whose stored keys the test sets, its own
// draft, recents, update notice, local model store and prompt runner. Header only.
#pragma once

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Panel/AIPromptRunner.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIRecentPrompts.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"
#include "VantrelAI/UI/AIPanelContext.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace vantrel::testing {

class AIPanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApplication();
        drainMainQueue();
    }

    // Builds the key state afresh with these stored keys and this active provider. Views made over
    // an earlier one keep it.
    void useKeys(std::vector<AIProvider> keys, AIProvider active) {
        if (keyState) {
            earlierKeyStates.push_back(keyState);
        }
        withKeys = std::move(keys);
        settings.set(std::string(AIKeyState::kActiveProviderKey), std::string(rawValue(active)));
        AIKeyState::Environment environment;
        environment.settings = &settings;
        environment.supportsLocal = true;
        environment.providersWithKeys = [this] { return withKeys; };
        keyState = AIKeyState::create(std::move(environment));
    }

    AIPanelContext context() {
        if (!keyState) {
            useKeys({}, AIProvider::anthropic);
        }
        AIPanelContext made;
        made.keyState = keyState.get();
        made.draft = &draft;
        made.recents = &recents;
        made.update = &update;
        made.localModels = localModels.get();
        made.runner = runner.get();
        made.offeredProviders = AIProviders::availableCases(true);
        made.recommendedModelID = "qwen3-14b";
        return made;
    }

    TemporaryFolder folder;
    ScopedEnvironment container{"VANTREL_GROUP_CONTAINER", (folder / "group").string()};
    UserDefaults settings{"com.vantrel", folder / "config"};
    std::vector<AIProvider> withKeys;
    std::vector<std::shared_ptr<AIKeyState>> earlierKeyStates;
    std::shared_ptr<AIKeyState> keyState;
    AIDraftState draft;
    AIRecentPrompts recents{settings};
    AIUpdateState update;
    std::shared_ptr<LocalModelStore> localModels =
        LocalModelStore::create(settings, {[] { return std::shared_ptr<LocalLLMRunner>(); }, std::chrono::seconds(1)});
    std::shared_ptr<AIPromptRunner> runner = AIPromptRunner::create(draft, recents, {});
};

}  // namespace vantrel::testing
