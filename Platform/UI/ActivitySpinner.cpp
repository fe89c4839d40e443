/*
 * Draws a ring of spokes whose brightest one moves on with each timer tick. The timer advances
 * step_ and asks for a repaint, and painting derives every spoke's opacity from step_ alone.
 * Stopping halts the timer but keeps step_, so a restart goes on from the same spoke.
 */
#include "Platform/UI/ActivitySpinner.hpp"

#include <QPainter>

#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

constexpr int kSpokes = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int kStepMilliseconds = 80;

}  // namespace

ActivitySpinner::ActivitySpinner(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    timer_.setInterval(kStepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void ActivitySpinner::startAnimation() { timer_.start(); }

void ActivitySpinner::stopAnimation() { timer_.stop(); }

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = side_ / 2.0;
    QPen pen(Palette::secondary(), std::max(1.0, side_ / 9.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the brightest; the ones behind it fade.
        const int age = (step_ - i + kSpokes) % kSpokes;
        QColor color = Palette::secondary();
        // Age runs from 0 to 11, so opacity falls from 1.0 to 0.23 and no spoke vanishes. At step_
        // 2, spoke 1 has age 1 and spoke 3 has age 11.
        color.setAlphaF(float(1.0 - age * 0.07));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

}  // namespace vantrel
