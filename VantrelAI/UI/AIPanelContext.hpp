#pragma once

#include "VantrelAI/Panel/AIConfigTabModel.hpp"
#include "VantrelAI/Panel/AIPromptExample.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class AIDraftState;
class AIKeyState;
class AIPromptRunner;
class AIRecentPrompts;
class AIUpdateState;
class LocalModelStore;

// What a host tells its AI button and popover: its selection count, a description of itself for
// the model, its example prompts, the prompt field's placeholder (the default text when absent),
// whether it is a plug-in (whose agent runs the prompt) and what runs a prompt or instruction.
struct AIPanelInputs {
    int selectedCount = 0;
    std::string productContext;
    std::vector<AIPromptExample> examples;
    std::optional<std::string> placeholder;
    bool isPluginMode = false;
    std::function<void(const std::string&)> onRun;
};

// The shared AI objects a panel's views show and change. Every tool uses the process's objects
// (shared()); tests hand in their own. Main thread.
struct AIPanelContext {
    AIKeyState* keyState = nullptr;
    AIDraftState* draft = nullptr;
    AIRecentPrompts* recents = nullptr;
    AIUpdateState* update = nullptr;
    LocalModelStore* localModels = nullptr;
    AIPromptRunner* runner = nullptr;
    AIConfigTabModel::Services keyServices;  // the keychain and the key check when empty
    std::vector<AIProvider> offeredProviders;
    std::string recommendedModelID;

    // The process's objects and this machine's providers and recommended model.
    static AIPanelContext shared();
};

}  // namespace vantrel
