#pragma once

#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

class AudioModel;
class TranscriptionStore;

// Bringing existing SubRip subtitles into the caption tool, for the whole project or for one clip:
// the cues go to the transcription store, and the model's srtImportVersion rises so views reload.
// Main thread only.
namespace SRTImport {

// The cues of the file the chooser gives (the open dialog in the window); nothing when it gives no
// file, the file is not UTF-8 text or holds no cue.
std::optional<std::vector<SRTCue>> pickSRTFile(const std::function<std::optional<std::filesystem::path>()>& chooseFile);

// Stores the cues for the project and adds the project-wide captions (-1) to the edit selection.
void importProjectSRT(AudioModel& model, TranscriptionStore& store, const std::vector<SRTCue>& cues);
// Stores the cues for the clip at the index; false (and nothing changes) for an index outside the
// clip list.
bool importSRT(AudioModel& model, TranscriptionStore& store, const std::vector<SRTCue>& cues, std::int64_t clipIndex);
// Removes the clip's imported cues; nothing for an index outside the clip list.
void removeSRT(AudioModel& model, TranscriptionStore& store, std::int64_t clipIndex);

}  // namespace SRTImport

}  // namespace vantrel
