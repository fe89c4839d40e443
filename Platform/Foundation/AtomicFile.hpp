#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Replaces the file's contents in one step: the bytes go to a temporary file beside it, which is
// flushed and renamed over the file, so readers and crashes see the old or the new contents, never
// a mix. The parent folder must exist. Throws std::filesystem::filesystem_error; the old file is
// then left as it was. Any thread; concurrent writers of one file need a lock of their own.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file's bytes; nothing when it is missing or cannot be read. Any thread.
std::optional<std::string> readFileContents(const std::filesystem::path& path);

}  // namespace vantrel
