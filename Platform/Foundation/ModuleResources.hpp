#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

// Where a loaded module (a plug-in, a shared library or the program itself) keeps its resources,
// in place of the platform's bundle lookup. Resources live in "share/vantrel/<bundle>" beside the
// module's "lib" or "bin" folder, in the build tree as in an installed tree. Any thread.

// The file of the loaded module whose code holds `address` (any function of that module); the
// program's own file for code linked into the program. Nothing when the loader knows no module there.
std::optional<std::filesystem::path> loadedModuleFile(const void* address);

// The folder "<module folder>/../share/vantrel/<bundleName>" of the module holding `address`, when
// it exists.
std::optional<std::filesystem::path> moduleResourceBundle(std::string_view bundleName, const void* address);

}  // namespace vantrel
