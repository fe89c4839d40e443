#pragma once

// What the fuzz targets share: their input as text, and a private folder that stands in for the
// user's data, settings and app-group folders, so a target that reads files touches nothing of the
// user's.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace vantrel::fuzz {

inline std::string_view inputText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Made at the first call, with XDG_DATA_HOME, XDG_CONFIG_HOME and VANTREL_GROUP_CONTAINER pointing
// into it; removed when the process exits.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        const std::filesystem::path made(pattern);
        for (const char* name : {"data", "config", "group"}) {
            std::filesystem::create_directories(made / name);
        }
        ::setenv("XDG_DATA_HOME", (made / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (made / "config").c_str(), 1);
        ::setenv("VANTREL_GROUP_CONTAINER", (made / "group").c_str(), 1);
        return made;
    }();
    // Registered once the path is made, so the removal runs before the path itself is destroyed.
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

// Writes the bytes to the file (a path inside the scratch folder), making its folders; returns it.
inline std::filesystem::path writeScratchFile(const std::filesystem::path& relative, std::string_view bytes) {
    const auto path = scratchFolder() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

}  // namespace vantrel::fuzz
