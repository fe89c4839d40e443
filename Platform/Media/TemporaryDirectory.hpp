#pragma once

#include <filesystem>

namespace vantrel {

// The user's private folder for temporary files, in place of the platform's per-user temporary
// directory: "<TMPDIR or /tmp>/vantrel-<uid>", created with mode 0700 on first use. The shared
// temporary folder is never used directly, so no other user can read, plant or remove the files,
// and a sweep of it touches nothing but this user's own leftovers.
//
// Throws MediaError writeFailed when the folder cannot be made, or when what stands at its path
// is not a private folder of this user (another user's folder, a symbolic link, a file): a folder
// someone else controls is never used. Any thread may call.
std::filesystem::path temporaryDirectory();

}  // namespace vantrel
