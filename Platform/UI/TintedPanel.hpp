#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace vantrel {

// The tinted box of notices and banners: a rounded rectangle filled with the tint at 10 % and
// edged inside with a 1-point line of the tint at 20 %. Main thread.
void paintTintedPanel(QPainter& painter, const QRectF& box, const QColor& tint, double cornerRadius);

}  // namespace vantrel
