#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// Folders that a writer fills before it moves them into place with one rename, named
// "<prefix><process id>-<UUID>" after the process that writes them. A writer that dies leaves its
// folder behind, and nobody else would ever remove it; a later writer removes such folders, and
// only those: a folder whose process still runs is another writer's work in progress, perhaps in
// another program. Any thread.

// A new name for a staging folder of this process: "<prefix><process id>-<UUID>". Nothing has it.
std::string stagingFolderName(std::string_view prefix);
// Makes a new, empty staging folder inside `parent` (which must exist). Throws
// std::filesystem::filesystem_error.
std::filesystem::path makeStagingFolder(const std::filesystem::path& parent, std::string_view prefix);

// Removes, with everything in them, the folders of `parent` named with `prefix` whose process no
// longer runs, that name no process, or that were last changed more than `maximumAge` ago (their
// process id may belong to another process by now). Failures are ignored: a folder that cannot be
// removed is tried again next time.
void removeAbandonedStagingFolders(const std::filesystem::path& parent, std::string_view prefix,
                                   std::chrono::seconds maximumAge = std::chrono::hours(24));

}  // namespace vantrel
