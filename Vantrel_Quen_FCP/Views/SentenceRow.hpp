#pragma once

#include "Vantrel_Quen_FCP/CaptionData/AudioEditRow.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/Views/SentenceTextField.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class HighlightedSentence;
class PlayButton;
class ResetButton;

// One sentence of the transcript list: its time label, the sentence (playing word highlighted,
// breaks marked), a reset button while it is edited and a play button. A click turns the sentence
// into an editor; Return, Escape, Tab, Shift-Tab or leaving it commit the text and the "|" breaks
// through `onCommit`. The owner keeps which row edits and does the storing. Main thread.
class SentenceRow : public QWidget {
public:
    struct Actions {
        std::function<void(int wordIndex)> toggleBreak;  // none: right clicks do nothing
        std::function<void(const std::string& text, const std::vector<int>& breaks)> commit;
        std::function<void()> reset;                     // none: no reset button
        std::function<void()> play;                      // plays (or stops) this sentence
        std::function<void()> stopPlayback;              // before editing starts
        std::function<std::optional<int>()> editingRowID;
        std::function<void(std::optional<int>)> setEditingRowID;
        std::function<std::vector<int>()> sentenceRowIDs;
        std::function<bool(const std::string& word)> isProfane;
    };

    SentenceRow(AudioEditRow row, std::set<int> predictedBreaks, Actions actions, QWidget* parent = nullptr);
    ~SentenceRow() override;

    const AudioEditRow& row() const { return row_; }
    // Shows the editor (with the editable text) or the display; leaving the editor commits what it
    // holds unless a key already did.
    void setEditing(bool editing);
    bool isEditing() const { return editor_ != nullptr; }
    // Whether this row plays, and the play position while it does.
    void setPlayback(bool isPlaying, std::optional<double> highlightTime);

    void beginEditing();
    // The editor's draft, parsed and committed.
    void commitDraft();

    HighlightedSentence* display() const { return display_; }
    SentenceTextField* editor() const { return editor_; }
    ResetButton* resetButton() const { return reset_; }
    PlayButton* playButton() const { return play_; }

private:
    void renderDisplay();
    void commitDraftFrom(const QString& draft);
    void commitAndStop();
    void commitAndMove(int offset);

    AudioEditRow row_;
    std::set<int> predictedBreaks_;
    Actions actions_;
    std::optional<double> highlightTime_;
    QWidget* stack_;
    HighlightedSentence* display_;
    QPointer<SentenceTextField> editor_;
    ResetButton* reset_ = nullptr;
    PlayButton* play_;
};

}  // namespace vantrel
