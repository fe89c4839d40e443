/*
 * Writes the progress of an agent run into a draft state, keeping fields that belong together in
 * step. A run is expected to start with setRouting(true), which drops a leftover cancel request
 * that would otherwise swallow its first error.
 */
#include "VantrelAI/State/AIDraftBridge.hpp"

#include "Platform/Foundation/Logger.hpp"

namespace vantrel {

void QVAIDraft::setRouting(AIDraftState& state, bool routing) {
    if (routing) {
        state.cancelRequested = false;
    }
    state.isRouting = routing;
    if (!routing) {
        state.routingStatus = std::nullopt;
    }
}

void QVAIDraft::setRoutingStatus(AIDraftState& state, std::optional<std::string> status) {
    state.routingStatus = std::move(status);
}

void QVAIDraft::setAnswer(AIDraftState& state, std::optional<std::string> answer) {
    // An absent answer clears the flag too. The answer is stored first, so code reacting to the
    // flag finds it in place.
    const bool answered = answer.has_value();
    state.pendingAnswer = std::move(answer);
    state.didAnswerQuestion = answered;
}

void QVAIDraft::setError(AIDraftState& state, std::optional<std::string> message) {
    // A cancel request is used up by one call, whatever the message; the next error is logged and
    // shown.
    if (state.cancelRequested) {
        state.cancelRequested = false;
        state.routingError = std::nullopt;
        return;
    }
    if (message) {
        // The panel shows the start of it on one line; the log keeps it whole.
        Logger("com.vantrel", "ai").error("AI run failed: " + *message);
    }
    state.routingError = std::move(message);
}

void QVAIDraft::setCompleted(AIDraftState& state, bool completed) { state.didCompleteMutation = completed; }

void QVAIDraft::clearPrompt(AIDraftState& state) { state.prompt = ""; }

}  // namespace vantrel
