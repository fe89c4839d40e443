/*
 * Takes subtitle cues from a chosen file into the transcription store, under the project's name or
 * for one clip. Picking and importing are separate steps: pickSRTFile yields only a non-empty cue
 * list, which a caller can then hand to importProjectSRT or importSRT. Imports and removals change
 * the store first and raise srtImportVersion last, so whoever reacts to the new number finds the
 * store up to date.
 */
#include "Vantrel_Quen_FCP/Transcription/SRTImport.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

namespace vantrel::SRTImport {

namespace {

// Null stands for an index outside the list, so -1, which the edit selection uses for the
// project-wide captions, is never taken for a clip.
const FCPXMLParser::AudioClip* clipAt(const AudioModel& model, std::int64_t index) {
    const auto& clips = model.audioClips.get();
    if (index < 0 || index >= static_cast<std::int64_t>(clips.size())) {
        return nullptr;
    }
    return &clips[static_cast<std::size_t>(index)];
}

}  // namespace

std::optional<std::vector<SRTCue>> pickSRTFile(const std::function<std::optional<std::filesystem::path>()>& chooseFile) {
    const auto file = chooseFile ? chooseFile() : std::nullopt;
    if (!file) {
        return std::nullopt;
    }
    const auto text = readFileContents(*file);
    if (!text || !isValidUTF8(*text)) {
        return std::nullopt;
    }
    auto cues = SRTCue::parse(*text);
    if (cues.empty()) {
        return std::nullopt;
    }
    return cues;
}

void importProjectSRT(AudioModel& model, TranscriptionStore& store, const std::vector<SRTCue>& cues) {
    store.setProjectSRTCues(cues, model.projectName());
    // An unset selection counts as an empty one. Being a set, it holds -1 once however often a
    // project file is imported.
    auto selection = model.editSelectedClips.get().value_or(std::set<std::int64_t>{});
    selection.insert(-1);
    model.editSelectedClips = std::move(selection);
    model.srtImportVersion = model.srtImportVersion + 1;
}

bool importSRT(AudioModel& model, TranscriptionStore& store, const std::vector<SRTCue>& cues, std::int64_t clipIndex) {
    const auto* clip = clipAt(model, clipIndex);
    if (clip == nullptr) {
        return false;
    }
    store.setSRTCues(cues, *clip);
    model.srtImportVersion = model.srtImportVersion + 1;
    return true;
}

void removeSRT(AudioModel& model, TranscriptionStore& store, std::int64_t clipIndex) {
    const auto* clip = clipAt(model, clipIndex);
    if (clip == nullptr) {
        return;
    }
    store.removeSRTCues(*clip);
    model.srtImportVersion = model.srtImportVersion + 1;
}

}  // namespace vantrel::SRTImport
