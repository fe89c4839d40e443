#pragma once

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Skorra/Plugin/Core/SkorraLayerListModel.hpp"

namespace vantrel {

// The layer list's store in a plug-in instance: the layer parameter read and written inside the
// host's undoable parameter actions, undo groups and the host's undo and redo commands. Without an
// API manager nothing is read or written and edits run ungrouped. Main thread.
class SkorraHostLayerListStore : public SkorraLayerListStore {
public:
    // `owner` identifies the list to the host in its actions (null: the action interface).
    SkorraHostLayerListStore(FxAPIManager* apiManager, const void* owner) : apiManager_(apiManager), owner_(owner) {}

    std::string readLayerText() override;
    bool writeLayerText(const std::string& text) override;
    void runInUndoGroup(const std::string& undoName, const std::function<void()>& edit) override;
    void performHostCommand(int command) override;

private:
    FxAPIManager* apiManager_;
    const void* owner_;
};

}  // namespace vantrel
