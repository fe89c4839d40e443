#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

class QWidget;

namespace vantrel {

class LumethBrowserView;
class LumethLocalCatalog;
class QVCompanionPanelController;
struct Notification;

// Owns the shader browser's companion panel beside the inspector's values popover: it follows the
// kit's popover notifications of one lanes view (opening the panel beside a "constants" or
// "keypose" popover, hiding it with that popover or the sidebar), builds the browser on the
// panel's first need, and hands the browser's entry actions to the blocks the inspector sets.
// Main thread.
class LumethBrowserController {
public:
    // Observes the notifications whose sender is `lanesView` (not retained); the browser reads and
    // writes `catalog`.
    LumethBrowserController(const void* lanesView, LumethLocalCatalog& catalog);
    ~LumethBrowserController();
    LumethBrowserController(const LumethBrowserController&) = delete;
    LumethBrowserController& operator=(const LumethBrowserController&) = delete;

    // Stops observing, clears the four blocks and hides the panel (the inspector is going away).
    void invalidate();
    // Passed to the browser, when there is one: fetch the community listing again (without forcing
    // past its cache) and rebuild; forget the library listing and rebuild.
    void reload();
    void refreshLocal();
    // Tells the user, in the browser's notice line, why something done to a card failed.
    void showNotice(const std::string& text);

    std::function<void(const LumethCatalogEntry&)> onSelectEntry;
    std::function<void(const LumethCatalogEntry&)> onPublishEntry;
    std::function<void(const LumethCatalogEntry&)> onDeleteEntry;
    std::function<void(const LumethCatalogEntry&, const std::string& newName)> onRenameEntry;

    // For tests and tools: the panel and its browser once built, and the popover content it is
    // attached beside.
    QVCompanionPanelController* panelController() const { return panelController_.get(); }
    LumethBrowserView* browser() const { return browser_; }
    QWidget* attachedContentView() const { return attachedContentView_; }
    // Called on each new browser before it is shown (tests give it a fake community).
    std::function<void(LumethBrowserView&)> configureBrowser;

    static constexpr double kPanelWidth = 300;
    // Beside a short popover the panel still shows the header, the pills and about four rows of
    // cards (less when the screen is smaller).
    static constexpr double kMinimumPanelHeight = 480;

private:
    void ensurePanelController();
    void popoverDidOpen(const Notification& notification);
    void popoverDidClose(const Notification& notification);
    void sidebarVisibilityChanged(const Notification& notification);
    void hidePanel();

    LumethLocalCatalog& catalog_;
    std::unique_ptr<QVCompanionPanelController> panelController_;
    QPointer<LumethBrowserView> browser_;
    QPointer<QWidget> attachedContentView_;
    NotificationObservation didOpen_, didClose_, sidebarChanged_;
    std::shared_ptr<LumethBrowserController*> alive_;
};

}  // namespace vantrel
