#pragma once

#include "VantrelAI/State/AIDraftState.hpp"

#include <optional>
#include <string>

namespace vantrel {

// QVAIDraft: how plug-in and host code reports the progress of an agent run into the process's
// AIDraftState. Class methods only; each changes the shared state on the calling thread, so callers
// call on the main thread (completion handlers run there). The overloads taking a state exist for
// tests and for code that holds its own state object.
class QVAIDraft {
public:
    static void setRouting(bool routing) { setRouting(AIDraftState::shared(), routing); }
    static void setRoutingStatus(std::optional<std::string> status) {
        setRoutingStatus(AIDraftState::shared(), std::move(status));
    }
    static void setAnswer(std::optional<std::string> answer) { setAnswer(AIDraftState::shared(), std::move(answer)); }
    static void setError(std::optional<std::string> message) { setError(AIDraftState::shared(), std::move(message)); }
    static void setCompleted(bool completed) { setCompleted(AIDraftState::shared(), completed); }
    static void clearPrompt() { clearPrompt(AIDraftState::shared()); }

    // Starting a run clears a stale cancel request; ending one clears the progress line.
    static void setRouting(AIDraftState& state, bool routing);
    static void setRoutingStatus(AIDraftState& state, std::optional<std::string> status);
    // A present answer, even an empty one, marks the question answered.
    static void setAnswer(AIDraftState& state, std::optional<std::string> answer);
    // The error of a run the user cancelled is dropped, and the cancel request cleared.
    static void setError(AIDraftState& state, std::optional<std::string> message);
    static void setCompleted(AIDraftState& state, bool completed);
    static void clearPrompt(AIDraftState& state);
};

using AIDraftBridge = QVAIDraft;

}  // namespace vantrel
