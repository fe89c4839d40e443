#include "Platform/UI/Popover.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/ScreenClickWatcher.hpp"

#include <QApplication>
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

Qt::WindowFlags windowFlagsFor(Popover::Behaviour behaviour) {
    switch (behaviour) {
        case Popover::Behaviour::modal: return Qt::Popup | Qt::FramelessWindowHint;
        // A window of its own above its owner's, which holds no grab: the toolkit would take every
        // press on another window of the program for a press outside a popup.
        case Popover::Behaviour::modeless: return Qt::Tool | Qt::FramelessWindowHint;
        case Popover::Behaviour::passive: break;
    }
    return Qt::ToolTip | Qt::FramelessWindowHint;
}

}  // namespace

Popover::Popover(QWidget* owner, Behaviour behaviour)
    : QWidget(owner, windowFlagsFor(behaviour)), behaviour_(behaviour) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (behaviour == Behaviour::modal) {
        // A click on the control that opened the popover closes it and must not open it again.
        setAttribute(Qt::WA_NoMouseReplay);
    } else if (behaviour == Behaviour::passive) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kArrowHeight, 0, 0);
    layout->setSpacing(0);
}

void Popover::setContent(QWidget* content) {
    if (content_ != nullptr) {
        // Out of the layout at once: until it is deleted it would still count in the popover's size.
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content);
}

void Popover::showAnchored(QWidget* anchor, ArrowEdge edge) {
    anchor_ = anchor;
    edge_ = edge;
    place();
    closingPress_.reset();
    if (behaviour_ == Behaviour::modeless) watchApplication(true);
    show();
    raise();
    if (!testAttribute(Qt::WA_ShowWithoutActivating)) {
        activateWindow();
    }
}

bool Popover::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The content changed its size (another tab, rows shown or hidden): the popover fits it again,
    // still beside its anchor.
    if (event->type() == QEvent::LayoutRequest && isVisible() && anchor_ && !placing_) place();
    return handled;
}

void Popover::place() {
    const QWidget* anchor = anchor_;
    if (anchor == nullptr) return;
    placing_ = true;
    const ArrowEdge edge = edge_;
    layout()->setContentsMargins(
        edge == ArrowEdge::leading ? kArrowHeight : 0, edge == ArrowEdge::top ? kArrowHeight : 0,
        edge == ArrowEdge::trailing ? kArrowHeight : 0, edge == ArrowEdge::bottom ? kArrowHeight : 0);
    // Wrapped text needs its height at the width it gets (a window's adjustSize would stop at two
    // thirds of the screen and squeeze every label); a panel taller than the screen keeps its top on it.
    // The layout first takes in the content as it is now: the least size it gave the window for
    // earlier content would keep the window that large.
    layout()->activate();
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
    update();
    placing_ = false;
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
    companions_.clear();
    if (!swallowingPress_) watchApplication(false);
    emit dismissed();
}

void Popover::addCompanionWindow(QWidget* window) {
    if (behaviour_ != Behaviour::modeless || window == nullptr) return;
    for (const QPointer<QWidget>& companion : companions_) {
        if (companion == window) return;
    }
    std::erase_if(companions_, [](const QPointer<QWidget>& companion) { return companion.isNull(); });
    companions_.emplace_back(window);
}

bool Popover::holds(const QWidget* window) const {
    for (const QWidget* at = window; at != nullptr; at = at->parentWidget() ? at->parentWidget()->window() : nullptr) {
        if (at == this) return true;
        for (const QPointer<QWidget>& companion : companions_) {
            if (companion == at) return true;
        }
    }
    return false;
}

void Popover::watchApplication(bool watching) {
    if (watching && screenClicks_ == nullptr) {
        screenClicks_ = new ScreenClickWatcher(this);
        screenClicks_->onClick = [this](QPoint at) {
            if (!isVisible()) return;
            // A press on a window of the program is the event filter's to judge.
            for (const QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->frameGeometry().contains(at)) return;
            }
            closingPress_ = at;
            close();
        };
    } else if (!watching && screenClicks_ != nullptr) {
        // It may be telling of the click that closed this popover right now.
        screenClicks_->deleteLater();
        screenClicks_ = nullptr;
    }
    if (watching == watching_) return;
    watching_ = watching;
    if (watching) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    // Mouse and key events reach the application twice, for the window and then for the widget;
    // the widget's turn tells which window of the program the event is for.
    if (!watched->isWidgetType()) return false;
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const bool pointer = press || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (swallowingPress_ && pointer) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press with no other button held starts afresh (a release went astray).
        const bool freshPress = type == QEvent::MouseButtonPress && mouse->buttons() == mouse->button();
        if (!freshPress) {
            if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) {
                swallowingPress_ = false;
                if (!isVisible()) watchApplication(false);
            }
            return true;
        }
        swallowingPress_ = false;
        if (!isVisible()) {
            watchApplication(false);
            return false;
        }
    }
    if (!isVisible()) return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (press) {
        // A menu of the program handles the presses outside it itself.
        if (QApplication::activePopupWidget() != nullptr) return false;
        if (holds(window)) {
            // Without a window manager nothing gives a panel the keyboard when it is clicked.
            if (window != this && !window->isActiveWindow()) window->activateWindow();
            return false;
        }
        if (letsPressesThrough_) return false;
        closingPress_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        swallowingPress_ = true;
        close();
        return true;
    }
    // Escape in a panel that no widget of it took (a field ends its editing with it) closes the
    // popover, as in the popover itself; it reaches the panel's window last.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched == window &&
        std::any_of(companions_.begin(), companions_.end(), [&](const auto& companion) { return companion == window; })) {
        close();
        return true;
    }
    return false;
}

}  // namespace vantrel
