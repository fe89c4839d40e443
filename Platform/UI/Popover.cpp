#include "Platform/UI/Popover.hpp"

#include "Platform/UI/Palette.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int kArrowHalfWidth = 8;
constexpr int kScreenMargin = 4;

}  // namespace

Popover::Popover(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A click on the control that opened the popover closes it and must not open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kArrowHeight, 0, 0);
    layout->setSpacing(0);
}

void Popover::setContent(QWidget* content) {
    if (content_ != nullptr) {
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content);
}

void Popover::showAnchored(QWidget* anchor, ArrowEdge edge) {
    edge_ = edge;
    const int top = edge == ArrowEdge::top ? kArrowHeight : 0;
    const int bottom = edge == ArrowEdge::bottom ? kArrowHeight : 0;
    layout()->setContentsMargins(0, top, 0, bottom);
    adjustSize();

    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint origin(anchorRect.center().x() - width() / 2,
                  edge == ArrowEdge::bottom ? anchorRect.top() - height() : anchorRect.bottom() + 1);
    if (const QScreen* screen = anchor->screen()) {
        const QRect available =
            screen->availableGeometry().adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
        origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - width())));
        origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() - height())));
    }
    // The arrow keeps pointing at the anchor when the panel had to move aside.
    arrowCentreX_ = std::clamp(anchorRect.center().x() - origin.x(), kCornerRadius + kArrowHalfWidth,
                               std::max(kCornerRadius + kArrowHalfWidth, width() - kCornerRadius - kArrowHalfWidth));
    move(origin);
    show();
    raise();
    activateWindow();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = edge_ == ArrowEdge::top ? kArrowHeight : 0;
    const int bottom = edge_ == ArrowEdge::bottom ? kArrowHeight : 0;
    const QRectF panel = QRectF(rect()).adjusted(0.5, top + 0.5, -0.5, -bottom - 0.5);
    QPainterPath shape;
    shape.addRoundedRect(panel, kCornerRadius, kCornerRadius);
    if (edge_ != ArrowEdge::none) {
        const double baseY = edge_ == ArrowEdge::top ? panel.top() + 1 : panel.bottom() - 1;
        const double tipY = edge_ == ArrowEdge::top ? 0.5 : height() - 0.5;
        QPainterPath arrow;
        arrow.moveTo(arrowCentreX_ - kArrowHalfWidth, baseY);
        arrow.lineTo(arrowCentreX_, tipY);
        arrow.lineTo(arrowCentreX_ + kArrowHalfWidth, baseY);
        arrow.closeSubpath();
        shape = shape.united(arrow);
    }
    painter.setPen(QPen(Palette::white(0.12), 1));
    painter.setBrush(Palette::popoverBackground());
    painter.drawPath(shape);
}

void Popover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit dismissed();
}

}  // namespace vantrel
