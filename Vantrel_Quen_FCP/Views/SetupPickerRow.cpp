/*
 * Paints a list row from its selected and disabled flags and turns mouse events into its two
 * callbacks, either of which may be empty.
 */
#include "Vantrel_Quen_FCP/Views/SetupPickerRow.hpp"

#include "Platform/UI/Palette.hpp"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

SetupPickerRow::SetupPickerRow(QString id, bool selected, bool disabled, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), selected_(selected), disabled_(disabled) {
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void SetupPickerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Palette::withOpacity(Palette::accent(), 0.12));
    }
    // Set after the tint, so 0.35 fades only the dot here and a disabled selected row keeps its
    // full tint.
    painter.setOpacity(disabled_ ? 0.35 : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected_ ? Palette::accent() : Palette::withOpacity(Palette::secondary(), 0.3));
    // Centred by halving as a double: a row 31 high puts the dot at 12.5 to 18.5.
    painter.drawEllipse(QRectF(8, height() / 2.0 - 3, 6, 6));
}

void SetupPickerRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !disabled_ && onClick) {
        onClick();
    }
    QWidget::mouseReleaseEvent(event);
}

// A disabled row still reports right clicks.
void SetupPickerRow::contextMenuEvent(QContextMenuEvent* event) {
    if (onContextMenu) {
        onContextMenu(event->globalPos());
    }
}

}  // namespace vantrel
