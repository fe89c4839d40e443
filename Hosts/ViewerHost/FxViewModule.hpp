#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/FxPlug/FxCustomView.hpp"

namespace vantrel {

// A plug-in's view module, opened and asked to register its custom views. The module is never
// unloaded: its widgets may outlive any one owner inside the toolkit's object tree, and their code
// must stay mapped for as long as the process runs. Main thread.
class FxViewModule {
public:
    // Throws FxHostError pluginLoad when the file cannot be opened, lacks the view entry point or
    // declines the host's ABI version.
    static std::shared_ptr<FxViewModule> load(const std::filesystem::path& path);

    // The views of a principal class, or nothing when the module has none for it.
    const FxCustomViewDescription* viewsForClass(const std::string& principalClassName) const;
    const std::filesystem::path& path() const { return path_; }

private:
    FxViewModule() = default;
    std::filesystem::path path_;
    std::vector<FxCustomViewDescription> descriptions_;
};

}  // namespace vantrel
