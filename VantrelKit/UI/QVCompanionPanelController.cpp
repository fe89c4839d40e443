/*
 * Shows and hides one reusable side panel next to a popover. openBesideCard() builds the window on
 * first use, works out its size and place from the card and the card's screen, shows it and only
 * then tells QVFloatingPanel, which goes by the companion's frame on screen. hide() keeps the
 * window and its content for the next opening.
 */
#include "VantrelKit/UI/QVCompanionPanelController.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "VantrelKit/UI/QVFloatingPanel.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

namespace {

// The panel's height when the card gives none.
constexpr int kDefaultHeight = 420;

}  // namespace

QVCompanionPanelController::QVCompanionPanelController(double panelWidth, std::string logTag)
    : panelWidth_(panelWidth), logTag_(std::move(logTag)) {}

QVCompanionPanelController::~QVCompanionPanelController() = default;

void QVCompanionPanelController::ensurePanel() {
    if (panel_) return;
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel_->setObjectName(QString::fromStdString(logTag_ + "CompanionPanel"));
    panel_->setProperty(kQVCompanionPanelProperty, true);
    // Showing the panel must not take activation, and with it the keyboard, from the popover.
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAutoFillBackground(true);
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, Palette::popoverBackground());
    panel_->setPalette(palette);
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = contentBuilder ? contentBuilder() : nullptr;
    if (content_) layout->addWidget(content_);
}

void QVCompanionPanelController::openBesideCard(const QVRect& card, QWidget* popoverWindow,
                                                QWidget* popoverContentView) {
    ensurePanel();
    popoverWindow_ = popoverWindow;
    popoverContentView_ = popoverContentView;
    QRect anchor(int(std::lround(card.x)), int(std::lround(card.y)), int(std::lround(card.width)),
                 int(std::lround(card.height)));
    if (anchor.isEmpty() && popoverWindow) anchor = popoverWindow->frameGeometry();
    const int width = int(std::lround(panelWidth_));
    // A card 300 high with minimumHeight 500 gives 500, and with 0 it gives 300.
    int height = std::max(anchor.height() > 0 ? anchor.height() : kDefaultHeight, int(std::lround(minimumHeight)));
    QPoint origin = QVPanelOriginBesideCard(anchor, QSize(width, height));
    if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect available = screen->availableGeometry();
        // The limit is the available height, or the card's own height if that is greater.
        height = std::min(height, std::max(anchor.height(), available.height()));
        // With 800 available from y 0 and a height of 500, a card at y 400 gives a top edge of
        // 300. The outer max lets the top edge win when the panel is too tall to fit. The + 1 is
        // there because QRect::bottom() is the last row inside the rectangle.
        origin.setY(std::max(available.top(), std::min(origin.y(), available.bottom() + 1 - height)));
    }
    panel_->setGeometry(QRect(origin, QSize(width, height)));
    // The panel is worked in while the popover stays open.
    if (auto* popover = qobject_cast<Popover*>(popoverWindow)) popover->addCompanionWindow(panel_.get());
    panel_->show();
    panel_->raise();
    QVFloatingPanel::companionPanelDidOpen(*panel_);
    QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__,
                                 "[" + logTag_ + "] panel attached beside the popover");
    if (onDidAttach) onDidAttach();
}

void QVCompanionPanelController::hide() {
    // The callbacks run only when a shown panel goes away, so a repeated hide() does nothing;
    // onPrepareHide still finds the panel on screen.
    if (!panel_ || panel_->isHidden()) return;
    if (onPrepareHide) onPrepareHide();
    panel_->hide();
    if (onDidHide) onDidHide();
}

bool QVCompanionPanelController::visible() const { return panel_ && panel_->isVisible(); }

void QVCompanionPanelController::returnKeyFocusToPopover() {
    // QPointer turns null when its widget is destroyed, so a popover that is gone is skipped;
    // without a content view the window itself gets the focus.
    QWidget* target = popoverContentView_ ? popoverContentView_.data() : popoverWindow_.data();
    if (!target) return;
    target->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

}  // namespace vantrel
