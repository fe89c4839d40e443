/*
 * Lines its items up without gaps and paints a capsule behind them; a parent paints before its
 * children, so the items lie on top.
 */
#include "Vantrel_Quen_FCP/SharedControls/ToolbarGroup.hpp"

#include "Platform/UI/Palette.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

ToolbarGroup::ToolbarGroup(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The group stays at the size its items ask for instead of taking spare toolbar space.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarGroup::addItem(QWidget* item) {
    layout_->addWidget(item, 0, Qt::AlignVCenter);
}

void ToolbarGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the 1-pixel edge inside the widget: at a height of 24 the outline is 23 high
    // and the radius 11.5.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = outline.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(outline, radius, radius);
    painter.fillPath(capsule, Palette::white(0.06));
    painter.setPen(QPen(Palette::withOpacity(Palette::secondary(), 0.2), 1));
    painter.drawPath(capsule);
}

}  // namespace vantrel
