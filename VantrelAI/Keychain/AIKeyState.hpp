#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Keychain/AIKeychain.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vantrel {

// Which providers can be used now and which one AI requests use.
//
// `configuredProviders` lists the providers with a stored key, in case order, then local when it
// is ready (the machine supports it, the selected local model is downloaded and the helper is
// installed). `activeProvider` is remembered in the user default "com.vantrel.ai.activeProvider";
// every assignment is written there. A refresh follows a first key added or a key deleted
// (AIKeychain) and every change of the local model selection, as a main-queue item.
//
// Main thread only. The process's instance is shared(); tests build their own with create().
class AIKeyState : public std::enable_shared_from_this<AIKeyState> {
public:
    static constexpr std::string_view kActiveProviderKey = "com.vantrel.ai.activeProvider";

    // What the state is worked out from.
    struct Environment {
        UserDefaults* settings = nullptr;
        bool supportsLocal = false;
        std::shared_ptr<LocalModelStore> localModels;  // none: local is never ready
        std::function<bool()> isHelperInstalled;
        std::function<std::vector<AIProvider>()> providersWithKeys;  // AIKeychain's when empty
    };

    // Built on first use over the standard user defaults, this machine, the shared local model
    // store and the installed helper.
    static AIKeyState& shared();
    // Chooses the active provider (the stored one, else local where supported, else anthropic),
    // writes it back and refreshes.
    static std::shared_ptr<AIKeyState> create(Environment environment);

    Observable<std::vector<AIProvider>> configuredProviders;
    Observable<AIProvider> activeProvider{AIProvider::anthropic};

    bool hasAnyKey() const { return !configuredProviders.get().empty(); }
    bool activeIsConfigured() const;

    // Recomputes configuredProviders, then moves a cloud provider that is no longer configured to
    // the first configured one. An empty list, or an active local, never changes activeProvider.
    void refresh();

private:
    explicit AIKeyState(Environment environment);

    Environment environment_;
    Observable<AIProvider>::Subscription persistence_;
    Observable<std::optional<std::string>>::Subscription selectionWatch_;
    AIKeychain::KeyChangeSubscription keyWatch_;
};

}  // namespace vantrel
