/*
 * Keeps a text field to integers in two stages: each edit is filtered at once, while the bounds
 * wait until editing ends, so a half-typed number is not corrected too early. Both stages report
 * through textChanged.
 */
#include "Vantrel_Quen_FCP/SharedControls/IntegerField.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include <QHBoxLayout>
#include <QPainter>

namespace vantrel {

IntegerField::IntegerField(const QString& placeholder, IntegerFieldRules::Bounds bounds, QWidget* parent)
    : QWidget(parent), field_(new AccentTextField(this)), bounds_(bounds) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(field_);
    field_->setPlaceholderText(placeholder);
    field_->setFont(Palette::systemFont(Palette::kSystemFontSize));
    field_->setAlignment(Qt::AlignCenter);

    // textEdited is sent for the user's edits and not for setText, so a text set by the program is
    // neither filtered nor reported here.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        emit textChanged(
            field_->applyFilter([this](std::string_view text) { return IntegerFieldRules::filtered(text, leadingZeros_); }));
    });
    connect(field_, &QLineEdit::editingFinished, this, [this] {
        if (auto clamped = IntegerFieldRules::clampedAtEndOfEditing(field_->text().toStdString(), bounds_)) {
            const QString clampedText = QString::fromStdString(*clamped);
            field_->setText(clampedText);
            emit textChanged(clampedText);
        }
    });
}

QString IntegerField::text() const {
    return field_->text();
}

void IntegerField::setText(const QString& text) {
    // Setting an equal text would still move the cursor to the end, which would disturb typing
    // when the owner passes each change back in.
    if (field_->text() != text) {
        field_->setText(text);
    }
}

void IntegerField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintQVPanelBackground(painter, rect(), 8);
    paintQVPanelBorder(painter, rect(), 8);
}

}  // namespace vantrel
