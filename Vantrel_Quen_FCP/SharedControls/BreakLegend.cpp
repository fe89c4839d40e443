/*
 * Builds a row of two marker samples, each a bar with its label. The constructor calls legendItem
 * for each kind of break, and that calls legendText once for the bar and once for the label. Each
 * widget gets the one around it as parent, so Qt deletes them all with the legend.
 */
#include "Vantrel_Quen_FCP/SharedControls/BreakLegend.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrel {

namespace {

QLabel* legendText(const QString& text, const QColor& colour, QWidget* parent) {
    return makeTextLabel(text, Palette::systemFont(10, QFont::Light), colour, parent);
}

// A coloured bar, as the markers are drawn in the transcript, then the label in the tertiary style.
QWidget* legendItem(const QString& label, const QColor& colour, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    // Half the 12 points between the items, so that each bar reads as belonging to the label after
    // it.
    layout->setSpacing(6);
    layout->addWidget(legendText(QStringLiteral("|"), colour, item));
    layout->addWidget(legendText(label, Palette::tertiary(), item));
    return item;
}

}  // namespace

BreakLegend::BreakLegend(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(legendItem(tr("Auto"), QVStatusColors::warning(), this));
    layout->addWidget(legendItem(tr("Manual"), QVStatusColors::systemBlue(), this));
}

}  // namespace vantrel
