/*
 * Passes a check requested on the update state to the host's function and brings its answer back
 * to the same state by way of the main queue.
 */
#include "VantrelAI/Panel/AIUpdateCheck.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"

namespace vantrel::AIUpdateCheck {

void install(AIUpdateState& state, Check check) {
    // The lambdas copy this pointer, not the state, so the state must outlive the handler and any
    // reply still on its way.
    AIUpdateState* target = &state;
    QVAIUpdate::setCheckHandler(state, [target, check = std::move(check)] {
        check([target](std::optional<std::string> version, std::optional<std::string> notesURL) {
            DispatchQueue::main().async([target, version = std::move(version), notesURL = std::move(notesURL)] {
                QVAIUpdate::setAvailableVersion(*target, version, notesURL);
            });
        });
    });
}

}  // namespace vantrel::AIUpdateCheck
