/*
 * Stands in for the host in layer list tests by keeping the parameter text in memory. Edits made
 * by a model are recorded as writes, undo names and host commands, which tests then compare.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLayerListModel.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

namespace vantrel::testing {

// The instance's layer parameter as the host keeps it, with the undo steps the list opened.
class ParameterStore : public SkorraLayerListStore {
public:
    std::string text;
    int writes = 0;
    std::vector<std::string> undoGroups;
    std::vector<int> commands;

    std::string readLayerText() override { return text; }
    bool writeLayerText(const std::string& written) override {
        text = written;
        ++writes;
        return true;
    }
    void runInUndoGroup(const std::string& undoName, const std::function<void()>& edit) override {
        undoGroups.push_back(undoName);
        edit();
    }
    void performHostCommand(int command) override { commands.push_back(command); }

    std::vector<QVBezierPath> layers() const { return SkorraLayerPathsFromParameterText(text); }
    // Bypasses the write counter, so a test can seed the list or imitate a foreign change without
    // it looking like the model's own write.
    void setLayers(const std::vector<QVBezierPath>& layers) { text = SkorraParameterTextFromLayerPaths(layers); }
};

}  // namespace vantrel::testing
