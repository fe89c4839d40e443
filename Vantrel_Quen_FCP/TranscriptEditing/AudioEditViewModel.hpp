#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/CaptionData/AudioEditRow.hpp"
#include "Vantrel_Quen_FCP/Captions/CaptionBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

class AudioModel;
class TranscriptionStore;

// A transcribed clip (or the Timeline-Wide block, clip index -1) with its sentence rows.
struct TranscribedClipGroup {
    int clipIndex = 0;
    std::string clipName;
    bool isCompound = false;
    std::vector<AudioEditRow> sentences;
};

// One entry of the grouped transcript list: a group's header or one of its sentences. The entries
// of a group share it, so the list costs one copy of each row however long a group is. Header ids
// are -(clipIndex + 1), never positive; sentence ids are row ids, at least 1 (the first row of a
// list is always a header).
struct TranscribedFlatRow {
    enum class Kind { header, sentence };
    std::shared_ptr<const TranscribedClipGroup> group;
    Kind kind = Kind::header;
    std::size_t sentenceIndex = 0;  // the sentence's place in the group, for Kind::sentence

    const AudioEditRow& sentence() const { return group->sentences[sentenceIndex]; }
    int id() const { return kind == Kind::sentence ? sentence().id : -(group->clipIndex + 1); }
};

// Where a sentence plays from instead of its own clip and times (Timeline-Wide cues play from the
// clip under them).
struct PlaybackOverride {
    std::optional<FCPXMLParser::AudioClip> clip;
    std::optional<double> from;
    std::optional<double> to;
};

// The Edit stage without its widgets: the transcript rows it shows and edits, their grouping, the
// breaks the caption style will make, the clips still to transcribe, and every action of the stage.
// Edits, breaks and resets are written to the store at once and patch their row; SRT imports and
// removals, applied AI rewrites, a changed clip list and a finished transcription rebuild the rows.
// The Edit stage never transcribes: its transcribe actions select clips for the Setup stage and
// switch to it. Main thread only; the model and the store outlive it.
class AudioEditViewModel {
public:
    struct Environment {
        // The file panel for one SRT file; nothing when cancelled.
        std::function<std::optional<std::filesystem::path>()> chooseSRTFile;
        // Reads an SRT file and hands the result to the callback on the main thread, later;
        // none: SRTImport::readSRTFileInBackground.
        std::function<void(std::filesystem::path, std::function<void(SRTImport::SRTFileRead)>)> readSRTFile;
        // The language chosen in the setup (profanity lists and break prediction); none for English.
        std::function<std::optional<std::string>()> selectedLanguage;
    };

    AudioEditViewModel(AudioModel& model, TranscriptionStore& store, Environment environment);
    ~AudioEditViewModel();
    AudioEditViewModel(const AudioEditViewModel&) = delete;
    AudioEditViewModel& operator=(const AudioEditViewModel&) = delete;

    Observable<std::vector<AudioEditRow>> rows;
    Observable<std::vector<CaptionBuilder::OverlapRegion>> srtOverlapRegions;
    Observable<std::optional<int>> editingRowID;
    Observable<std::optional<std::int64_t>> hoveredClipIndex;
    // Why the last SRT file read was refused (too large, not a file), for the user; cleared by the
    // next file read.
    Observable<std::optional<std::string>> srtImportRefusal;

    AudioModel& model() const { return model_; }
    // While `rows` tells its observers of a patch (one sentence's edit or breaks changed in place),
    // that row's id; nothing for a rebuild. A view redraws just that row then.
    std::optional<int> rowBeingPatched() const { return rowBeingPatched_; }

    // The stage is shown: seeds the export selection once (transcribed clips, plus -1 when the
    // project has Timeline-Wide cues) and builds the rows.
    void appear();
    void rebuildRows();
    void refreshOverlaps();
    // Rebuilds the rows whenever a transcription run ends (the flag turns false), so the rows never
    // describe clips that changed under them. The subscription lives as long as this model.
    void followTranscriptionRuns(Observable<bool>& isProcessing);

    std::set<std::int64_t> transcribedClipIndices() const;
    double timelineDuration() const;
    std::set<std::int64_t> dimmedClipIndices() const;
    std::vector<AudioEditRow> untranscribedRows() const;
    // The export selection as the toolbar and headers bind it (empty when none), and its count.
    std::set<std::int64_t> editSelection() const;
    void setEditSelection(std::set<std::int64_t> selection);
    bool showsReprocess() const;

    std::vector<TranscribedClipGroup> transcribedGroups() const;
    std::vector<TranscribedFlatRow> flatRows() const;
    std::map<int, std::set<int>> predictedBreaksByRow() const;
    std::map<int, std::set<int>> predictedBreaks(const std::vector<AudioEditRow>& sentences) const;
    bool containsProfanity(const std::vector<AudioEditRow>& sentences) const;
    // The ids Tab and Shift-Tab move through.
    std::vector<int> sentenceRowIDs() const;
    std::optional<FCPXMLParser::AudioClip> clipForRow(const AudioEditRow& row) const;
    PlaybackOverride playbackOverride(const AudioEditRow& row) const;

    // A sentence row's callbacks. They take the row and clip the editor was opened with, so a
    // commit always lands on that sentence even when the rows were rebuilt meanwhile.
    void toggleBreak(const AudioEditRow& row, const FCPXMLParser::AudioClip& clip, int wordIndex);
    // Stores the committed text as the sentence's edit (the unedited text clears it) and the
    // committed breaks, sorted, each once and within the sentence's words.
    void commitDraft(const AudioEditRow& row, const FCPXMLParser::AudioClip& clip, const std::string& text,
                     const std::vector<int>& breaks);
    void resetEdit(const AudioEditRow& row, const FCPXMLParser::AudioClip& clip);

    // A header's actions; -1 is the Timeline-Wide block. Imports read their file in the
    // background and store the cues when it has been read, unless the clip list changed meanwhile.
    void deleteSRT(int clipIndex);
    void importSRT(int clipIndex);
    // The file dropped on a clip's header: read as UTF-8 text and parsed; nothing when it cannot be
    // read or holds no cue.
    void importDroppedSRT(int clipIndex, const std::filesystem::path& file);
    void importProjectSRT();

    void reprocessSelected();
    void transcribeAll();
    void transcribeClip(std::int64_t clipIndex);

private:
    void patchRow(const AudioEditRow& row, const std::function<void(AudioEditRow&)>& change);
    std::optional<std::string> language() const;
    // Reads the file as the environment says and passes its cues on, on the main thread, while
    // this model still lives.
    void readSRT(const std::filesystem::path& file, std::function<void(const std::vector<SRTCue>&)> use);

    AudioModel& model_;
    TranscriptionStore& store_;
    Environment environment_;
    std::vector<std::shared_ptr<void>> subscriptions_;
    std::optional<int> rowBeingPatched_;
    // Gone with the model: file reads that finish later find it expired and store nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantrel
