/*
 * Turns popover notifications into opening and hiding a side panel that holds a shader browser. An
 * open notification that passes the checks creates the panel controller if needed and places the
 * panel beside the popover; the panel's content builder makes the browser, and attaching the panel
 * reloads it. What the user does in the browser comes back through forwarders to the controller's
 * blocks.
 */
#include "Lumeth/Plugin/Library/Views/LumethBrowserController.hpp"

#include <QWidget>

#include <any>

#include "Lumeth/Plugin/Library/Views/LumethBrowserView.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/UI/QVCompanionPanelController.hpp"

namespace vantrel {

LumethBrowserController::LumethBrowserController(const void* lanesView, LumethLocalCatalog& catalog)
    : catalog_(catalog), alive_(std::make_shared<LumethBrowserController*>(this)) {
    auto& center = NotificationCenter::defaultCenter();
    // Binds a member function to one notification name, for lanesView as the sender alone. The
    // closure holds a plain this, so the returned observation must not outlive the controller.
    const auto observe = [&](const char* name, void (LumethBrowserController::*handler)(const Notification&)) {
        return NotificationObservation(center, center.addObserver(name, lanesView, [this, handler](const auto& n) {
                                           (this->*handler)(n);
                                       }));
    };
    didOpen_ = observe(kQVStaticValuesPopoverDidOpenNotification, &LumethBrowserController::popoverDidOpen);
    didClose_ = observe(kQVStaticValuesPopoverDidCloseNotification, &LumethBrowserController::popoverDidClose);
    sidebarChanged_ =
        observe(kQVStaticValuesSidebarVisibilityDidChangeNotification, &LumethBrowserController::sidebarVisibilityChanged);
}

LumethBrowserController::~LumethBrowserController() {
    alive_.reset();
    didOpen_.reset();
    didClose_.reset();
    sidebarChanged_.reset();
}

void LumethBrowserController::invalidate() {
    // Observation ends first, so that no popover notification can bring the panel back once it is
    // hidden.
    didOpen_.reset();
    didClose_.reset();
    sidebarChanged_.reset();
    onSelectEntry = nullptr;
    onPublishEntry = nullptr;
    onDeleteEntry = nullptr;
    onRenameEntry = nullptr;
    hidePanel();
}

void LumethBrowserController::reload() {
    if (browser_) browser_->reload();
}

void LumethBrowserController::refreshLocal() {
    if (browser_) browser_->refreshLocal();
}

void LumethBrowserController::showNotice(const std::string& text) {
    if (browser_) browser_->showNotice(text);
}

void LumethBrowserController::ensurePanelController() {
    if (panelController_) return;
    panelController_ = std::make_unique<QVCompanionPanelController>(kPanelWidth, "Browser");
    panelController_->minimumHeight = kMinimumPanelHeight;
    // The panel keeps the closures below, so they get a weak pointer: once alive_ is reset, lock()
    // gives null and they do nothing.
    std::weak_ptr<LumethBrowserController*> weak = alive_;
    panelController_->contentBuilder = [weak]() -> QWidget* {
        const auto alive = weak.lock();
        if (!alive) return nullptr;
        LumethBrowserController& controller = **alive;
        auto* browser = new LumethBrowserView(controller.catalog_);
        // The forwarders hold the controller weakly too: a browser still on screen after the
        // controller went away reaches nobody.
        browser->onSelectEntry = [weak](const LumethCatalogEntry& entry) {
            const auto alive = weak.lock();
            if (!alive) return;
            LumethBrowserController& controller = **alive;
            if (controller.onSelectEntry) controller.onSelectEntry(entry);
            if (controller.panelController_) controller.panelController_->returnKeyFocusToPopover();
        };
        browser->onPublishEntry = [weak](const LumethCatalogEntry& entry) {
            const auto alive = weak.lock();
            if (alive && (*alive)->onPublishEntry) (*alive)->onPublishEntry(entry);
        };
        browser->onDeleteEntry = [weak](const LumethCatalogEntry& entry) {
            const auto alive = weak.lock();
            if (alive && (*alive)->onDeleteEntry) (*alive)->onDeleteEntry(entry);
        };
        browser->onRenameEntry = [weak](const LumethCatalogEntry& entry, const std::string& name) {
            const auto alive = weak.lock();
            if (alive && (*alive)->onRenameEntry) (*alive)->onRenameEntry(entry, name);
        };
        // Runs before browser_ is set, so browser() does not return the new view yet while the
        // block is at work.
        if (controller.configureBrowser) controller.configureBrowser(*browser);
        controller.browser_ = browser;
        return browser;
    };
    // Each attachment asks for the listing again. The content builder has to have run by then, or
    // reload() finds no browser and does nothing.
    panelController_->onDidAttach = [weak] {
        const auto alive = weak.lock();
        if (alive) (*alive)->reload();
    };
}

void LumethBrowserController::hidePanel() {
    if (panelController_) panelController_->hide();
}

void LumethBrowserController::popoverDidOpen(const Notification& notification) {
    // A missing sidebarVisible counts as visible; only an explicit false hides the panel.
    const auto* sidebarVisible = notificationValue<bool>(notification, "sidebarVisible");
    if (sidebarVisible && !*sidebarVisible) {
        hidePanel();
        return;
    }
    const auto* kind = notificationValue<std::string>(notification, "kind");
    // Other kinds leave the panel as it is, open or hidden.
    if (!kind || (*kind != "constants" && *kind != "keypose")) return;
    QWidget* window = notificationValueOr<QWidget*>(notification, "window", nullptr);
    QWidget* contentView = notificationValueOr<QWidget*>(notification, "contentView", nullptr);
    // Only a top-level widget can serve as the window; a child widget is dropped, and the content
    // view alone then has to do.
    if (window && !window->isWindow()) window = nullptr;
    if (!window && !contentView) return;
    QVRect card;
    // The sender's rectangle goes first, and the window's outer frame stands in for it. With a
    // content view alone, card keeps its default value.
    if (const auto* rect = notificationValue<QVRect>(notification, "contentRect")) {
        card = *rect;
    } else if (window) {
        const QRect frame = window->frameGeometry();
        card = {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
    }
    ensurePanelController();
    panelController_->openBesideCard(card, window, contentView);
    attachedContentView_ = contentView;
}

void LumethBrowserController::sidebarVisibilityChanged(const Notification& notification) {
    const auto* visible = notificationValue<bool>(notification, "visible");
    if (visible && *visible) {
        // The same notification is handed on, so it must also carry a kind and a window or content
        // view for the panel to open.
        popoverDidOpen(notification);
    } else {
        hidePanel();
    }
}

void LumethBrowserController::popoverDidClose(const Notification& notification) {
    // Another popover closed while the panel's own is still open.
    QWidget* contentView = notificationValueOr<QWidget*>(notification, "contentView", nullptr);
    // A close for content A is ignored while the panel sits beside B. If either is unknown, or the
    // remembered view was destroyed and its QPointer is null, the close counts as the panel's own.
    if (contentView && attachedContentView_ && attachedContentView_ != contentView) return;
    attachedContentView_ = nullptr;
    hidePanel();
}

}  // namespace vantrel
