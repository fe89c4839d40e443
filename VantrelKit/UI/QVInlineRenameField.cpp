/*
 * Implements a line edit that doubles as a label, with helpers for the time it is being edited.
 * editable_ decides which painting is used, and setEditable() keeps it in step with the read-only
 * flag, the focus policy and the mouse handling. The helpers take any QLineEdit and do not depend
 * on the rename field.
 */
#include "VantrelKit/UI/QVInlineRenameField.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "Platform/UI/Palette.hpp"

namespace vantrel {

QVInlineRenameField::QVInlineRenameField(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // A new QLineEdit accepts input, so the label state has to be applied here; the false default
    // of editable_ alone would not do it.
    setEditable(false);
}

void QVInlineRenameField::setEditable(bool editable) {
    editable_ = editable;
    setReadOnly(!editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    // Brings the start of a long name back into view after the cursor had scrolled it away.
    setCursorPosition(0);
    update();
}

void QVInlineRenameField::paintEvent(QPaintEvent* event) {
    if (editable_) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    // The text keeps 2 pixels free at each side: a field 100 wide elides at 96.
    const QRect box = rect().adjusted(2, 0, -2, 0);
    painter.drawText(box, int(alignment()) | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

namespace {

class OutsideClickMonitor : public QObject {
public:
    // A filter on the application sees events bound for other widgets, which the field itself
    // would not receive.
    explicit OutsideClickMonitor(QLineEdit& field) : field_(&field) { qApp->installEventFilter(this); }
    ~OutsideClickMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !field_ || !field_->hasFocus()) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow()) return false;  // each press once, at its window
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // In global coordinates the edges compare directly: a field at x 100 with width 80 covers
        // 100 to 179, so a press at 180 is outside.
        const QRect fieldRect(field_->mapToGlobal(QPoint(0, 0)), field_->size());
        if (!fieldRect.contains(global)) field_->clearFocus();
        // The press is never consumed, so it still acts on whatever was clicked.
        return false;
    }

private:
    QPointer<QLineEdit> field_;
};

}  // namespace

std::unique_ptr<QObject> QVMakeFieldOutsideClickMonitor(QLineEdit& field) {
    return std::make_unique<OutsideClickMonitor>(field);
}

void QVStyleFieldEditorAccent(QLineEdit& field) {
    QPalette palette = field.palette();
    // Without a colour group, setColor() changes the role for the active, inactive and disabled
    // states alike.
    palette.setColor(QPalette::Highlight, Palette::withOpacity(Palette::accent(), 0.3));
    palette.setColor(QPalette::HighlightedText, Palette::primary());
    field.setPalette(palette);
}

bool QVHandleEditMenuKeyEquivalent(QLineEdit& field, const QKeyEvent& event) {
    if (event.matches(QKeySequence::Copy)) {
        field.copy();
    } else if (event.matches(QKeySequence::Cut)) {
        field.cut();
    } else if (event.matches(QKeySequence::Paste)) {
        field.paste();
    } else if (event.matches(QKeySequence::SelectAll)) {
        field.selectAll();
    } else if (event.matches(QKeySequence::Undo)) {
        field.undo();
    } else if (event.matches(QKeySequence::Redo)) {
        field.redo();
    } else {
        // False leaves the key to the caller; a matched shortcut returns true even if it had
        // nothing to change.
        return false;
    }
    return true;
}

}  // namespace vantrel
