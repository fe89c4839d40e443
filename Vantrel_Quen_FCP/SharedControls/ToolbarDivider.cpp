/*
 * Fixes its own size so that a layout cannot stretch it, and fills that whole area with one
 * translucent colour.
 */
#include "Vantrel_Quen_FCP/SharedControls/ToolbarDivider.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>

namespace vantrel {

ToolbarDivider::ToolbarDivider(QWidget* parent) : QWidget(parent) {
    setFixedSize(1, 14);
}

void ToolbarDivider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Palette::withOpacity(Palette::secondary(), 0.2));
}

}  // namespace vantrel
