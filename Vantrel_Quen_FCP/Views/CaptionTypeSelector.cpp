/*
 * Two rows of pills that write the caption type and the caption format into the AudioModel, with
 * observers copying outside changes back through refresh(). Whether Subtitles is offered comes
 * from a callback, asked when the type pills are built and again each time the widget is shown.
 * The last answer is kept in offersSubtitles_, so the pills are replaced only when it changes.
 */
#include "Vantrel_Quen_FCP/Views/CaptionTypeSelector.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/ExportOptions.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A row of the selector: its label on the left, the pills on the right.
QWidget* labelledRow(const QString& label, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(makeTextLabel(label, Palette::systemFont(Palette::kCaptionFontSize), Palette::secondary(), row));
    layout->addStretch(1);
    return row;
}

}  // namespace

// The callback is called without a check, and calling an empty std::function throws, so a real one
// must be passed.
CaptionTypeSelector::CaptionTypeSelector(std::shared_ptr<AudioModel> model,
                                         std::function<bool()> isSubtitleTemplateAvailable, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), isSubtitleTemplateAvailable_(std::move(isSubtitleTemplateAvailable)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    typeRow_ = labelledRow(tr("Caption Type"), this);
    stack->addWidget(typeRow_);
    // Needs typeRow_ in place, since it adds the pills to that row's layout. It also sets
    // offersSubtitles_ for the first time.
    rebuildTypePills();

    formatRow_ = labelledRow(tr("Caption Format"), this);
    std::vector<std::pair<QString, CaptionFormat>> formats;
    for (const auto format : kAllCaptionFormats) {
        // The format names are fixed, not translated.
        formats.emplace_back(QString::fromStdString(label(format)), format);
    }
    formatPills_ = PillToggle::make<CaptionFormat>(std::move(formats), model_->captionFormat.get(),
                                                   [this](const CaptionFormat& format) { model_->captionFormat = format; });
    formatRow_->layout()->addWidget(formatPills_);
    stack->addWidget(formatRow_);

    const auto refreshLater = [this](const auto&) { refresh(); };
    observeValue(this, model_->captionImportType, refreshLater);
    observeValue(this, model_->captionFormat, refreshLater);
    refresh();
}

void CaptionTypeSelector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The host's Subtitle title may have come or gone since the pills were made.
    if (isSubtitleTemplateAvailable_() != offersSubtitles_) {
        rebuildTypePills();
    }
    // Comes after the possible rebuild so that offersSubtitles_ holds the current answer. It runs
    // even when availability has not changed, because the model may have been given a Subtitles
    // choice in the meantime.
    ExportOptions::dropUnavailableSubtitles(*model_, offersSubtitles_);
    refresh();
}

void CaptionTypeSelector::rebuildTypePills() {
    offersSubtitles_ = isSubtitleTemplateAvailable_();
    std::vector<std::pair<QString, CaptionImportType>> options;
    for (const auto type : ExportOptions::importTypeOptions(offersSubtitles_)) {
        // The temporary string from label() lives until the end of this statement, long enough for
        // tr() to copy it into a QString.
        options.emplace_back(tr(label(type).c_str()), type);
    }
    auto* pills = PillToggle::make<CaptionImportType>(
        std::move(options), model_->captionImportType.get(),
        [this](const CaptionImportType& type) { model_->captionImportType = type; });
    // On the first call there is nothing to replace. Later, replaceWidget() puts the new pills in
    // the old place and hands back the old layout item without deleting the widget, so item and
    // widget are deleted separately. Deleting at once is possible because rebuilds start from the
    // constructor or showEvent(), not from a click on these pills.
    if (typePills_ != nullptr) {
        delete typeRow_->layout()->replaceWidget(typePills_, pills);
        delete typePills_;
    } else {
        typeRow_->layout()->addWidget(pills);
    }
    typePills_ = pills;
}

void CaptionTypeSelector::refresh() {
    typePills_->setSelection(model_->captionImportType.get());
    formatPills_->setSelection(model_->captionFormat.get());
    // The format pills are kept up to date even while their row is hidden, so they are right as
    // soon as Caption is chosen.
    formatRow_->setVisible(model_->captionImportType.get() == CaptionImportType::caption);
}

}  // namespace vantrel
