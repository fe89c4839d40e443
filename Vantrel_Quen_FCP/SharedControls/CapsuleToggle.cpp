/*
 * Draws a checkable button as a capsule. QAbstractButton keeps the checked state and flips it on a
 * click; look() turns that state into the symbol and text to show. Both sizeHint and paintEvent go
 * through look(), so the space asked for and the content drawn come from the same description.
 */
#include "Vantrel_Quen_FCP/SharedControls/CapsuleToggle.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    // A radius of half the height makes the ends semicircles: 10 for a capsule 20 high.
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

}  // namespace

CapsuleToggle::CapsuleToggle(const QString& label, const QString& systemImage, QWidget* parent)
    : QAbstractButton(parent), systemImage_(systemImage) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

SymbolText CapsuleToggle::look() const {
    return {systemImage_,
            10,
            text(),
            Palette::systemFont(10, QFont::Medium),
            isChecked() ? Palette::primary() : Palette::secondary(),
            4};
}

QSize CapsuleToggle::sizeHint() const {
    return look().sizeHint().grownBy(QMargins(8, 4, 8, 4));
}

void CapsuleToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    // A pen is centred on its path, so the edge is inset by half its width; otherwise the outer
    // half of the stroke would be clipped by the widget.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(capsule(QRectF(rect())),
                     isChecked() ? Palette::withOpacity(Palette::accent(), 0.2) : Palette::white(0.08));
    if (isChecked()) {
        painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.4), 1));
        painter.drawPath(capsule(outline));
    }
    // These insets must equal the margins sizeHint adds, or the label gets less room than it was
    // measured for.
    look().paint(painter, rect().adjusted(8, 4, -8, -4), Qt::AlignHCenter);
}

}  // namespace vantrel
