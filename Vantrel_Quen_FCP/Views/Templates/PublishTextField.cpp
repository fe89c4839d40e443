/*
 * Provides the text entry parts of the template forms. What the user types in a PublishTextField
 * goes out through onTextChanged, and the form's own text comes in through setFormText(), which
 * does not echo back. PublishTextRow draws a panel around such a field and passes clicks on to
 * requestFocus(); LabeledField stacks a caption over a control.
 */
#include "Vantrel_Quen_FCP/Views/Templates/PublishTextField.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

PublishTextField::PublishTextField(const QString& placeholder, QWidget* parent) : AccentTextField(parent) {
    setPlaceholderText(placeholder);
    setFont(Palette::systemFont(11));
    // Only the user's edits are the form's; text the form sets is not sent back to it.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The callback may be unset; calling an empty std::function would throw.
        if (onTextChanged) {
            onTextChanged(text.toStdString());
        }
    });
}

void PublishTextField::setFormText(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    // setText() moves the caret to the end. A form that answers an edit by setting the same text
    // would otherwise make the caret jump while the user types mid-word.
    if (this->text() != shown) {
        setText(shown);
    }
}

void PublishTextField::requestFocus() {
    // The zero timer waits until the current event has been handled. With the field as its
    // context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (window() != nullptr && window()->isVisible()) {
            // A line edit selects all its text when focus arrives by Tab; the mouse reason leaves
            // the selection alone.
            setFocus(Qt::MouseFocusReason);
        }
    });
}

PublishTextRow::PublishTextRow(const QString& symbol, const QString& placeholder, QWidget* parent)
    : QWidget(parent), field_(new PublishTextField(placeholder)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    row->addWidget(new SymbolTextLabel(SymbolText{symbol, 10, {}, Palette::systemFont(10), Palette::secondary(), 0}));
    field_->setFixedHeight(16);
    row->addWidget(field_, 1);
    setCursor(Qt::IBeamCursor);
}

void PublishTextRow::mouseReleaseEvent(QMouseEvent* event) {
    // Accepted for any button, so the release does not travel on to the parent; only the left one
    // moves the focus.
    event->accept();
    if (event->button() == Qt::LeftButton) {
        field_->requestFocus();
    }
}

void PublishTextRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Background first, or it would cover the border.
    paintQVPanelBackground(painter, rect(), 8);
    paintQVPanelBorder(painter, rect(), 8);
}

LabeledField::LabeledField(const QString& label, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(makeTextLabel(label, Palette::systemFont(11), Palette::secondary(), this));
    column->addWidget(content);
}

}  // namespace vantrel
