#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"
#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

LumethPuckPoint clampToDisc(LumethPuckPoint p) {
    const double length = std::hypot(p.x, p.y);
    return length > 1 ? LumethPuckPoint{p.x / length, p.y / length} : p;
}

// The sRGB colour of an OKLab hue at a moderate lightness and chroma, for the hue wheel.
QColor hueColour(double degrees) {
    const double angle = degrees * std::numbers::pi / 180.0;
    const LumethRGB linear = LumethOKLabToLinear({0.72, 0.12 * std::cos(angle), 0.12 * std::sin(angle)});
    return QColor::fromRgbF(static_cast<float>(LumethSRGBEncode(linear[0])), static_cast<float>(LumethSRGBEncode(linear[1])),
                            static_cast<float>(LumethSRGBEncode(linear[2])));
}

}  // namespace

LumethSurfaceCircleView::LumethSurfaceCircleView(QWidget* parent) : QWidget(parent) {
    setObjectName("LumethSurfaceCircleView");
    setMinimumSize(120, 120);
}

void LumethSurfaceCircleView::setRing(LumethRingKind ring) {
    ring_ = ring;
    update();
}

void LumethSurfaceCircleView::setXAxisLabels(std::optional<std::pair<QString, QString>> labels) {
    xLabels_ = std::move(labels);
    update();
}

void LumethSurfaceCircleView::setYAxisLabels(std::optional<std::pair<QString, QString>> labels) {
    yLabels_ = std::move(labels);
    update();
}

void LumethSurfaceCircleView::setPucks(std::vector<LumethSurfacePuck> pucks) {
    pucks_ = std::move(pucks);
    if (activePuck_ >= pucks_.size()) activePuck_ = 0;
    update();
}

void LumethSurfaceCircleView::setActivePuck(std::size_t index) {
    activePuck_ = index;
    update();
}

void LumethSurfaceCircleView::cancelDrag() { dragging_ = false; }

double LumethSurfaceCircleView::travelRadius() const { return std::max(std::min(width(), height()) / 2.0 - kRimInset, 1.0); }

QPointF LumethSurfaceCircleView::pointForPosition(LumethPuckPoint p) const {
    const QPointF centre(width() / 2.0, height() / 2.0);
    return centre + QPointF(p.x * travelRadius(), -p.y * travelRadius());
}

LumethPuckPoint LumethSurfaceCircleView::positionForPoint(QPointF point) const {
    return {(point.x() - width() / 2.0) / travelRadius(), (height() / 2.0 - point.y()) / travelRadius()};
}

LumethPuckPoint LumethSurfaceCircleView::drawnPosition(const LumethSurfacePuck& puck) const {
    if (puck.trackRadius > 0) {
        const double angle = std::hypot(puck.position.x, puck.position.y) < 1e-9
                                 ? 0.0
                                 : std::atan2(puck.position.y, puck.position.x);
        return {puck.trackRadius * std::cos(angle), puck.trackRadius * std::sin(angle)};
    }
    LumethPuckPoint p{xAxisLive ? puck.position.x : 0.0, yAxisLive ? puck.position.y : 0.0};
    return std::hypot(p.x, p.y) > 1.0001 ? clampToDisc(p) : p;
}

std::optional<std::size_t> LumethSurfaceCircleView::nearestPuck(LumethPuckPoint position) const {
    std::optional<std::size_t> nearest;
    double best = 0;
    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        const LumethPuckPoint p = drawnPosition(pucks_[i]);
        const double distance = std::hypot(p.x - position.x, p.y - position.y);
        if (!nearest || distance < best) nearest = i, best = distance;
    }
    return nearest;
}

void LumethSurfaceCircleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double outer = std::min(width(), height()) / 2.0 - 2;
    const double travel = travelRadius();

    if (ring_ == LumethRingKind::hue) {
        QConicalGradient wheel(centre, 0);
        for (int step = 0; step <= 12; ++step) wheel.setColorAt(step / 12.0, hueColour(step * 30.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(wheel);
        painter.drawEllipse(centre, outer, outer);
        painter.setBrush(QColor(30, 30, 32));
        painter.drawEllipse(centre, outer - 9, outer - 9);
    } else if (ring_ == LumethRingKind::light) {
        QConicalGradient ringShade(centre, 90);
        ringShade.setColorAt(0, QColor(230, 230, 230));
        ringShade.setColorAt(0.5, QColor(40, 40, 40));
        ringShade.setColorAt(1, QColor(230, 230, 230));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ringShade);
        painter.drawEllipse(centre, outer, outer);
        painter.setBrush(QColor(30, 30, 32));
        painter.drawEllipse(centre, outer - 9, outer - 9);
    } else {
        painter.setPen(QPen(Palette::tertiary(), 1));
        painter.setBrush(QColor(30, 30, 32));
        painter.drawEllipse(centre, outer, outer);
    }
    // Cross-hairs and the travel circle.
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, travel, travel);
    painter.drawLine(QPointF(centre.x() - travel, centre.y()), QPointF(centre.x() + travel, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - travel), QPointF(centre.x(), centre.y() + travel));

    painter.setFont(Palette::systemFont(9));
    painter.setPen(Palette::secondary());
    if (xLabels_) {
        painter.drawText(QRectF(centre.x() - travel, centre.y() + 2, travel, 14), Qt::AlignLeft, xLabels_->first);
        painter.drawText(QRectF(centre.x(), centre.y() + 2, travel, 14), Qt::AlignRight, xLabels_->second);
    }
    if (yLabels_) {
        painter.drawText(QRectF(centre.x() + 4, centre.y() + travel - 14, travel, 14), Qt::AlignLeft, yLabels_->first);
        painter.drawText(QRectF(centre.x() + 4, centre.y() - travel, travel, 14), Qt::AlignLeft, yLabels_->second);
    }

    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        const QPointF at = pointForPosition(drawnPosition(pucks_[i]));
        const bool active = i == activePuck_;
        painter.setPen(QPen(active ? Palette::accent() : QColor(20, 20, 20), 2));
        painter.setBrush(QColor(245, 245, 245));
        painter.drawEllipse(at, active ? 8.0 : 6.5, active ? 8.0 : 6.5);
        if (!pucks_[i].textGlyph.empty()) {
            painter.setPen(QColor(20, 20, 20));
            painter.setFont(Palette::systemFont(8, QFont::DemiBold));
            painter.drawText(QRectF(at.x() - 8, at.y() - 8, 16, 16), Qt::AlignCenter,
                             QString::fromStdString(pucks_[i].textGlyph));
        }
    }
}

void LumethSurfaceCircleView::mousePressEvent(QMouseEvent* event) {
    if (!xAxisLive && !yAxisLive) return;
    if (event->button() != Qt::LeftButton) return;
    const LumethPuckPoint at = positionForPoint(event->position());
    if (std::hypot(at.x, at.y) > 1.0 + kRimInset / travelRadius()) return;
    const auto chosen = nearestPuck(at);
    if (!chosen) return;
    setActivePuck(*chosen);
    const LumethSurfacePuck& puck = pucks_[*chosen];
    const LumethPuckPoint drawn = drawnPosition(puck);
    grabOffset_ = {at.x - drawn.x, at.y - drawn.y};
    grabBearing_ = std::atan2(at.y, at.x) - std::atan2(drawn.y, drawn.x);
    dragging_ = true;
    if (onDragBegan) onDragBegan(*chosen);
}

void LumethSurfaceCircleView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || activePuck_ >= pucks_.size()) return;
    const LumethPuckPoint at = positionForPoint(event->position());
    LumethSurfacePuck& puck = pucks_[activePuck_];
    LumethPuckPoint moved;
    if (puck.trackRadius > 0) {
        const double angle = std::atan2(at.y, at.x) - grabBearing_;
        moved = {puck.trackRadius * std::cos(angle), puck.trackRadius * std::sin(angle)};
    } else {
        moved = {xAxisLive ? at.x - grabOffset_.x : 0.0, yAxisLive ? at.y - grabOffset_.y : 0.0};
    }
    moved = clampToDisc(moved);
    puck.position = moved;
    update();
    if (onPuckMovedTo) onPuckMovedTo(activePuck_, moved);
}

void LumethSurfaceCircleView::mouseReleaseEvent(QMouseEvent*) {
    if (!dragging_) return;
    dragging_ = false;
    if (onDragEnded) onDragEnded(activePuck_);
}

void LumethSurfaceCircleView::mouseDoubleClickEvent(QMouseEvent* event) {
    const LumethPuckPoint at = positionForPoint(event->position());
    if (std::hypot(at.x, at.y) > 1.0 + kRimInset / travelRadius()) return;
    const auto chosen = nearestPuck(at);
    if (!chosen) return;
    dragging_ = false;
    pucks_[*chosen].position = {0, 0};
    setActivePuck(*chosen);
    if (onResetToCentre) onResetToCentre(*chosen);
}

}  // namespace vantrel
