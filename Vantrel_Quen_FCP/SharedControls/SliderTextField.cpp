/*
 * Sets up the field in which a slider value is typed and turns keys and focus changes into commit
 * or cancel requests. Each edit is filtered and passed to the model at once, so the signals carry
 * no text: on a commit the model already has it.
 */
#include "Vantrel_Quen_FCP/SharedControls/SliderTextField.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/SliderRules.hpp"

#include <QKeyEvent>
#include <QTimer>

namespace vantrel {

SliderTextField::SliderTextField(LabeledSliderModel& model, QWidget* parent) : AccentTextField(parent) {
    setText(QString::fromStdString(model.editText()));
    setFont(Palette::monospacedDigitFont(10));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Palette::secondary());
    // The text starts out selected, so the selected colour is set to match the normal one.
    colours.setColor(QPalette::HighlightedText, Palette::secondary());
    setPalette(colours);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The model outlives the field: the row that owns both deletes the field first.
    connect(this, &QLineEdit::textEdited, this,
            [this, &model] { model.userEdited(applyFilter(SliderRules::filteredEditText).toStdString()); });
    QTimer::singleShot(0, this, [this] {
        if (window() != nullptr) {
            setFocus(Qt::OtherFocusReason);
        }
        selectAll();
    });
}

void SliderTextField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return and Escape stop here: QLineEdit does not see them and emits no returnPressed.
            emit commitRequested();
            return;
        case Qt::Key_Escape:
            emit cancelRequested();
            return;
        default:
            AccentTextField::keyPressEvent(event);
    }
}

void SliderTextField::focusOutEvent(QFocusEvent* event) {
    AccentTextField::focusOutEvent(event);
    // Switching windows or opening a menu keeps the edit going; focus moving elsewhere ends it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        // Nothing remembers an earlier signal, so a field that loses focus after Return or Escape
        // asks for a commit again.
        emit commitRequested();
    }
}

}  // namespace vantrel
