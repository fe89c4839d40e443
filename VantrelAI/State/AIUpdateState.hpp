#pragma once

#include "Platform/Foundation/Observable.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

// The notice that a newer version of the AI component is available, and the host's hook that
// starts a check. Nothing of it is persisted. Main thread only.
class AIUpdateState {
public:
    static AIUpdateState& shared();

    Observable<std::optional<std::string>> availableVersion;
    Observable<bool> dismissed{false};
    std::optional<std::string> notesURL;
    std::function<void()> onCheckRequested;
};

// QVAIUpdate: the host's class methods for the update notice.
class QVAIUpdate {
public:
    static void setCheckHandler(std::function<void()> handler) { setCheckHandler(AIUpdateState::shared(), std::move(handler)); }
    static void setAvailableVersion(std::optional<std::string> version, std::optional<std::string> notesURL) {
        setAvailableVersion(AIUpdateState::shared(), std::move(version), std::move(notesURL));
    }

    // An empty handler removes the hook.
    static void setCheckHandler(AIUpdateState& state, std::function<void()> handler);
    // An absent or empty version clears the notice; the notes URL is kept only when it is a valid
    // URL. Never touches `dismissed`: a notice the user closed stays closed in this process.
    static void setAvailableVersion(AIUpdateState& state, std::optional<std::string> version,
                                    std::optional<std::string> notesURL);
};

using AIUpdateBridge = QVAIUpdate;

// True when the text is a well-formed absolute or relative URL reference: no spaces, control
// characters or bare non-ASCII, and every "%" followed by two hex digits.
bool isValidURLString(const std::string& text);

}  // namespace vantrel
