/*
 * Deletes stale temporary files from two folders, off the caller's thread. sweep() fixes the
 * cut-off time and the folder, then queues sweepNow(), which puts the rendered-file folder and
 * then its parent through sweepFolder(). That helper filters each entry by name, then by age, and
 * last by whether a lease holds it, adding to one shared Result.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/TempJanitor.hpp"

#include <atomic>
#include <string>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Platform/Media/TemporaryFileLease.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"

namespace vantrel {

namespace {

const Logger& janitorLog() {
    static const Logger log("com.vantrel.audio", "TempJanitor");
    return log;
}

const char* const kPrefixes[] = {"qv_processed_", "qv_extracted_", "qv_segment_", "CFNetworkDownload_"};

bool hasTemporaryPrefix(const std::string& name) {
    for (const char* prefix : kPrefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// Removes the stale, unheld entries of one folder that `isCandidate` accepts.
template <typename Predicate>
void sweepFolder(const std::filesystem::path& folder, std::filesystem::file_time_type cutOff, Predicate isCandidate,
                 TempJanitor::Result& result) {
    // The error_code overloads report filesystem failures instead of throwing them, so a missing
    // or unreadable folder simply ends the loop. The iterator does not descend into subfolders.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".") || !isCandidate(name)) {
            continue;
        }
        std::error_code dateError;
        const auto modified = std::filesystem::last_write_time(it->path(), dateError);
        // An entry whose date cannot be read is kept, and so is one modified exactly at the
        // cut-off.
        if (dateError || modified >= cutOff) {
            continue;
        }
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(it->path(), sizeError);
        result.candidateBytes += sizeError ? 0 : std::uint64_t(size);
        if (TemporaryFileLease::removeIfUnheld(it->path())) {
            ++result.removedCount;
        }
    }
}

}  // namespace

bool TempJanitor::sweep() {
    static std::atomic<bool> started{false};
    // The exchange sets and reads the flag in one step, so of several simultaneous callers one
    // gets past. The flag stays set even when the folder lookup below fails, so a later call does
    // not retry.
    if (started.exchange(true)) {
        return false;
    }
    // Taken before queuing, so files written while the task waits count as too new.
    const auto cutOff = std::filesystem::file_time_type::clock::now();
    // The folder is settled now, on the caller's thread, so the sweep never wanders elsewhere.
    std::filesystem::path folder;
    try {
        folder = temporaryDirectory();
    } catch (const MediaError& error) {
        janitorLog().error("sweep skipped: " + error.detail());
        return true;
    }
    DispatchQueue::global(DispatchQueue::QualityOfService::utility).async([folder, cutOff] { sweepNow(folder, cutOff); });
    return true;
}

TempJanitor::Result TempJanitor::sweepNow(const std::filesystem::path& folder, std::filesystem::file_time_type cutOff) {
    Result result;
    sweepFolder(folder / ProcessedAudioRenderer::kFolderName, cutOff, [](const std::string&) { return true; }, result);
    sweepFolder(folder, cutOff, hasTemporaryPrefix, result);
    if (result.removedCount > 0) {
        janitorLog().notice("[TempJanitor] removed " + std::to_string(result.removedCount) + " stale temp files (" +
                   std::to_string(result.candidateBytes / 1'048'576) + " MB)");
    }
    return result;
}

}  // namespace vantrel
