#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace vantrel {

// Removes the temporary files that earlier runs of the extension left behind: everything in the
// rendered-file folder ("QVProcessedAudio"), and in the private temporary folder the files named
// "qv_processed_…", "qv_extracted_…", "qv_segment_…" or "CFNetworkDownload_…". A file is removed
// only when it was last modified before the sweep started and no live process of ours holds a
// lease on it (TemporaryFileLease), so neither this run's files nor those of another running
// instance are touched. Runs once per process, in the background.
struct TempJanitor {
    TempJanitor() = delete;

    struct Result {
        std::size_t removedCount = 0;
        std::uint64_t candidateBytes = 0;  // sizes of the stale files the sweep tried to remove
    };

    // Starts the sweep on a background queue and returns at once; true when this call started it.
    // Calls after the first in the process do nothing and return false.
    static bool sweep();

    // The sweep itself over a private temporary folder and its rendered-file folder, with files
    // modified before `cutOff` as candidates. Logs "[TempJanitor] removed <n> stale temp files
    // (<MB> MB)" when it removed any. Never throws.
    static Result sweepNow(const std::filesystem::path& temporaryFolder, std::filesystem::file_time_type cutOff);
};

}  // namespace vantrel
