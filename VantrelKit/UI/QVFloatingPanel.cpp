#include "VantrelKit/UI/QVFloatingPanel.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

constexpr int kGap = 6;

}  // namespace

QPoint QVPanelOriginBesideCard(const QRect& card, QSize size) {
    int x = card.right() + 1 + kGap;
    if (const QScreen* screen = QGuiApplication::screenAt(card.center())) {
        const QRect available = screen->availableGeometry();
        if (x + size.width() > available.right() + 1 && card.left() - kGap - size.width() >= available.left()) {
            x = card.left() - kGap - size.width();
        }
    }
    return {x, card.top()};
}

QVFloatingPanel::QVFloatingPanel(QSize contentSize, std::string positionKey)
    : window_(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint)),
      positionKey_(std::move(positionKey)) {
    window_->setObjectName("QVFloatingPanel");
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAutoFillBackground(true);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Palette::popoverBackground());
    window_->setPalette(palette);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window_->resize(contentSize);
}

QVFloatingPanel::~QVFloatingPanel() = default;

void QVFloatingPanel::setPanelContentView(QWidget* view) {
    if (view) window_->layout()->addWidget(view);
}

void QVFloatingPanel::setDragHandleView(QWidget* view) {
    if (auto* handle = dynamic_cast<QVPanelDragHandleView*>(view)) handle->onDragEnded = [this] { rememberPosition(); };
}

void QVFloatingPanel::showBesideCard(const QRect& card, QWidget*) {
    QPoint origin = QVPanelOriginBesideCard(card, window_->size());
    if (const auto stored = UserDefaults::standard().value(positionKey_);
        stored && stored->is_array() && stored->size() == 2 && (*stored)[0].is_number() && (*stored)[1].is_number()) {
        const QPoint saved((*stored)[0].get<int>(), (*stored)[1].get<int>());
        // A position on a screen that is gone is not used.
        if (QGuiApplication::screenAt(saved + QPoint(window_->width() / 2, 10))) origin = saved;
    }
    window_->move(origin);
    window_->show();
    window_->raise();
}

void QVFloatingPanel::hidePanel() { window_->hide(); }

bool QVFloatingPanel::isVisible() const { return window_->isVisible(); }

QRect QVFloatingPanel::frame() const { return window_->frameGeometry(); }

void QVFloatingPanel::setContentSize(QSize size, int topEdge) {
    window_->setGeometry(window_->x(), topEdge, size.width(), size.height());
}

void QVFloatingPanel::rememberPosition() {
    UserDefaults::standard().set(positionKey_, nlohmann::json::array({window_->x(), window_->y()}));
}

QVPanelDragHandleView::QVPanelDragHandleView(QWidget* parent) : QWidget(parent) {}

void QVPanelDragHandleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    grab_ = event->globalPosition().toPoint() - window()->pos();
}

void QVPanelDragHandleView::mouseMoveEvent(QMouseEvent* event) {
    if (grab_) window()->move(event->globalPosition().toPoint() - *grab_);
}

void QVPanelDragHandleView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !grab_) return;
    grab_.reset();
    if (onDragEnded) onDragEnded();
}

}  // namespace vantrel
