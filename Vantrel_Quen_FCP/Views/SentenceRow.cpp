/*
 * Shows one sentence and swaps in a text editor over it while the owner says that this row is
 * edited. A tap or key does not switch the editor directly: the row asks through its actions, and
 * the owner answers by calling setEditing. Drafts are parsed and handed to the commit action; the
 * row's own copy of the sentence stays unchanged. Playback follows a similar pattern, with the
 * owner reporting state through setPlayback.
 */
#include "Vantrel_Quen_FCP/Views/SentenceRow.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PlayButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ResetButton.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/SentenceEditing.hpp"
#include "Vantrel_Quen_FCP/Views/HighlightedSentence.hpp"
#include "Vantrel_Quen_FCP/Views/SentenceTextField.hpp"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>

namespace vantrel {

SentenceRow::SentenceRow(AudioEditRow row, std::set<int> predictedBreaks, Actions actions, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), predictedBreaks_(std::move(predictedBreaks)), actions_(std::move(actions)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    layout->addWidget(new InfoBadge(QString::fromStdString(row_.timestamp), {}, Palette::secondary(),
                                    InfoBadge::Digits::monospaced),
                      0, Qt::AlignTop);

    // The display and, while editing, the editor over it in the same place.
    stack_ = new QWidget;
    auto* stackLayout = new QGridLayout(stack_);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    display_ = new HighlightedSentence;
    display_->onTap = [this] { beginEditing(); };
    if (actions_.toggleBreak) {
        display_->onToggleBreak = [this](int word) { actions_.toggleBreak(word); };
    }
    stackLayout->addWidget(display_, 0, 0, Qt::AlignTop);
    layout->addWidget(stack_, 1, Qt::AlignTop);

    // Decided once, at construction. As row_ is not changed afterwards, a sentence that becomes
    // edited or is reset needs a new row for the button to appear or go.
    if (row_.editedWords && actions_.reset) {
        reset_ = new ResetButton(12);
        connect(reset_, &QAbstractButton::clicked, this, [this] { actions_.reset(); });
        layout->addWidget(reset_, 0, Qt::AlignTop);
    }
    play_ = new PlayButton(16);
    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (actions_.play) {
            actions_.play();
        }
    });
    layout->addWidget(play_, 0, Qt::AlignTop);
    renderDisplay();
}

// The editor is a descendant widget, deleted by the QWidget base after this class's members are
// gone. A callback arriving then would use a row that no longer exists, so it is cut here.
SentenceRow::~SentenceRow() {
    // The row goes with its list; its editor's last focus change commits nothing more.
    if (editor_) {
        editor_->onFocusLost = nullptr;
    }
}

// Rebuilds the whole input from the stored row, the predicted breaks and the highlight time, so it
// can be called after any of them changes.
void SentenceRow::renderDisplay() {
    SentenceDisplay::Input input;
    input.words = row_.displayedWords();
    input.currentTime = highlightTime_;
    input.captionBreaks = std::set<int>(row_.captionBreaks.begin(), row_.captionBreaks.end());
    input.predictedBreaks = predictedBreaks_;
    input.isProfane = actions_.isProfane;
    display_->setInput(input);
}

void SentenceRow::setPlayback(bool isPlaying, std::optional<double> highlightTime) {
    play_->setPlaying(isPlaying);
    // A time passed for a row that is not playing is dropped, which removes the highlight. An
    // unchanged time skips the rendering below.
    const auto time = isPlaying ? highlightTime : std::nullopt;
    if (time != highlightTime_) {
        highlightTime_ = time;
        renderDisplay();
    }
}

// Playback stops before the owner is asked to make this the editing row. The editor itself opens
// in setEditing.
void SentenceRow::beginEditing() {
    if (actions_.stopPlayback) {
        actions_.stopPlayback();
    }
    if (actions_.setEditingRowID) {
        actions_.setEditingRowID(row_.id);
    }
}

void SentenceRow::setEditing(bool editing) {
    if (editing == isEditing()) {
        return;
    }
    if (!editing) {
        SentenceTextField* editor = editor_;
        // Cleared before the commit, so isEditing is already false and a nested setEditing(false)
        // from the owner returns at once. The local pointer keeps the editor reachable for the
        // rest of the closing.
        editor_ = nullptr;
        // Leaving the editor commits like a loss of focus, unless a key already committed.
        if (!editor->handledByCommand()) {
            // Hiding a focused editor takes its focus away; without the callback that loss commits
            // nothing more.
            editor->onFocusLost = nullptr;
            commitDraftFrom(editor->toPlainText());
        }
        editor->onFocusLost = nullptr;
        editor->hide();
        editor->deleteLater();
        display_->setVisible(true);
        return;
    }
    const std::set<int> breaks(row_.captionBreaks.begin(), row_.captionBreaks.end());
    // The editor starts from the displayed words with the stored breaks written into the text;
    // predicted breaks are left out.
    auto* editor = new SentenceTextField(
        QString::fromStdString(SentenceEditing::editableText(row_.displayedWords(), breaks)));
    editor_ = editor;
    editor->onCommit = [this] { commitAndStop(); };
    editor->onTab = [this] { commitAndMove(1); };
    editor->onBackTab = [this] { commitAndMove(-1); };
    editor->onFocusLost = [this] { commitAndStop(); };
    static_cast<QGridLayout*>(stack_->layout())->addWidget(editor, 0, 0, Qt::AlignTop);
    // The display keeps its place beneath, invisible, so the row does not jump.
    display_->setVisible(false);
    editor->show();
    // Once the editor is in its window: take the keys, caret at the character under the mouse.
    QTimer::singleShot(0, editor, [editor] {
        // The editor is the timer's context object, so this does not run if the editor is
        // destroyed first.
        editor->setFocus(Qt::MouseFocusReason);
        editor->placeCaretAt(editor->viewport()->mapFromGlobal(QCursor::pos()));
    });
}

// Commits without closing the editor, and does nothing when none is open.
void SentenceRow::commitDraft() {
    if (editor_) {
        commitDraftFrom(editor_->toPlainText());
    }
}

// Takes the text as a parameter because setEditing has already cleared editor_ when it commits.
// The draft is parsed together with the row's original text, and storing the result is left to the
// owner.
void SentenceRow::commitDraftFrom(const QString& draft) {
    const auto committed = SentenceEditing::commitDraft(draft.toStdString(), row_.text);
    if (actions_.commit) {
        actions_.commit(committed.text, committed.breaks);
    }
}

// The commit comes first, while editor_ still points at the draft; giving up the editing may close
// the editor.
void SentenceRow::commitAndStop() {
    commitDraft();
    // Another row may have taken the editing meanwhile; only this row's editing stops.
    if (actions_.editingRowID && actions_.setEditingRowID && actions_.editingRowID() == row_.id) {
        actions_.setEditingRowID(std::nullopt);
    }
}

// The row order is asked for after the commit, so it reflects whatever the commit changed. Without
// a neighbour in that direction the editor stays open, its draft already committed.
void SentenceRow::commitAndMove(int offset) {
    commitDraft();
    const auto ids = actions_.sentenceRowIDs ? actions_.sentenceRowIDs() : std::vector<int>{};
    if (const auto next = SentenceEditing::neighbourRow(ids, row_.id, offset); next && actions_.setEditingRowID) {
        actions_.setEditingRowID(*next);
    }
}

}  // namespace vantrel
