/*
 * Places small tool windows beside a popover card, or back where the user dragged them, and keeps
 * those placed by the card clear of companion panels. showBesideCard() picks the spot, and
 * besideCard_ stays set while the card decides it; companionPanelDidOpen() moves only such panels.
 * A drag of the handle ends in rememberPosition(), which stores the origin and clears besideCard_.
 * The constructor and destructor maintain the shared list of live panels that
 * companionPanelDidOpen() walks.
 */
#include "VantrelKit/UI/QVFloatingPanel.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"

namespace vantrel {

namespace {

constexpr int kGap = 6;

// The floating panels that exist (main thread), so that a companion panel shown over one can move it.
std::vector<QVFloatingPanel*>& floatingPanelsAlive() {
    // The list holds plain pointers, valid because the destructor takes its panel out and the
    // class cannot be copied.
    static std::vector<QVFloatingPanel*> panels;
    return panels;
}

// The available area of the card's screen, when the card lies on one.
std::optional<QRect> availableAroundCard(const QRect& card) {
    if (const QScreen* screen = QGuiApplication::screenAt(card.center())) return screen->availableGeometry();
    return std::nullopt;
}

// A companion panel shown over `spot`, if one is.
const QWidget* companionPanelOver(const QRect& spot) {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        // A companion window lives on while hidden, so the property alone is not enough.
        if (window->property(kQVCompanionPanelProperty).toBool() && window->isVisible() &&
            window->frameGeometry().intersects(spot))
            return window;
    }
    return nullptr;
}

// Where the user last put the panel, as stored under `key`: two whole numbers within any screen's
// reach; anything else in the settings file is ignored.
std::optional<QPoint> storedPosition(const std::string& key) {
    const auto stored = UserDefaults::standard().value(key);
    if (!stored || !stored->is_array() || stored->size() != 2) return std::nullopt;
    constexpr double kReach = 1e6;
    int coordinates[2];
    for (int i = 0; i < 2; ++i) {
        const auto& value = (*stored)[std::size_t(i)];
        if (!value.is_number()) return std::nullopt;
        const double number = value.get<double>();
        // Converting a double beyond int's range is undefined, so NaN, infinity and huge values
        // are refused before the cast, which then cuts off the fraction: 120.7 becomes 120.
        if (!std::isfinite(number) || std::abs(number) > kReach) return std::nullopt;
        coordinates[i] = int(number);
    }
    return QPoint(coordinates[0], coordinates[1]);
}

}  // namespace

QPoint QVPanelOriginBesideCard(const QRect& card, QSize size) {
    // QRect::right() is the last column inside: a card at x 100 and 300 wide has right() 399, so
    // the panel starts at 406, six pixels past the card's edge at 400.
    int x = card.right() + 1 + kGap;
    if (const QScreen* screen = QGuiApplication::screenAt(card.center())) {
        const QRect available = screen->availableGeometry();
        // The left side is taken only if the panel fits there; when neither side has room, the
        // panel stays on the right.
        if (x + size.width() > available.right() + 1 && card.left() - kGap - size.width() >= available.left()) {
            x = card.left() - kGap - size.width();
        }
    }
    return {x, card.top()};
}

QPoint QVPanelOriginBesideCompanion(const QRect& card, const QRect& companion, QSize size,
                                    const std::optional<QRect>& available) {
    const bool companionOnTheRight = companion.center().x() >= card.center().x();
    const int farSide = companionOnTheRight ? companion.right() + 1 + kGap : companion.left() - kGap - size.width();
    const int otherSide = companionOnTheRight ? card.left() - kGap - size.width() : card.right() + 1 + kGap;
    // With no known area both sides count as fitting, so the far side wins; it also wins when
    // neither fits.
    const auto fits = [&](int x) {
        return !available || (x >= available->left() && x + size.width() <= available->right() + 1);
    };
    return {!fits(farSide) && fits(otherSide) ? otherSide : farSide, card.top()};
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
    floatingPanelsAlive().push_back(this);
}

QVFloatingPanel::~QVFloatingPanel() { std::erase(floatingPanelsAlive(), this); }

void QVFloatingPanel::setPanelContentView(QWidget* view) {
    if (view) window_->layout()->addWidget(view);
}

void QVFloatingPanel::setDragHandleView(QWidget* view) {
    // A view of another type is ignored. The callback holds this panel's address, so the handle
    // must not report a drag after the panel is gone.
    if (auto* handle = dynamic_cast<QVPanelDragHandleView*>(view)) handle->onDragEnded = [this] { rememberPosition(); };
}

void QVFloatingPanel::showBesideCard(const QRect& card, QWidget* window) {
    // The panel is worked in while the popover it stands beside stays open.
    if (auto* popover = qobject_cast<Popover*>(window)) popover->addCompanionWindow(window_.get());
    QPoint origin = QVPanelOriginBesideCard(card, window_->size());
    // This handles a companion that is already open; one that opens later is handled by
    // companionPanelDidOpen().
    if (const QWidget* companion = companionPanelOver(QRect(origin, window_->size()))) {
        origin = QVPanelOriginBesideCompanion(card, companion->frameGeometry(), window_->size(),
                                              availableAroundCard(card));
    }
    // Set first and cleared again below if the stored position is used, so that a companion does
    // not push away a panel the user placed.
    besideCard_ = card;
    if (const auto saved = storedPosition(positionKey_)) {
        // A position on a screen that is gone is not used.
        if (QGuiApplication::screenAt(*saved + QPoint(window_->width() / 2, 10))) {
            origin = *saved;
            besideCard_.reset();
        }
    }
    window_->move(origin);
    window_->show();
    window_->raise();
}

void QVFloatingPanel::companionPanelDidOpen(const QWidget& companion) {
    const QRect covered = companion.frameGeometry();
    for (QVFloatingPanel* panel : floatingPanelsAlive()) {
        QWidget& window = *panel->window_;
        if (!panel->besideCard_ || !window.isVisible() || !window.frameGeometry().intersects(covered)) continue;
        window.move(QVPanelOriginBesideCompanion(*panel->besideCard_, covered, window.size(),
                                                 availableAroundCard(*panel->besideCard_)));
    }
}

void QVFloatingPanel::hidePanel() { window_->hide(); }

bool QVFloatingPanel::isVisible() const { return window_->isVisible(); }

QRect QVFloatingPanel::frame() const { return window_->frameGeometry(); }

void QVFloatingPanel::setContentSize(QSize size, int topEdge) {
    window_->setGeometry(window_->x(), topEdge, size.width(), size.height());
}

void QVFloatingPanel::rememberPosition() {
    // From here the panel counts as placed by the user; storedPosition() reads the same pair of
    // numbers back at the next opening.
    besideCard_.reset();
    UserDefaults::standard().set(positionKey_, nlohmann::json::array({window_->x(), window_->y()}));
}

QVPanelDragHandleView::QVPanelDragHandleView(QWidget* parent) : QWidget(parent) {}

void QVPanelDragHandleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The offset stays fixed for the whole drag: pressing at global (520, 310) on a window at
    // (500, 300) gives (20, 10), and a pointer at (600, 400) then puts the window at (580, 390).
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
