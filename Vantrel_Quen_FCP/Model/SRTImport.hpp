#pragma once

#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class AudioModel;
class TranscriptionStore;

// Bringing existing SubRip subtitles into the caption tool, for the whole project or for one clip:
// the cues go to the transcription store, and the model's srtImportVersion rises so views reload.
// Main thread only, but for the file reads.
namespace SRTImport {

// The largest SRT file read. Hours of subtitles take a few megabytes; a larger file is no subtitle
// file, and reading it whole would hold its size in memory.
inline constexpr std::uintmax_t kMaxSRTFileSizeBytes = 16 * 1024 * 1024;

// What reading an SRT file gave.
struct SRTFileRead {
    // The cues; none when the file cannot be read, is refused or holds no cue (nothing is said for
    // a file that cannot be read or holds no cue, as for a cancelled panel).
    std::optional<std::vector<SRTCue>> cues;
    // For a refused file (not a regular file, too large, not UTF-8 text), the sentence that tells
    // the user why.
    std::optional<std::string> refusal;
};

// Reads and parses the file. A file larger than kMaxSRTFileSizeBytes (or one that grows past it
// while it is read) is refused, and so is anything but a regular file: a pipe or a device named
// ".srt" may never end. Any thread; it blocks while it reads, so the main thread never calls it.
SRTFileRead readSRTFile(const std::filesystem::path& file);

// readSRTFile on a worker thread; `done` gets the result on the main queue. Reads run one after
// another, so results come back in the order the files were handed in. `done` must itself check
// that what it changes still exists.
void readSRTFileInBackground(std::filesystem::path file, std::function<void(SRTFileRead)> done);

// Asks for a file with `chooseFile` (the open panel, on the calling main thread) and reads it in
// the background; `done` gets the result on the main queue, and is never called when no file is
// chosen.
void pickSRTFile(const std::function<std::optional<std::filesystem::path>()>& chooseFile,
                 std::function<void(SRTFileRead)> done);

// Stores the cues for the project and adds the project-wide captions (-1) to the edit selection.
void importProjectSRT(AudioModel& model, TranscriptionStore& store, const std::vector<SRTCue>& cues);
// Stores the cues for the clip at the index; false (and nothing changes) for an index outside the
// clip list.
bool importSRT(AudioModel& model, TranscriptionStore& store, const std::vector<SRTCue>& cues, std::int64_t clipIndex);
// Removes the clip's imported cues; nothing for an index outside the clip list.
void removeSRT(AudioModel& model, TranscriptionStore& store, std::int64_t clipIndex);

}  // namespace SRTImport

}  // namespace vantrel
