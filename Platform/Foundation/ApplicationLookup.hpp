#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

// Finds an installed application by its identity, as the platform's workspace does by bundle
// identifier. On this system an application makes itself known with a desktop entry named
// "<identifier>.desktop" in the "applications" folder of XDG_DATA_HOME (or ~/.local/share) or of
// one of XDG_DATA_DIRS (or /usr/local/share:/usr/share), searched in that order; its "Path" key
// names the application's folder. The first entry found decides; an entry marked "Hidden=true"
// counts as removed.
//
// Nothing when the identifier is not a plain name (letters, digits, ".", "-", "_"), no entry is
// found, it names no Path, or the folder does not exist. Reads the files on every call; any thread.
std::optional<std::filesystem::path> applicationFolder(std::string_view identifier);

}  // namespace vantrel
