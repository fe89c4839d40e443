#pragma once

#include "VantrelAI/Providers/AIProvider.hpp"

#include <optional>
#include <string>

namespace vantrel {

// What one AI request reads of the process's AI state: the active provider (AIKeyState) and the
// selected local model (LocalModelStore). Those objects belong to the main thread, so a request
// made elsewhere takes this snapshot on the main thread first.
struct AIRequestContext {
    AIProvider provider = AIProvider::anthropic;
    std::optional<std::string> selectedModelID;

    // Reads AIKeyState::shared() and LocalModelStore::shared(): at once on the main thread,
    // otherwise through DispatchQueue::main().sync, which needs the main thread to pump its queue.
    static AIRequestContext current();
};

}  // namespace vantrel
