#include "Platform/Foundation/FileLocations.hpp"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vantrel {

namespace {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// The value of one entry of the XDG user-dirs file, such as XDG_VIDEOS_DIR="$HOME/Videos": a
// quoted path that is absolute or starts with "$HOME/". Nothing when the entry is absent or in
// another form.
std::optional<std::filesystem::path> userDirsEntry(const std::string& name) {
    std::ifstream file(userConfigDirectory() / "user-dirs.dirs");
    std::string line;
    const std::string prefix = name + "=\"";
    while (std::getline(file, line)) {
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') {
            continue;
        }
        const std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.rfind("$HOME/", 0) == 0) {
            return homeDirectory() / value.substr(6);
        }
        if (!value.empty() && value.front() == '/') {
            return std::filesystem::path(value);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Creates the folder and every missing parent for this user alone (0700); folders that already
// exist keep their mode.
void createPrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700);
    }
}

// The folder when it is a private folder of `user` (made private when only its mode is wrong).
std::optional<std::filesystem::path> privateFolder(const std::filesystem::path& folder, uid_t user) {
    struct stat status {};
    // Made only when missing: callers ask at every frame, and the folder is nearly always there.
    if (::lstat(folder.c_str(), &status) != 0) {
        ::mkdir(folder.c_str(), 0700);
        if (::lstat(folder.c_str(), &status) != 0) return std::nullopt;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != user) {
        return std::nullopt;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (auto home = environmentValue("HOME")) {
        return *home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/tmp";
}

std::filesystem::path userVideosDirectory() {
    if (auto configured = userDirsEntry("XDG_VIDEOS_DIR")) {
        return *configured;
    }
    return homeDirectory() / "Videos";
}

std::optional<std::filesystem::path> userRuntimeDirectory() {
    const uid_t user = ::getuid();
    if (auto runtime = environmentValue("XDG_RUNTIME_DIR")) {
        struct stat status {};
        // The session's runtime folder is the user's own; one that is not is ignored.
        if (::stat(runtime->c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == user) {
            return privateFolder(std::filesystem::path(*runtime) / "vantrel", user);
        }
    }
    const std::string temporary = environmentValue("TMPDIR").value_or("/tmp");
    return privateFolder(std::filesystem::path(temporary) / ("vantrel-" + std::to_string(user)), user);
}

std::optional<std::filesystem::path> appGroupContainer(std::string_view groupIdentifier) {
    std::filesystem::path folder;
    if (auto overridden = environmentValue("VANTREL_GROUP_CONTAINER")) {
        folder = *overridden;
    } else {
        folder = applicationSupportDirectory() / "vantrel" / std::string(groupIdentifier);
    }
    // The container holds the helper's socket and the downloaded models: other users have no
    // business there.
    createPrivateFolders(folder);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return std::nullopt;
    }
    return folder;
}

std::filesystem::path applicationSupportDirectory() {
    if (auto data = environmentValue("XDG_DATA_HOME")) {
        return *data;
    }
    return homeDirectory() / ".local" / "share";
}

std::filesystem::path documentsDirectory() { return applicationSupportDirectory() / "vantrel" / "Documents"; }

std::filesystem::path userConfigDirectory() {
    if (auto config = environmentValue("XDG_CONFIG_HOME")) {
        return *config;
    }
    return homeDirectory() / ".config";
}

std::optional<std::filesystem::path> resourceBundleDirectory(std::string_view bundleName) {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    const auto folder = program.parent_path();
    const std::string name(bundleName);
    for (const auto& candidate : {folder / ".." / "share" / "vantrel" / name, folder / name}) {
        if (std::filesystem::is_directory(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
