/*
 * Keeps a row of controls and the model's export values in step in both directions. An edit in a
 * control is written to the model; the observers on the model then call refresh, which reads
 * everything back from it and sets texts, selection and visibility. The controls hold no settings
 * of their own, so a change made elsewhere, such as the reset, reaches them by the same path.
 */
#include "Vantrel_Quen_FCP/Views/ProjectSettingsHeader.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/ExportOptions.hpp"
#include "Vantrel_Quen_FCP/SharedControls/IntegerField.hpp"
#include "Vantrel_Quen_FCP/Views/FrameratePickerButton.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrel {

namespace {

constexpr int kFieldWidth = 60;

IntegerField* sizeField(const QString& placeholder, std::int64_t highest) {
    // This 60 is the lowest value the number may take, unrelated to the field's width in pixels;
    // the highest value differs between the two fields.
    auto* field = new IntegerField(placeholder, {60, highest});
    // A frame side is never 0: zeros at the start of the number are refused as typed.
    field->setLeadingZeros(IntegerFieldRules::LeadingZeros::refused);
    field->setFixedWidth(kFieldWidth);
    return field;
}

}  // namespace

ProjectSettingsHeader::ProjectSettingsHeader(std::shared_ptr<AudioModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    row->addWidget(makeTextLabel(tr("Project Settings"), Palette::systemFont(Palette::kCaptionFontSize),
                                 Palette::secondary(), nullptr));
    row->addStretch(1);

    reset_ = new SymbolTextButton(SymbolText{"arrow.uturn.backward", 10, {}, Palette::systemFont(10), Palette::secondary()},
                                  QMargins(4, 4, 4, 4));
    reset_->setCursor(Qt::PointingHandCursor);
    // The button changes the model alone. Its new values come back to the fields and the picker
    // through the observers below.
    connect(reset_, &QAbstractButton::clicked, this, [this] { ExportOptions::resetToProject(*model_); });
    row->addWidget(reset_);

    width_ = sizeField(tr("Width"), 7680);
    connect(width_, &IntegerField::textChanged, this, [this](const QString& text) { model_->exportWidth = text.toStdString(); });
    row->addWidget(width_);
    times_ = makeTextLabel(tr("×"), Palette::systemFont(Palette::kSystemFontSize), Palette::secondary(), nullptr);
    row->addWidget(times_);
    height_ = sizeField(tr("Height"), 4320);
    connect(height_, &IntegerField::textChanged, this,
            [this](const QString& text) { model_->exportHeight = text.toStdString(); });
    row->addWidget(height_);

    // The picker starts with the model's rate before its signal is connected, so creating it
    // writes nothing to the model.
    picker_ = new FrameratePickerButton(model_->exportFramerate.get());
    connect(picker_, &FrameratePickerButton::selectionChanged, this,
            [this](Framerate rate) { model_->exportFramerate = rate; });
    row->addWidget(picker_);

    // The changed value is ignored because refresh reads the whole state from the model, whichever
    // of the five values changed.
    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, model_->exportWidth, refreshLater);
    observeValue(this, model_->exportHeight, refreshLater);
    observeValue(this, model_->exportFramerate, refreshLater);
    observeValue(this, model_->captionImportType, refreshLater);
    observeValue(this, model_->projectFormat, refreshLater);
    // Fills the fields, which were created with placeholders only, and sets the first visibility.
    // It needs all the child controls to exist.
    refresh();
}

void ProjectSettingsHeader::refresh() {
    reset_->setVisible(ExportOptions::differsFromProject(*model_));
    // The two fields and the sign between them are shown or hidden together. Hidden fields are
    // still filled below, so they are up to date when they return.
    const bool showsSize = model_->captionImportType.get() != CaptionImportType::caption;
    width_->setVisible(showsSize);
    times_->setVisible(showsSize);
    height_->setVisible(showsSize);
    width_->setText(QString::fromStdString(model_->exportWidth.get()));
    height_->setText(QString::fromStdString(model_->exportHeight.get()));
    picker_->setSelection(model_->exportFramerate.get());
}

}  // namespace vantrel
