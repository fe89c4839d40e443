#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVCodeDraft.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVCodeTextEdit.hpp"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QToolButton;

namespace vantrel {

// The kit's code editor for a code lane: one tab per section ("Image" first, then the lane's tabs),
// the lane's other catalogue tabs to add and every tab but Image to remove, a Format button (the
// lane's formatter, on the tab shown), a button that copies the lane's schema text for an AI
// assistant, a text area with the lane's completions and directive words (QVCodeTextEdit), a
// diagnostic line for the tab being edited, and a row with the save name, "Save", "Revert" and
// "Apply".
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
    QVCodeTextEdit* textEdit() const { return text_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* revertButton() const { return revert_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* diagnosticLabel() const { return diagnostic_; }
    QToolButton* addTabButton() const { return addTab_; }
    QToolButton* formatButton() const { return format_; }
    QToolButton* schemaButton() const { return schema_; }
    // The bar that asks what to do with the edits, and its two choices.
    QWidget* storedChangeBar() const { return storedChangeBar_; }
    QPushButton* keepEditsButton() const { return keepEdits_; }
    QPushButton* showStoredButton() const { return showStored_; }

    void commit();
    void requestSave();
    // Adds a tab of the lane's catalogue that is not there yet, in catalogue order, and shows it.
    void addTab(const std::string& name);
    // Removes a tab other than Image.
    void removeTab(int index);
    // Runs the lane's formatter over the tab shown, as one edit the text's undo takes back.
    void formatShownTab();
    // The lane's schema text for the sections as edited; empty without a schema provider.
    std::string schemaText() const;

private:
    void storeCurrentText();
    void showSection(int index);
    // Shows the sections, on the tab named `shown` (by default the one shown now) when they have
    // it, else on Image.
    void showSections(const std::vector<QVCodeTab>& sections, std::string shown = {});
    void refreshDraftControls();
    void fillAddTabMenu();

    QVCodeEditorHooks hooks_;
    std::vector<std::string> catalog_;
    std::vector<QVCodeTab> sections_;
    QVCodeDraft draft_;
    int current_ = -1;
    QTabBar* tabs_ = nullptr;
    QToolButton* addTab_ = nullptr;
    QMenu* addTabMenu_ = nullptr;
    QToolButton* format_ = nullptr;
    QToolButton* schema_ = nullptr;
    QWidget* storedChangeBar_ = nullptr;
    QPushButton* keepEdits_ = nullptr;
    QPushButton* showStored_ = nullptr;
    QVCodeTextEdit* text_ = nullptr;
    QLabel* diagnostic_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* apply_ = nullptr;
    NotificationObservation reload_;
};

}  // namespace vantrel
