#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The local file a URL's absolute string names: "file://" with an empty or "localhost" host, then
// the percent-encoded path. Nothing for other schemes, hosts, relative forms, or a path that
// decodes to a NUL byte. Any thread.
std::optional<std::filesystem::path> localPathFromURL(std::string_view url);

// The absolute "file://" URL text of a path: "file://" and the absolute path, every byte outside
// the letters, digits, "-._~/" and "!$&'()*+,;=:@" percent-encoded. A relative path is taken from
// the current folder.
std::string fileURLString(const std::filesystem::path& path);

}  // namespace vantrel
