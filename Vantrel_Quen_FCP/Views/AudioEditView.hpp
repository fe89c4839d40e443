#pragma once

#include "Platform/UI/ElidedLabel.hpp"
#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AudioEditViewModel.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace vantrel {

class AudioExportOptionsSidebar;
class AudioModel;
class AudioPlayer;
class ClipCountDisplay;
class ClipSelectionToolbar;
class LazyColumn;
class ScrollShadowView;
class SentenceRow;
class SymbolTextButton;
class TimelineAxisView;
class TimelineFooterMessages;
class TranscribedClipHeader;
class UntranscribedClipRow;

// The caption tool's Edit stage: the project's name and clip selection toolbar, the timeline with
// only transcribed clips lit, the count of transcriptions chosen for export, the transcript list
// (a header per transcribed clip and an editable row per sentence), the clips still to transcribe,
// and the export sidebar beside the list. Its rules and store writes are AudioEditViewModel's;
// the view shows them and forwards clicks and keys. Main thread.
class AudioEditView : public QWidget {
public:
    // `isProcessing` is the processing coordinator's flag: the rows are rebuilt after every run.
    // It must outlive the view.
    AudioEditView(std::shared_ptr<AudioModel> model, Observable<bool>& isProcessing,
                  TranscriptionStore& store = TranscriptionStore::shared(), QWidget* parent = nullptr);
    ~AudioEditView() override;

    AudioEditViewModel& viewModel() { return *viewModel_; }
    ElidedLabel* title() const { return title_; }
    // The clip player behind the sentences' play buttons, shared by all rows: a sentence plays
    // under its row id, so the row whose id plays shows its play state and highlights the word at
    // the playhead. The view makes its own player (also when given none); tests hand one over
    // their own engine. Playback stops before a sentence is edited, when the view hides and when
    // it goes.
    void setAudioPlayer(std::shared_ptr<AudioPlayer> player);
    const std::shared_ptr<AudioPlayer>& audioPlayer() const { return player_; }

    // The views now made (those in view and near it), for tests and screenshots.
    SentenceRow* sentenceRow(int rowID) const;
    TranscribedClipHeader* clipHeader(int clipIndex) const;
    std::vector<UntranscribedClipRow*> untranscribedRows() const;
    ClipCountDisplay* countDisplay() const { return count_; }
    TimelineAxisView* timeline() const { return timeline_; }
    AudioExportOptionsSidebar* exportSidebar() const { return sidebar_; }
    QWidget* emptyPlaceholder() const { return emptyPlaceholder_; }
    SymbolTextButton* reprocessButton() const { return reprocess_; }
    SymbolTextButton* importButton() const { return import_; }
    QWidget* transcribeAllButton() const { return transcribeAll_; }
    QLabel* srtRefusalLine() const { return srtRefusal_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuildLists();
    // The header or sentence row at a position of the transcript list.
    QWidget* makeEntry(std::size_t position, const std::optional<std::string>& language);
    SentenceRow* makeSentenceRow(const AudioEditRow& row, std::shared_ptr<const FCPXMLParser::AudioClip> clip,
                                 const std::set<int>& predicted, const std::optional<std::string>& language);
    // Makes one sentence row again after an edit, in its place (later, when it still edits).
    void redrawRow(int rowID, bool deferred = false);
    void refreshHeader();
    void refreshTimeline();
    void showEditing(std::optional<int> rowID);
    void stopPlayback();
    // Shows the player's playing row and playhead on the sentence rows.
    void showPlayback();

    std::shared_ptr<AudioModel> model_;
    std::unique_ptr<AudioEditViewModel> viewModel_;
    ElidedLabel* title_;
    QHBoxLayout* titleRow_;
    ClipSelectionToolbar* toolbar_ = nullptr;
    bool toolbarShowsOverlaps_ = false;
    TimelineAxisView* timeline_;
    AudioExportOptionsSidebar* sidebar_;
    TimelineFooterMessages* footer_;
    ClipCountDisplay* count_;
    SymbolTextButton* import_;
    SymbolTextButton* reprocess_;
    QLabel* srtRefusal_;
    QWidget* listArea_;
    QVBoxLayout* listAreaLayout_;
    QWidget* emptyPlaceholder_ = nullptr;
    QPointer<ScrollShadowView> listScroll_;
    QWidget* untranscribedSection_;
    LazyColumn* untranscribedColumn_;
    QWidget* transcribeAll_;
    // The transcript list as last built: its entries, where each sentence row is among them, and
    // where it is in the view model's rows (which edits patch in place); the clip of each group.
    std::vector<TranscribedFlatRow> entries_;
    std::map<int, std::size_t> entryOfRow_;
    std::map<int, std::size_t> rowIndexOfID_;
    std::map<int, std::shared_ptr<const FCPXMLParser::AudioClip>> groupClips_;
    QPointer<LazyColumn> transcriptColumn_;
    std::vector<AudioEditRow> untranscribed_;
    // The rows made now; entries whose rows went out of view hold null.
    std::map<int, QPointer<SentenceRow>> sentenceRows_;
    std::map<int, QPointer<TranscribedClipHeader>> headers_;
    std::map<std::int64_t, QPointer<UntranscribedClipRow>> untranscribedRows_;
    std::shared_ptr<AudioPlayer> player_;
    // Owns the observations of the current player; replaced with the player.
    QObject* playerObservations_ = nullptr;
    bool rebuildScheduled_ = false;
    bool filtering_ = false;
};

}  // namespace vantrel
