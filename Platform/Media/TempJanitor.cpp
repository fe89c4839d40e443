/*
 * Clears leftover audio files out of the private temporary folder in one non-recursive pass,
 * choosing them by name prefix. A failed removal is logged and the pass goes on, while a failure
 * to list the folder ends it with the count so far.
 */
#include "Platform/Media/TempJanitor.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"

namespace vantrel {

std::size_t TempJanitor::sweep() {
    static const Logger log("com.vantrel.media", "TempJanitor");
    std::filesystem::path folder;
    try {
        folder = temporaryDirectory();
    } catch (const MediaError& error) {
        log.error("sweep skipped: " + error.detail());
        return 0;
    }
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kExtractedPrefix) && !name.starts_with(kSegmentPrefix)) {
            continue;
        }
        std::error_code kindError;
        // is_regular_file follows links, so a link to a regular file passes it; the second test is
        // what leaves links alone.
        if (!it->is_regular_file(kindError) || it->is_symlink(kindError)) {
            continue;
        }
        std::error_code removeError;
        // False without an error means the file was already gone: neither counted nor logged.
        if (std::filesystem::remove(it->path(), removeError)) {
            ++removed;
        } else if (removeError) {
            log.error("could not remove " + name + ": " + removeError.message());
        }
    }
    if (error) {
        log.error("sweep stopped: " + error.message());
    }
    return removed;
}

}  // namespace vantrel
