/*
 * Stacks three export controls that work on one shared AudioModel, and prepares that model's
 * export settings again whenever Qt shows the widget.
 */
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsView.hpp"

#include "Vantrel_Quen_FCP/Model/ExportOptions.hpp"
#include "Vantrel_Quen_FCP/Views/CaptionStyleControls.hpp"
#include "Vantrel_Quen_FCP/Views/CaptionTypeSelector.hpp"
#include "Vantrel_Quen_FCP/Views/ProjectSettingsHeader.hpp"

#include <QVBoxLayout>

namespace vantrel {

AudioExportOptionsView::AudioExportOptionsView(std::shared_ptr<AudioModel> model, ExportViewsContext context,
                                               QWidget* parent)
    : QWidget(parent), model_(std::move(model)), context_(std::move(context)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    header_ = new ProjectSettingsHeader(model_);
    stack->addWidget(header_);
    selector_ = new CaptionTypeSelector(model_, context_.isSubtitleTemplateAvailable);
    selector_->setContentsMargins(0, 0, 0, 6);
    stack->addWidget(selector_);
    style_ = new CaptionStyleControls(model_, context_);
    // The stretch factor of 1 hands the spare height to the style controls.
    stack->addWidget(style_, 1);
}

void AudioExportOptionsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on show, not in the constructor, so it works with the model as it is at that moment.
    // Both pointers are dereferenced here: the model and the context's parameterStore must be set
    // before the first show.
    ExportOptions::initializeExportSettings(*model_, *context_.parameterStore, context_.folders);
}

}  // namespace vantrel
