/*
 * Keeps the text style controls and the shared model in step in both directions. The constructor
 * builds each row from the model's present value and connects its change signal to a lambda that
 * writes straight back to the model. The style observer, registered last, calls refresh(), which
 * reads all the values out of the model again, so a change made elsewhere also reaches the rows.
 */
#include "Vantrel_Quen_FCP/Views/TextSettingsPanel.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontPickerRow.hpp"
#include "Vantrel_Quen_FCP/SharedControls/LabeledSlider.hpp"
#include "Vantrel_Quen_FCP/Views/StyleObservation.hpp"

#include <QVBoxLayout>

namespace vantrel {

namespace {

ColorSwatch::Components textColour(const AudioModel& model) {
    return {model.textColorR.get(), model.textColorG.get(), model.textColorB.get(), model.textColorA.get()};
}

LabeledSlider* slider(const QString& label, SliderRange range, const QString& suffix, double value) {
    return new LabeledSlider({label, 68, range, std::nullopt, suffix, Palette::secondary(), 40}, value);
}

}  // namespace

TextSettingsPanel::TextSettingsPanel(std::shared_ptr<AudioModel> model, FontFavorites& favorites, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // The rows are made without a parent; adding them to the layout makes the panel their parent,
    // and it then deletes them.
    fontRow_ = new FontPickerRow(QString::fromStdString(model_->textFont.get()), textColour(*model_), favorites);
    connect(fontRow_, &FontPickerRow::selectedFontChanged, this,
            [this](const QString& name) { model_->textFont = name.toStdString(); });
    // The model holds the colour as four separate values, so one pick makes four writes.
    connect(fontRow_, &FontPickerRow::textColourChanged, this, [this](ColorSwatch::Components colour) {
        model_->textColorR = colour.red;
        model_->textColorG = colour.green;
        model_->textColorB = colour.blue;
        model_->textColorA = colour.alpha;
    });
    stack->addWidget(fontRow_);

    size_ = slider(tr("Font Size"), {10, 200}, "pt", model_->textSize.get());
    connect(size_, &LabeledSlider::valueChanged, this, [this](double value) { model_->textSize = value; });
    stack->addWidget(size_);
    width_ = slider(tr("Text Width"), {10, 100}, "%", model_->textWidthPercent.get());
    connect(width_, &LabeledSlider::valueChanged, this, [this](double value) { model_->textWidthPercent = value; });
    stack->addWidget(width_);
    position_ = slider(tr("Y Position"), {0, 100}, "%", model_->textYPosition.get());
    connect(position_, &LabeledSlider::valueChanged, this, [this](double value) { model_->textYPosition = value; });
    stack->addWidget(position_);

    // Must stay after the rows are built: their pointers have no initial value, and refresh() uses
    // all of them without a check.
    observeTextStyle(this, *model_, [this] { refresh(); });
}

// Reloads every row whichever value changed, as the observer's callback carries no hint of which
// one it was.
void TextSettingsPanel::refresh() {
    fontRow_->setSelectedFont(QString::fromStdString(model_->textFont.get()));
    fontRow_->swatch()->setColour(textColour(*model_));
    size_->setValue(model_->textSize.get());
    width_->setValue(model_->textWidthPercent.get());
    position_->setValue(model_->textYPosition.get());
}

}  // namespace vantrel
