#include "VantrelAI/Requests/AIRequestContext.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"

namespace vantrel {

AIRequestContext AIRequestContext::current() {
    AIRequestContext context;
    // Runs in place on the main thread; from elsewhere it waits for the main queue.
    DispatchQueue::main().sync([&context] {
        context.provider = AIKeyState::shared().activeProvider.get();
        context.selectedModelID = LocalModelStore::shared().selectedModelID.get();
    });
    return context;
}

}  // namespace vantrel
