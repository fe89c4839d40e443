/*
 * Converts between an angle and a pointer position around the centre. The only state is
 * dialValue_, in dial units clockwise from the top; the owner's angle is converted on its way in
 * and on its way out. Left presses and drags both end in dragTo, which stores, repaints and emits.
 * setDegrees emits nothing, so an owner may write a received angle straight back without starting
 * a loop.
 */
#include "Vantrel_Quen_FCP/SharedControls/CircularSlider.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/CircularSliderMath.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

}  // namespace

CircularSlider::CircularSlider(double degrees, QWidget* parent)
    : QWidget(parent), dialValue_(CircularSliderMath::dialValue(degrees)) {
    setCursor(Qt::PointingHandCursor);
}

void CircularSlider::setDegrees(double degrees) {
    if (CircularSliderMath::needsRefresh(dialValue_, degrees)) {
        dialValue_ = CircularSliderMath::dialValue(degrees);
        update();
    }
}

void CircularSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel is left for the rim's pen: at 18 by 18 the dial is 17 wide and runs from 0.5 to
    // 17.5.
    const double side = std::min(width(), height()) - 1.0;
    const QRectF dial(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    painter.setPen(QPen(Palette::white(0.18), 1));
    painter.setBrush(Palette::white(0.1));
    painter.drawEllipse(dial);
    // The knob mark: a dot on the way from the centre to the rim, clockwise from the top.
    const double angle = dialValue_ / kDegreesPerRadian;
    // The minimums keep the mark visible on tiny dials. With a side of 17 the mark sits 8.5 - 3.06
    // = 5.44 from the centre and has a radius of 1.36.
    const double reach = side / 2 - std::max(2.5, side * 0.18);
    const QPointF mark(dial.center().x() + reach * std::sin(angle), dial.center().y() - reach * std::cos(angle));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::primary());
    painter.drawEllipse(mark, std::max(1.25, side * 0.08), std::max(1.25, side * 0.08));
}

void CircularSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragTo(event->position());
    }
}

void CircularSlider::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no button of its own, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) {
        dragTo(event->position());
    }
}

void CircularSlider::dragTo(QPointF position) {
    const QPointF offset = position - QPointF(width() / 2.0, height() / 2.0);
    // The exact centre has no direction, so the dial keeps its value and nothing is emitted.
    if (offset.isNull()) {
        return;
    }
    // Clockwise from the top: screen y grows downward.
    double value = std::atan2(offset.x(), -offset.y()) * kDegreesPerRadian;
    // atan2 gives -180 to 180. A pointer straight left of the centre gives -90, which becomes 270.
    if (value < 0) {
        value += 360;
    }
    // The unrounded value is kept, so the mark follows the pointer smoothly.
    dialValue_ = value;
    update();
    emit degreesChanged(CircularSliderMath::degrees(dialValue_));
}

}  // namespace vantrel
