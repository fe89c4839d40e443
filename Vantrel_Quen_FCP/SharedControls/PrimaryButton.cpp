/*
 * Paints a filled button whose label, symbol and colours are worked out afresh from the current
 * text and enabled state whenever it is measured or drawn.
 */
#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

PrimaryButton::PrimaryButton(const QString& label, const QString& systemImage, double fontSize, QWidget* parent)
    : QAbstractButton(parent), systemImage_(systemImage), fontSize_(fontSize) {
    setText(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Shared by sizeHint and paintEvent, so the measured content is the painted content.
SymbolText PrimaryButton::look() const {
    return {systemImage_,
            fontSize_,
            text(),
            Palette::systemFont(fontSize_, QFont::Medium),
            isEnabled() ? QColor(Qt::white) : Palette::tertiary(),
            4};
}

QSize PrimaryButton::sizeHint() const {
    return look().sizeHint().grownBy(QMargins(12, 6, 12, 6));
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = isEnabled() ? Palette::accent() : Palette::white(0.1);
    // While held down the accent is darkened; a disabled button keeps its muted fill.
    if (isEnabled() && isDown()) {
        fill = fill.darker(115);
    }
    painter.fillPath(shape, fill);
    // Only the vertical padding is taken off here; centring in the full width makes the side
    // padding unnecessary.
    look().paint(painter, rect().adjusted(0, 6, 0, -6), Qt::AlignHCenter);
}

}  // namespace vantrel
