#include "Platform/UI/Popover.hpp"

#include "Platform/UI/Palette.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int kArrowHalfWidth = 8;
constexpr int kScreenMargin = 4;

bool isVertical(Popover::ArrowEdge edge) {
    return edge == Popover::ArrowEdge::leading || edge == Popover::ArrowEdge::trailing;
}

}  // namespace

Popover::Popover(QWidget* owner, Behaviour behaviour)
    : QWidget(owner, behaviour == Behaviour::modal ? Qt::Popup | Qt::FramelessWindowHint
                                                   : Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (behaviour == Behaviour::modal) {
        // A click on the control that opened the popover closes it and must not open it again.
        setAttribute(Qt::WA_NoMouseReplay);
    } else {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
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
    layout()->setContentsMargins(
        edge == ArrowEdge::leading ? kArrowHeight : 0, edge == ArrowEdge::top ? kArrowHeight : 0,
        edge == ArrowEdge::trailing ? kArrowHeight : 0, edge == ArrowEdge::bottom ? kArrowHeight : 0);
    // Wrapped text needs its height at the width it gets (a window's adjustSize would stop at two
    // thirds of the screen and squeeze every label); a panel taller than the screen keeps its top on it.
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    if (layout()->hasHeightForWidth()) size.setHeight(std::max(size.height(), heightForWidth(size.width())));
    resize(size);

    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint origin;
    switch (edge) {
        case ArrowEdge::bottom:
            origin = {anchorRect.center().x() - width() / 2, anchorRect.top() - height()};
            break;
        case ArrowEdge::leading:
            origin = {anchorRect.right() + 1, anchorRect.center().y() - height() / 2};
            break;
        case ArrowEdge::trailing:
            origin = {anchorRect.left() - width(), anchorRect.center().y() - height() / 2};
            break;
        case ArrowEdge::top:
        case ArrowEdge::none:
            origin = {anchorRect.center().x() - width() / 2, anchorRect.bottom() + 1};
            break;
    }
    if (const QScreen* screen = anchor->screen()) {
        const QRect available =
            screen->availableGeometry().adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
        origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - width())));
        origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() - height())));
    }
    // The arrow keeps pointing at the anchor when the panel had to move aside.
    const int length = isVertical(edge) ? height() : width();
    const int target = isVertical(edge) ? anchorRect.center().y() - origin.y() : anchorRect.center().x() - origin.x();
    const int margin = kCornerRadius + kArrowHalfWidth;
    arrowCentre_ = std::clamp(target, margin, std::max(margin, length - margin));
    move(origin);
    closingPress_.reset();
    show();
    raise();
    if (!testAttribute(Qt::WA_ShowWithoutActivating)) {
        activateWindow();
    }
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(0.5 + (edge_ == ArrowEdge::leading ? kArrowHeight : 0),
                                                 0.5 + (edge_ == ArrowEdge::top ? kArrowHeight : 0),
                                                 -0.5 - (edge_ == ArrowEdge::trailing ? kArrowHeight : 0),
                                                 -0.5 - (edge_ == ArrowEdge::bottom ? kArrowHeight : 0));
    QPainterPath shape;
    shape.addRoundedRect(panel, kCornerRadius, kCornerRadius);
    QPainterPath arrow;
    const double c = arrowCentre_;
    switch (edge_) {
        case ArrowEdge::top:
            arrow = QPainterPath(QPointF(c - kArrowHalfWidth, panel.top() + 1));
            arrow.lineTo(c, 0.5);
            arrow.lineTo(c + kArrowHalfWidth, panel.top() + 1);
            break;
        case ArrowEdge::bottom:
            arrow = QPainterPath(QPointF(c - kArrowHalfWidth, panel.bottom() - 1));
            arrow.lineTo(c, height() - 0.5);
            arrow.lineTo(c + kArrowHalfWidth, panel.bottom() - 1);
            break;
        case ArrowEdge::leading:
            arrow = QPainterPath(QPointF(panel.left() + 1, c - kArrowHalfWidth));
            arrow.lineTo(0.5, c);
            arrow.lineTo(panel.left() + 1, c + kArrowHalfWidth);
            break;
        case ArrowEdge::trailing:
            arrow = QPainterPath(QPointF(panel.right() - 1, c - kArrowHalfWidth));
            arrow.lineTo(width() - 0.5, c);
            arrow.lineTo(panel.right() - 1, c + kArrowHalfWidth);
            break;
        case ArrowEdge::none:
            break;
    }
    if (!arrow.isEmpty()) {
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

void Popover::mousePressEvent(QMouseEvent* event) {
    // A press outside a popup closes it (the inherited handling); its place is kept for the
    // dismissal's receivers.
    if (!rect().contains(event->position().toPoint())) {
        closingPress_ = event->globalPosition().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit dismissed();
}

}  // namespace vantrel
