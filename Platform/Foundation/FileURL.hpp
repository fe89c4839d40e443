#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

// The local file a URL's absolute string names: "file://" with an empty or "localhost" host, then
// the percent-encoded path. Nothing for other schemes, hosts, relative forms, or a path that
// decodes to a NUL byte. Any thread.
std::optional<std::filesystem::path> localPathFromURL(std::string_view url);

}  // namespace vantrel
