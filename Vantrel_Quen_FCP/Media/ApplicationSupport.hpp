#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel {

// Where the caption tool keeps a small JSON file of its own: the user's Application Support folder,
// then "Vantrel/", then the file name. Touches no file and creates no folder; nothing when the
// system names no Application Support folder. Any thread.
std::optional<std::filesystem::path> applicationSupportURL(const std::string& filename);

}  // namespace vantrel
