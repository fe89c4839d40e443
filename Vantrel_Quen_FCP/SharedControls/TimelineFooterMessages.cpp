/*
 * Puts two helper messages in one row and rewrites the left one from the listed clips, while the
 * right one keeps its text. setClips() asks the footer rules for a list of adjustments: a list is
 * shown as a warning, and no list leaves a hidden blank. The constructor ends with an empty clip
 * list, so the row starts in that blank state.
 */
#include "Vantrel_Quen_FCP/SharedControls/TimelineFooterMessages.hpp"

#include "Vantrel_Quen_FCP/SharedControlModels/TimelineFooterRules.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"

#include <QHBoxLayout>

namespace vantrel {

TimelineFooterMessages::TimelineFooterMessages(QWidget* parent)
    : QWidget(parent),
      adjustments_(new HelperText(QStringLiteral(" "), QStringLiteral("info.circle"), HelperText::Tone::quiet, this)),
      dragHint_(new HelperText(tr("Click and drag to quickly select/deselect clips"),
                               QStringLiteral("cursorarrow.motionlines"), HelperText::Tone::quiet, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(6);
    // Hidden, the message still holds its place, so the footer keeps its height.
    QSizePolicy keepsPlace = adjustments_->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    adjustments_->setSizePolicy(keepsPlace);
    layout->addWidget(adjustments_);
    layout->addStretch(1);
    layout->addWidget(dragHint_);
    setClips({});
}

void TimelineFooterMessages::setClips(const std::vector<FCPXMLParser::AudioClip>& clips) {
    if (const auto list = TimelineFooterRules::unhandledAdjustmentsList(clips)) {
        adjustments_->setContent(HelperText::look(tr("Not applied in captions: %1").arg(QString::fromStdString(*list)),
                                                  QStringLiteral("info.circle"), HelperText::Tone::warning));
        adjustments_->show();
    } else {
        // A hidden widget that retains its size is still measured, so the old warning is replaced
        // by a blank; otherwise a long list would go on claiming its width.
        adjustments_->setContent(
            HelperText::look(QStringLiteral(" "), QStringLiteral("info.circle"), HelperText::Tone::quiet));
        adjustments_->hide();
    }
}

}  // namespace vantrel
