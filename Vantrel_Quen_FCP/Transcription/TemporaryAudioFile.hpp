#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// A fresh name for a temporary audio file in the user's private temporary folder: the prefix, a
// new random UUID in its 36-character upper-case form, then ".wav". Nothing is created. Throws
// MediaError when the private folder cannot be used. Any thread.
std::filesystem::path newTemporaryAudioFile(std::string_view prefix);

// A new random (version 4) UUID, such as "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string newUUIDString();

// The local file a URL's absolute string names: "file://" with an empty or "localhost" host, then
// the percent-encoded path. Nothing for other schemes, hosts, relative forms, or a path that
// decodes to a NUL byte.
std::optional<std::filesystem::path> localPathFromURL(std::string_view url);

}  // namespace vantrel
