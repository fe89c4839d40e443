#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVCodeDraft.hpp"
#include "VantrelKit/QVLane.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

namespace vantrel {

// The kit's code editor for a code lane: one tab per section ("Image" first, then the lane's tabs),
// a text area, a diagnostic line, and a row with the save name, "Save", "Revert" and "Apply".
//
// What the user types is a draft (QVCodeDraft) until Apply hands the sections to onCommit (after
// the lane's validator had its say) or Revert drops it. The owner keeps the draft while the editor
// is closed (draft(), and the constructor's `draft`) and tells the editor when the lane's code
// changes (setStoredSections): with edits in the way, a bar asks the user to keep them or to show
// the new code. Save posts the save request (QVCodeEditorNotifications.hpp) with this editor as
// sender; a reload notification posted with this editor as sender is such a change of the lane's
// code. Main thread.
class QVCodeEditorView : public QWidget {
public:
    // `lane` gives the code (codeString, codeTabs), the save name and its placeholder, and the
    // hooks; `draft`, the draft kept from an earlier opening.
    explicit QVCodeEditorView(const QVLane& lane, std::optional<QVCodeDraft> draft = std::nullopt,
                              QWidget* parent = nullptr);

    // The sections as edited, "Image" first.
    std::vector<QVCodeTab> sections() const;
    // Shows `sections` as the user's text (a paste of a whole shader, say).
    void setSections(std::vector<QVCodeTab> sections);
    // The draft as it stands, for the owner to keep while the editor is closed.
    QVCodeDraft draft() const;
    // The lane's code is now `stored` (an undo, an AI result, a loaded entry).
    void setStoredSections(std::vector<QVCodeTab> stored);
    // Whether the lane's code changed under the user's edits and waits for their choice.
    bool storedChangeWaiting() const { return draft_.waitingStored().has_value(); }

    // Apply: the Image text and the other sections.
    std::function<void(const std::string& image, const std::vector<QVCodeTab>& tabs)> onCommit;

    QTabBar* tabBar() const { return tabs_; }
    QPlainTextEdit* textEdit() const { return text_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* revertButton() const { return revert_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* diagnosticLabel() const { return diagnostic_; }
    // The bar that asks what to do with the edits, and its two choices.
    QWidget* storedChangeBar() const { return storedChangeBar_; }
    QPushButton* keepEditsButton() const { return keepEdits_; }
    QPushButton* showStoredButton() const { return showStored_; }

    void commit();
    void requestSave();

private:
    void storeCurrentText();
    void showSection(int index);
    // Shows the sections, on the tab shown now when they still have it, else on Image.
    void showSections(const std::vector<QVCodeTab>& sections);
    void refreshDraftControls();

    QVCodeEditorHooks hooks_;
    std::vector<QVCodeTab> sections_;
    QVCodeDraft draft_;
    int current_ = -1;
    QTabBar* tabs_ = nullptr;
    QWidget* storedChangeBar_ = nullptr;
    QPushButton* keepEdits_ = nullptr;
    QPushButton* showStored_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* diagnostic_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* apply_ = nullptr;
    NotificationObservation reload_;
};

}  // namespace vantrel
