#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class AIUpdateState;

// Connects a host's own update checker to the AI panel's update notice.
namespace AIUpdateCheck {

// The checker's answer: the available version and the release notes' address, each may be absent.
using Reply = std::function<void(std::optional<std::string> version, std::optional<std::string> notesURL)>;
// The host's check: asks its checker and calls the reply once it knows, on any thread.
using Check = std::function<void(Reply reply)>;

// Makes `check` the update state's check handler, replacing any earlier one: each check the panel
// requests calls it with a fresh reply, and the reply is applied to the state on the main queue
// (QVAIUpdate::setAvailableVersion), since views observe that state on the main thread. Main thread.
void install(AIUpdateState& state, Check check);

}  // namespace AIUpdateCheck

}  // namespace vantrel
