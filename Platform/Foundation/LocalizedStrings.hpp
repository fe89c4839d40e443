#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Localised interface texts, in place of the platform's strings tables. A module keeps each table
// as "<table>.json" in its resource bundle (ModuleResources.hpp): one JSON object from a key,
// which is the English text, to the text shown. Plain functions; any thread.

// The translations of a table file. Entries whose value is not a non-empty string are left out; a
// missing or unreadable file gives an empty table, so every text shows as its key.
std::map<std::string, std::string> readStringsTable(const std::filesystem::path& file);

// Fills the placeholders of a localised `format` ("%@", "%d", "%ld", "%lu", "%.3f", "%.2f") in order with
// the already written `arguments`; "%%" gives "%", and a placeholder without an argument stays as
// written.
std::string fillLocalizedFormat(std::string_view format, const std::vector<std::string>& arguments);

}  // namespace vantrel
