/*
 * Paints a fill and then its edge, saving the painter's state around both so the caller's pen,
 * brush and hints return unchanged.
 */
#include "Platform/UI/TintedPanel.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

void paintTintedPanel(QPainter& painter, const QRectF& box, const QColor& tint, double cornerRadius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.fillPath(shape, Palette::withOpacity(tint, 0.1));
    QPainterPath edge;
    // A pen 1 wide straddles its path; moved in by 0.5, the line stays within the box.
    edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(Palette::withOpacity(tint, 0.2), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
    painter.restore();
}

}  // namespace vantrel
