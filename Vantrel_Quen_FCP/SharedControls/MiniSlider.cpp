/*
 * Draws a slider by hand and turns mouse positions into values. SliderRules does the mapping both
 * ways: value to thumb position when painting, pointer position to value in dragTo. A press and a
 * drag both go through dragTo, which stores, repaints and emits, while setValue stores and
 * repaints without emitting. Painting and dragging use the same range, width and thumb size, which
 * keeps the thumb under the pointer.
 */
#include "Vantrel_Quen_FCP/SharedControls/MiniSlider.hpp"

#include "Platform/UI/Palette.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

// The dots sit 4 points below the slider's band; this margin above and below keeps the band
// centred in the row while leaving them room.
constexpr double kDotMargin = 6;
constexpr double kDotSize = 2;
constexpr double kDotDrop = 4;

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

}  // namespace

MiniSlider::MiniSlider(SliderRange range, std::optional<double> step, double trackHeight, double thumbSize,
                       QWidget* parent)
    : QWidget(parent), range_(range), step_(step), trackHeight_(trackHeight), thumbSize_(thumbSize) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A thumb of 10 gives a height of 10 + 2 * 6 = 22, with the band from y 6 to 16.
    setFixedHeight(static_cast<int>(thumbSize_ + 2 * kDotMargin));
}

void MiniSlider::setValue(double value) {
    value_ = value;
    update();
}

QRectF MiniSlider::sliderBand() const {
    return QRectF(0, kDotMargin, width(), thumbSize_);
}

QSize MiniSlider::sizeHint() const {
    return {120, height()};
}
QSize MiniSlider::minimumSizeHint() const {
    return {static_cast<int>(thumbSize_) * 2, height()};
}

void MiniSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF band = sliderBand();
    const double centreY = band.center().y();
    const double thumbX = SliderRules::thumbCentreX(value_, range_, band.width(), thumbSize_);

    painter.fillPath(capsule(QRectF(0, centreY - trackHeight_ / 2, band.width(), trackHeight_)), Palette::white(0.1));
    if (thumbX > 0) {
        painter.fillPath(capsule(QRectF(0, centreY - trackHeight_ / 2, thumbX, trackHeight_)), Palette::accent());
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(thumbX, centreY), thumbSize_ / 2, thumbSize_ / 2);

    const int dots = SliderRules::tickDotCount(range_, step_);
    // At least two dots are needed, as the spacing divides by dots - 1.
    if (dots > 1) {
        // The first and last dot centres lie under the thumb centre at the two ends of its travel.
        const double first = thumbSize_ / 2;
        // At width 110 with a thumb of 10, six dots are 100 / 5 = 20 apart, centred at 5, 25 and
        // so on up to 105.
        const double spacing = (band.width() - thumbSize_) / (dots - 1);
        // For a band ending at 16 the centre is 16 + 4 - 1 = 19, so a dot covers 18 to 20 and
        // stays inside the height of 22.
        const double dotY = band.bottom() + kDotDrop - kDotSize / 2;
        painter.setBrush(Palette::white(0.25));
        for (int dot = 0; dot < dots; ++dot) {
            painter.drawEllipse(QPointF(first + dot * spacing, dotY), kDotSize / 2, kDotSize / 2);
        }
    }
}

void MiniSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragTo(event->position().x());
    }
}

void MiniSlider::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no single button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) {
        dragTo(event->position().x());
    }
}

void MiniSlider::dragTo(double x) {
    value_ = SliderRules::valueForDrag(x, range_, step_, width(), thumbSize_);
    update();
    // Emitted on every move, even when the step leaves the value the same.
    emit valueChanged(value_);
}

}  // namespace vantrel
