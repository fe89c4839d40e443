/*
 * Holds the process-wide draft state and its partial reset.
 */
#include "VantrelAI/State/AIDraftState.hpp"

namespace vantrel {

AIDraftState& AIDraftState::shared() {
    // Never deleted, so references stay valid during static destruction.
    static AIDraftState* state = new AIDraftState();
    return *state;
}

void AIDraftState::reset() {
    prompt = "";
    pendingAnswer = std::nullopt;
    routingError = std::nullopt;
    routingStatus = std::nullopt;
    didCompleteMutation = false;
    didAnswerQuestion = false;
}

}  // namespace vantrel
