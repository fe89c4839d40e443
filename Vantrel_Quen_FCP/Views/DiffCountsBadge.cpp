/*
 * Shows the two counts of a text change as signed, coloured numbers in a row; the constructor and
 * later updates both go through setCounts, so text and visibility are decided in one place.
 */
#include "Vantrel_Quen_FCP/Views/DiffCountsBadge.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrel {

namespace {

QLabel* countLabel(const QColor& colour) {
    auto* label = new QLabel;
    label->setFont(Palette::monospacedDigitFont(10, QFont::DemiBold));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

}  // namespace

DiffCountsBadge::DiffCountsBadge(AIWordDiff::ChangeCounts counts, QWidget* parent)
    : QWidget(parent), added_(countLabel(QVStatusColors::success())), removed_(countLabel(QVStatusColors::error())) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(added_);
    row->addWidget(removed_);
    setCounts(counts);
}

void DiffCountsBadge::setCounts(AIWordDiff::ChangeCounts counts) {
    added_->setText("+" + QString::number(counts.added));
    // The threshold is applied to each label separately: counts of 3 added and 0 removed show "+3"
    // alone, as the "-0" is written but hidden.
    added_->setVisible(counts.added >= 1);
    removed_->setText("-" + QString::number(counts.removed));
    removed_->setVisible(counts.removed >= 1);
}

}  // namespace vantrel
