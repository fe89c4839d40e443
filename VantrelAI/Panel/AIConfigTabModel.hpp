#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class AIKeyState;

// The rules of the AI popover's config tab for a cloud provider: the key form edits the active
// provider's key. Save tests the typed key with the provider and stores it only when the provider
// accepts it; Delete removes the stored key. The tab never shows a stored key, only whether one
// exists, and the typed key lives only in this model until it reaches the keychain.
//
// Main thread. The test and the store run on a background queue and finish even when the tab is
// gone; the key is always stored for the provider it was tested with.
class AIConfigTabModel : public std::enable_shared_from_this<AIConfigTabModel> {
public:
    struct Status {
        enum class Kind { failure, idle, validating, success };
        Kind kind = Kind::idle;
        std::string message;  // failure only
        bool operator==(const Status&) const = default;
    };

    // Blocking services, called on a background queue (validate, save) or the main thread (load,
    // remove). Each throws an exception whose what() is the text to show.
    struct Services {
        std::function<void(const std::string& key, AIProvider provider)> validate;  // AIKeyValidator's when empty
        std::function<void(const std::string& key, AIProvider provider)> save;      // AIKeychain's when empty
        std::function<std::optional<std::string>(AIProvider provider)> load;        // AIKeychain's when empty
        std::function<void(AIProvider provider)> remove;                            // AIKeychain's when empty
    };

    static std::shared_ptr<AIConfigTabModel> create(AIKeyState& keyState, Services services);
    static std::shared_ptr<AIConfigTabModel> create(AIKeyState& keyState);

    Observable<Status> status;
    Observable<bool> savedKeyExists{false};

    AIProvider provider() const;
    // The local provider shows the on-device models instead of the key form.
    bool showsKeyForm() const { return provider() != AIProvider::local; }

    // The key field: its text as typed (never trimmed), its placeholder, and whether it takes input.
    void setKeyInput(std::string key) { keyInput_ = std::move(key); }
    const std::string& keyInput() const { return keyInput_; }
    std::string placeholder() const;
    bool isFieldEnabled() const { return status.get().kind != Status::Kind::validating; }

    struct StatusLine {
        enum class Tone { secondary, success, failure };
        std::string text;
        std::string symbol;
        Tone tone = Tone::secondary;
    };
    // Nothing while idle.
    std::optional<StatusLine> statusLine() const;

    bool isSaveEnabled() const { return !keyInput_.empty() && isFieldEnabled(); }
    bool showsDelete() const { return savedKeyExists.get(); }
    bool isDeleteEnabled() const { return isFieldEnabled(); }
    // The provider's key console; nothing for a provider without one.
    std::optional<std::string> consoleURL() const { return keyConsoleURL(provider()); }

    // Back to idle with an empty field, and whether the keychain holds a key. Runs at creation and
    // whenever the active provider changes.
    void refreshState();
    // Tests the typed key, then stores it; `finished` (optional) runs on the main thread after.
    void saveWithValidation(std::function<void()> finished = {});
    void deleteKey();

    // Localised texts of the form.
    static std::string keyLabel();
    static std::string getKeyTitle();
    static std::string deleteTitle();
    static std::string saveTitle();

private:
    AIConfigTabModel(AIKeyState& keyState, Services services);

    AIKeyState& keyState_;
    Services services_;
    std::string keyInput_;
    // Counts refreshes, so a test that ends after the form moved on leaves the new form alone.
    std::uint64_t formGeneration_ = 0;
    AIProvider shownProvider_ = AIProvider::anthropic;
    Observable<AIProvider>::Subscription providerWatch_;
};

}  // namespace vantrel
