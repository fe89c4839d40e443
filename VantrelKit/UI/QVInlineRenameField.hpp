#pragma once

#include <QLineEdit>

#include <memory>

class QKeyEvent;
class QObject;

namespace vantrel {

// A name label that turns into its own editor in place. While not editable it shows its text
// elided at the tail, takes no focus and lets every click through to the view beneath it; made
// editable it is a plain frameless line edit. Main thread.
class QVInlineRenameField : public QLineEdit {
public:
    explicit QVInlineRenameField(const QString& text, QWidget* parent = nullptr);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool editable_ = false;
};

// Ends the editing of `field` (takes its focus away) when the mouse is pressed anywhere outside it
// while it has focus. The monitor lasts as long as the returned object.
std::unique_ptr<QObject> QVMakeFieldOutsideClickMonitor(QLineEdit& field);

// Gives an editing field the host's accent: the selection drawn in the accent at 30 % opacity
// under the label colour.
void QVStyleFieldEditorAccent(QLineEdit& field);

// Performs the edit menu's shortcuts (cut, copy, paste, select all, undo, redo) on the field; true
// when `event` was one of them.
bool QVHandleEditMenuKeyEquivalent(QLineEdit& field, const QKeyEvent& event);

}  // namespace vantrel
