/*
 * Builds a row of caption, slider and readout, and keeps the slider, the readout and value_ in
 * agreement. A drag arrives through the slider's signal, is stored, redrawn as text and passed on.
 * A left click on the readout swaps it for a text field that works on the shared model_; commit
 * and cancel both end in closeEditor, which swaps the readout back. Values from the owner go
 * through setValue, which emits nothing, so an owner may answer valueChanged with setValue without
 * a loop.
 */
#include "Vantrel_Quen_FCP/SharedControls/LabeledSlider.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/MiniSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/SliderTextField.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace vantrel {

namespace {

constexpr double kTrackHeight = 3;
constexpr double kThumbSize = 10;
constexpr int kEditorHeight = 14;

}  // namespace

// The later initialisers read options_, since the parameter has been moved from. This relies on
// options_ being declared before model_ and slider_ in the class.
LabeledSlider::LabeledSlider(Options options, double value, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      value_(value),
      model_(options_.range),
      slider_(new MiniSlider(options_.range, options_.step, kTrackHeight, kThumbSize, this)),
      readout_(new QLabel(this)),
      editor_(new QWidget(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    QLabel* caption =
        makeTextLabel(options_.label, Palette::systemFont(Palette::kCaptionFontSize), options_.textColor, this);
    if (options_.labelWidth) {
        caption->setFixedWidth(*options_.labelWidth);
    }
    row->addWidget(caption);

    slider_->setValue(value_);
    connect(slider_, &MiniSlider::valueChanged, this, [this](double dragged) {
        value_ = dragged;
        showReadout();
        emit valueChanged(value_);
    });
    row->addWidget(slider_, 1);

    readout_->setFont(Palette::monospacedDigitFont(Palette::kCaptionFontSize));
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readout_->setFixedWidth(options_.valueWidth);
    readout_->setCursor(Qt::IBeamCursor);
    setTextColour(readout_, options_.textColor);
    // A QLabel reports no clicks, so the row watches the label's events itself.
    readout_->installEventFilter(this);
    row->addWidget(readout_);

    editor_->setFixedSize(options_.valueWidth, kEditorHeight);
    auto* editorRow = new QHBoxLayout(editor_);
    editorRow->setContentsMargins(0, 0, 0, 0);
    editorRow->setSpacing(0);
    if (!options_.suffix.isEmpty()) {
        QLabel* unit = makeTextLabel(options_.suffix, Palette::monospacedDigitFont(Palette::kCaptionFontSize),
                                     options_.textColor, editor_);
        editorRow->addWidget(unit);
    }
    editor_->hide();
    row->addWidget(editor_);
    showReadout();
}

void LabeledSlider::setValue(double value) {
    value_ = value;
    slider_->setValue(value);
    showReadout();
}

bool LabeledSlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched == readout_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        beginEditing();
        // Returning true ends the press here; the label does not see it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LabeledSlider::showReadout() {
    readout_->setText(QString::fromStdString(SliderRules::readout(value_, options_.suffix.toStdString())));
}

void LabeledSlider::beginEditing() {
    model_.beginEditing(value_);
    // A new field each time, so it takes focus and selects its text every time.
    editField_ = new SliderTextField(model_, editor_);
    // Index 0 puts the field to the left of the unit label, if there is one, and the stretch of 1
    // gives it the remaining width.
    static_cast<QHBoxLayout*>(editor_->layout())->insertWidget(0, editField_, 1);
    connect(editField_, &SliderTextField::commitRequested, this, &LabeledSlider::commitEditing);
    connect(editField_, &SliderTextField::cancelRequested, this, &LabeledSlider::cancelEditing);
    // With the readout hidden, no second click can open another field while this one is up.
    readout_->hide();
    editor_->show();
}

void LabeledSlider::commitEditing() {
    const auto committed = model_.commitEditing();
    closeEditor();
    // An empty result leaves the value as it was and reports nothing. Otherwise the signal is
    // emitted here, because setValue stays silent.
    if (committed) {
        setValue(*committed);
        emit valueChanged(value_);
    }
}

void LabeledSlider::cancelEditing() {
    model_.cancelEditing();
    closeEditor();
}

void LabeledSlider::closeEditor() {
    if (editField_ != nullptr) {
        // Hiding a focused field takes its focus away, so the row disconnects first; otherwise a
        // signal sent on leaving could enter commitEditing again.
        editField_->disconnect(this);
        editField_->hide();
        // Deletion waits for the event loop because this usually runs inside a signal of the field
        // itself.
        editField_->deleteLater();
        editField_ = nullptr;
    }
    editor_->hide();
    readout_->show();
}

}  // namespace vantrel
