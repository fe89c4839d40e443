/*
 * Paints one interval as a framed plot with time running left to right and progress running
 * upward. setInterval stores a copy and schedules a repaint; paintEvent then samples the easing
 * function afresh, so no curve is cached between paints.
 */
#include "VantrelKit/UI/QVIntervalCurveView.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Platform/UI/Palette.hpp"
#include "VantrelKit/QVEasing.hpp"

namespace vantrel {

namespace {

// The number of segments; the loop takes one more point, so that both t = 0 and t = 1 are drawn.
constexpr int kSamples = 64;
constexpr double kInset = 8;

}  // namespace

QVIntervalCurveView::QVIntervalCurveView(QWidget* parent) : QWidget(parent) {
    setObjectName("QVIntervalCurveView");
    setFixedSize(kWidth, kHeight);
}

void QVIntervalCurveView::setInterval(const QVInterval& interval) {
    interval_ = interval;
    update();
}

void QVIntervalCurveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Palette::white(0.12));
    painter.setBrush(Palette::white(0.04));
    painter.drawRoundedRect(frame, 6, 6);
    const QRectF plot = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    // Elastic and bounce curves overshoot; leave them room above and below.
    const double span = interval_.curve == 4 || interval_.curve == 5 ? 1.6 : 1.0;
    auto at = [&](double t, double progress) {
        // Centers the 0 to 1 range within the span. With 1.6, progress 0 lands at 0.3 / 1.6 =
        // 0.1875 of the height and progress 1 at 0.8125, so values from -0.3 to 1.3 fit. With 1.0
        // progress is used unchanged.
        const double y = (progress + (span - 1) / 2) / span;
        return QPointF(plot.left() + t * plot.width(), plot.bottom() - y * plot.height());
    };
    QPainterPath path;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = static_cast<double>(i) / kSamples;
        const double progress =
            interval_.endpointsLinked ? 0.0 : QVApplyEasing(interval_.curve, t, interval_.intensity, interval_.frequency);
        if (i == 0) {
            path.moveTo(at(t, progress));
        } else {
            path.lineTo(at(t, progress));
        }
    }
    // Without this the frame's brush would still be set and would fill the area under the curve.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::accent(), 2));
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::primary());
    painter.drawEllipse(at(0, 0), 3, 3);
    painter.drawEllipse(at(1, interval_.endpointsLinked ? 0 : 1), 3, 3);
}

}  // namespace vantrel
