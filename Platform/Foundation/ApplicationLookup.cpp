/*
 * Resolves an application identifier to a folder on disk through desktop entry files. The
 * identifier is checked first, then the data folders are built from the environment in order of
 * priority, and the first readable entry is parsed and settles the answer. Nothing is kept between
 * calls, so a changed environment or entry takes effect on the next one.
 */
#include "Platform/Foundation/ApplicationLookup.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLocations.hpp"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// Keeps path separators out, so the file name built from the identifier stays directly inside each
// searched folder. The ranges are spelled out in ASCII, independent of the locale.
bool isPlainIdentifier(std::string_view identifier) {
    if (identifier.empty() || identifier == "." || identifier == "..") {
        return false;
    }
    for (const char c : identifier) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::vector<std::filesystem::path> applicationFolders() {
    std::vector<std::filesystem::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative XDG_DATA_HOME gives way to the folder under the home directory.
    folders.push_back((dataHome != nullptr && *dataHome == '/' ? std::filesystem::path(dataHome)
                                                               : homeDirectory() / ".local/share") /
                      "applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share");
    // The list "/a::b:/c" yields /a/applications and /c/applications.
    for (std::string folder; std::getline(list, folder, ':');) {
        // Relative entries are invalid and ignored, as the base directory rules say.
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(std::filesystem::path(folder) / "applications");
        }
    }
    return folders;
}

struct DesktopEntry {
    // The value as written, unchecked; unset when the group has no Path key, empty when the key
    // has no value.
    std::optional<std::string> path;
    bool hidden = false;
};

// The keys of the "[Desktop Entry]" group that matter here; localised keys are not.
DesktopEntry readDesktopEntry(const std::string& text) {
    DesktopEntry entry;
    std::stringstream lines(text);
    bool inGroup = false;
    for (std::string line; std::getline(lines, line);) {
        // getline strips only the line feed, so files with CRLF endings would otherwise fail the
        // exact comparisons below.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Any other group header ends the group, so a Path key in an action group is not
            // picked up.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || equals == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, equals);
        // Spaces around the equals sign do not count: "Path = /opt/x" gives the key "Path" and the
        // value "/opt/x".
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        std::string value = line.substr(equals + 1);
        // For a value of spaces alone the search returns npos, and erase then clears the whole
        // string.
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Path") {
            // When a key is repeated, the last one wins.
            entry.path = value;
        } else if (key == "Hidden") {
            entry.hidden = value == "true";
        }
    }
    return entry;
}

}  // namespace

std::optional<std::filesystem::path> applicationFolder(std::string_view identifier) {
    if (!isPlainIdentifier(identifier)) {
        return std::nullopt;
    }
    const std::string fileName = std::string(identifier) + ".desktop";
    for (const auto& folder : applicationFolders()) {
        const auto text = readFileContents(folder / fileName);
        if (!text) {
            continue;
        }
        const DesktopEntry entry = readDesktopEntry(*text);
        // Returns instead of trying the next folder, so a hidden entry in the user's data folder
        // masks a system-wide one of the same name.
        if (entry.hidden || !entry.path || entry.path->empty() || entry.path->front() != '/') {
            return std::nullopt;
        }
        // With an error code the check does not throw; a path that cannot be examined counts as no
        // folder.
        std::error_code error;
        if (!std::filesystem::is_directory(*entry.path, error)) {
            return std::nullopt;
        }
        return std::filesystem::path(*entry.path);
    }
    return std::nullopt;
}

}  // namespace vantrel
