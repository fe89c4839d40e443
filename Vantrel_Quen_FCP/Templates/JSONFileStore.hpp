#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vantrel {

// The extension's small JSON files in Application Support "Vantrel/". Every store writes its file
// whole after each change. Any thread; callers keep one writer per file.
namespace JSONFileStore {

// Writes the value compactly to the file, replacing it atomically, after creating missing folders.
// Reports nothing: a store that cannot be written keeps its previous file.
void save(const nlohmann::json& value, const std::string& filename);

}  // namespace JSONFileStore

}  // namespace vantrel
