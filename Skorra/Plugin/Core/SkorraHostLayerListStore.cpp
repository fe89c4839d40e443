#include "Skorra/Plugin/Core/SkorraHostLayerListStore.hpp"

#include "Platform/FxPlug/FxCommandAPI.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "VantrelKit/QVCustomParams.hpp"

namespace vantrel {

std::string SkorraHostLayerListStore::readLayerText() {
    return SkorraReadLayerParameterText(apiManager_, owner_);
}

bool SkorraHostLayerListStore::writeLayerText(const std::string& text) {
    return SkorraWriteLayerParameterText(apiManager_, owner_, text, std::nullopt);
}

void SkorraHostLayerListStore::runInUndoGroup(const std::string& undoName, const std::function<void()>& edit) {
    // Without a group the edit still happens, as steps of its own.
    if (!apiManager_ || !QVWithHostUndoGroup(apiManager_, undoName, edit))
        edit();
}

void SkorraHostLayerListStore::performHostCommand(int command) {
    // Outside any parameter action: the host's undo cannot run while one is open.
    if (FxCommandAPI* commands = FxCommandAPIOf(apiManager_))
        commands->performCommand(command);
}

}  // namespace vantrel
