#pragma once

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// The host's own commands that an effect may ask for, such as undo and redo in the host's history.
// A host that offers them implements this interface on the same object as its FxAPIManager.
// Main thread.
class FxCommandAPI {
public:
    virtual ~FxCommandAPI() = default;
    // False when the host does not know the command or cannot run it now.
    virtual bool performCommand(int command) = 0;
};

inline constexpr int kFxCommandUndo = 12;
inline constexpr int kFxCommandRedo = 13;

// The command interface of the host behind `apiManager`; null when it offers none.
inline FxCommandAPI* FxCommandAPIOf(FxAPIManager* apiManager) {
    return dynamic_cast<FxCommandAPI*>(apiManager);
}

}  // namespace vantrel
