/*
 * Keeps a companion panel with the layer list beside an inspector's open popover. Popover
 * notifications enter through four observers; an opening works out which layers may not be picked,
 * tells the callbacks and the list, then shows the panel. The list widget is built lazily by the
 * panel, so selection, auto-select and rules are stored here first and replayed when the panel
 * attaches. A second popover over the first only swaps the rules, and its closing restores those
 * of the one below. Layer reads and writes go straight to the host's parameter, after which the
 * list reloads.
 */
#include "Skorra/Plugin/Inspector/SkorraLayerListController.hpp"

#include <QWidget>

#include <cstdio>

#include "Skorra/Plugin/Core/SkorraHostLayerListStore.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLayerSelectability.hpp"
#include "Skorra/Plugin/Inspector/SkorraLayerListView.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/UI/QVCompanionPanelController.hpp"

namespace vantrel {

// `alive_` is a shared box around `this`. The panel's callbacks keep only weak references to it,
// so once the destructor resets it they find nothing and return.
SkorraLayerListController::SkorraLayerListController(const void* lanesView, FxAPIManager* apiManager)
    : apiManager_(apiManager), alive_(std::make_shared<SkorraLayerListController*>(this)) {
    auto& center = NotificationCenter::defaultCenter();
    // Registers one handler for notifications posted with `lanesView` as their object, so popovers
    // of another inspector do not reach this controller. The returned observation is kept in a
    // member; resetting that member ends it.
    const auto observe = [&](const char* name, void (SkorraLayerListController::*handler)(const Notification&)) {
        return NotificationObservation(
            center, center.addObserver(name, lanesView, [this, handler](const auto& n) { (this->*handler)(n); }));
    };
    didOpen_ = observe(kQVStaticValuesPopoverDidOpenNotification, &SkorraLayerListController::popoverDidOpen);
    didClose_ = observe(kQVStaticValuesPopoverDidCloseNotification, &SkorraLayerListController::popoverDidClose);
    didNavigate_ =
        observe(kQVStaticValuesPopoverDidNavigateNotification, &SkorraLayerListController::popoverDidNavigate);
    sidebarChanged_ = observe(kQVStaticValuesSidebarVisibilityDidChangeNotification,
                              &SkorraLayerListController::sidebarVisibilityChanged);
}

// The box goes first, so that callbacks fired while the members are torn down no longer reach the
// controller. The list may still exist at this point, hence the null check and the clearing of its
// forwarders.
SkorraLayerListController::~SkorraLayerListController() {
    alive_.reset();
    if (listView_) {
        listView_->onPrimaryLayerSelected = nullptr;
        listView_->onLayerHovered = nullptr;
        listView_->onAutoSelectToggled = nullptr;
    }
}

// The callbacks are cleared before the panel is hidden: `onDidHide` would otherwise announce
// lifted rules to an inspector that is going away. The panel and the list stay allocated.
void SkorraLayerListController::invalidate() {
    didOpen_.reset();
    didClose_.reset();
    didNavigate_.reset();
    sidebarChanged_.reset();
    onPrimaryLayerSelected = nullptr;
    onLayerHovered = nullptr;
    onAutoSelectToggled = nullptr;
    onNonSelectableLayersChanged = nullptr;
    onMarqueeNonSelectableLayersChanged = nullptr;
    hidePanel();
}

// Reading the parameter again can change the rows, so the remembered selection is put back
// afterwards. The rules are refreshed even without a list, because the callbacks depend on the
// current layers too.
void SkorraLayerListController::reload() {
    if (listView_) {
        listView_->reloadFromParam();
        if (highlightLayerIDs_)
            listView_->setSelectionToLayerIDs(*highlightLayerIDs_);
    }
    refreshNonSelectable();
}

// No layer, or an empty ID, stores an empty list rather than nothing. The difference matters in
// `onDidAttach`: an empty list shows no selection, while a missing one falls back to
// `highlightLayerID_`.
void SkorraLayerListController::highlightLayerID(const std::optional<std::string>& layerID) {
    highlightLayerID_ = layerID;
    highlightLayerIDs_ = layerID && !layerID->empty() ? std::vector<std::string>{*layerID} : std::vector<std::string>{};
    if (listView_)
        listView_->highlightLayerID(layerID.value_or(""));
}

// The first ID counts as the primary one: {"b", "a"} makes "b" the highlighted layer and selects
// both.
void SkorraLayerListController::setSelectionLayerIDs(const std::vector<std::string>& layerIDs) {
    highlightLayerIDs_ = layerIDs;
    highlightLayerID_ = layerIDs.empty() ? std::nullopt : std::optional(layerIDs.front());
    if (listView_)
        listView_->setSelectionToLayerIDs(layerIDs);
}

void SkorraLayerListController::setAutoSelect(bool autoSelect) {
    autoSelect_ = autoSelect;
    if (listView_)
        listView_->setAutoSelect(autoSelect);
}

std::vector<QVBezierPath> SkorraLayerListController::currentLayerPaths() const {
    return SkorraReadLayerPaths(apiManager_, owner());
}

std::vector<std::string> SkorraLayerListController::currentSelectionLayerIDs() const {
    // Before the list is built, the selection it will show.
    if (!listView_)
        return highlightLayerIDs_.value_or(std::vector<std::string>{});
    return listView_->selectedLayerIDs();
}

// The list reloads only after the write, so that it shows what the host now holds. Without an API
// manager neither happens.
void SkorraLayerListController::writePaths(const std::vector<QVBezierPath>& layers,
                                           const std::optional<std::vector<std::string>>& selectingLayerIDs) {
    if (!apiManager_)
        return;
    SkorraWriteLayersSelecting(apiManager_, owner(), layers, selectingLayerIDs);
    if (listView_)
        listView_->reloadFromParam();
}

// An empty selection and no selection differ here: the first is written and deselects everything,
// the second leaves the selection out of the write.
void SkorraLayerListController::writePathsClearingSelection(const std::vector<QVBezierPath>& layers,
                                                            bool clearSelection) {
    writePaths(layers, clearSelection ? std::optional(std::vector<std::string>{}) : std::nullopt);
}

// The rules are worked out from the layers as they are now, not taken from
// `pendingNonSelectable_`, which dates from the last announcement.
bool SkorraLayerListController::isLayerSelectableInOpenPopover(const std::string& layerID) const {
    if (!openPopoverKind_ || openPopoverKind_->empty() || layerID.empty())
        return true;
    const SkorraPopoverSelectability rules =
        SkorraSelectabilityForPopover(*openPopoverKind_, openPopoverFraction_, currentLayerPaths(), templateLaneCount);
    return !rules.nonSelectable || !rules.nonSelectable->contains(layerID);
}

// Creates the panel once; later openings reuse it. Its callbacks are installed here and run when
// the panel builds its content, attaches or hides.
void SkorraLayerListController::ensurePanelController() {
    if (panelController_)
        return;
    panelController_ = std::make_unique<QVCompanionPanelController>(kPanelWidth, "LayerList");
    std::weak_ptr<SkorraLayerListController*> weak = alive_;
    // Called by the panel when it needs its content. The list is handed over to the panel, and
    // `listView_` merely watches it: as a QPointer it turns null when the widget is destroyed.
    panelController_->contentBuilder = [weak]() -> QWidget* {
        const auto alive = weak.lock();
        if (!alive)
            return nullptr;
        SkorraLayerListController& controller = **alive;
        auto* list = new SkorraLayerListView(
            std::make_unique<SkorraHostLayerListStore>(controller.apiManager_, controller.owner()));
        // The forwarders hold the controller weakly: a list outliving it reaches nobody.
        list->onPrimaryLayerSelected = [weak](const std::optional<std::string>& id) {
            const auto alive = weak.lock();
            if (alive && (*alive)->onPrimaryLayerSelected)
                (*alive)->onPrimaryLayerSelected(id);
        };
        list->onLayerHovered = [weak](const std::optional<std::string>& id) {
            const auto alive = weak.lock();
            if (alive && (*alive)->onLayerHovered)
                (*alive)->onLayerHovered(id);
        };
        // The new state is stored before it is passed on, so a list attached later shows the same
        // setting even if nobody listens.
        list->onAutoSelectToggled = [weak](bool on) {
            const auto alive = weak.lock();
            if (!alive)
                return;
            (*alive)->autoSelect_ = on;
            if ((*alive)->onAutoSelectToggled)
                (*alive)->onAutoSelectToggled(on);
        };
        list->setAutoSelect(controller.autoSelect_);
        controller.listView_ = list;
        return list;
    };
    // Replays what was set while there was no list: the reason, the blocked layers, the selection
    // and auto-select. `popoverDidOpen()` has refreshed the rules before it opens the panel, so
    // the pending set belongs to the present popover.
    panelController_->onDidAttach = [weak] {
        const auto alive = weak.lock();
        if (!alive || !(*alive)->listView_)
            return;
        SkorraLayerListController& controller = **alive;
        SkorraLayerListView& list = *controller.listView_;
        list.setNonSelectableReason(SkorraNonSelectableReason(controller.openPopoverKind_.value_or("")).value_or(""));
        list.setNonSelectableLayerIDs(controller.pendingNonSelectable_);
        // The full selection wins over the single highlight. With neither, the selection is
        // cleared, so a reused list does not keep an old one.
        if (controller.highlightLayerIDs_) {
            list.setSelectionToLayerIDs(*controller.highlightLayerIDs_);
        } else if (controller.highlightLayerID_ && !controller.highlightLayerID_->empty()) {
            list.highlightLayerID(*controller.highlightLayerID_);
        } else {
            list.setSelectionToLayerIDs({});
        }
        list.setAutoSelect(controller.autoSelect_);
    };
    // With the kind gone, `refreshNonSelectable()` does nothing and
    // `isLayerSelectableInOpenPopover()` allows every layer from here on.
    panelController_->onPrepareHide = [weak] {
        if (const auto alive = weak.lock())
            (*alive)->openPopoverKind_.reset();
    };
    // Lifts the restrictions: the list gets an empty set and the callbacks get no set at all. Only
    // the primary highlight is forgotten; `highlightLayerIDs_` survives, so the next opening shows
    // the same multi-selection.
    panelController_->onDidHide = [weak] {
        const auto alive = weak.lock();
        if (!alive)
            return;
        SkorraLayerListController& controller = **alive;
        controller.highlightLayerID_.reset();
        if (controller.listView_)
            controller.listView_->setNonSelectableLayerIDs({});
        if (controller.onNonSelectableLayersChanged)
            controller.onNonSelectableLayersChanged(std::nullopt);
        if (controller.onMarqueeNonSelectableLayersChanged)
            controller.onMarqueeNonSelectableLayersChanged(std::nullopt);
    };
}

// Binds the panel to another popover's content, or to none by default, and drops any remembered
// overlay. Without that, a later close could restore the rules of a popover that no longer
// matters.
void SkorraLayerListController::detach(QWidget* attaching) {
    attachedContentView_ = attaching;
    overlayContentView_ = nullptr;
    underlyingPopoverKind_.reset();
}

void SkorraLayerListController::hidePanel() {
    if (panelController_)
        panelController_->hide();
}

// The callbacks receive the optional sets as they are, so they can tell "no rule" from "an empty
// set"; the list gets an empty set in both cases. The set is also kept for a list that is not
// built yet.
std::optional<std::set<std::string>> SkorraLayerListController::announceRules() {
    const SkorraPopoverSelectability rules = SkorraSelectabilityForPopover(
        openPopoverKind_.value_or(""), openPopoverFraction_, currentLayerPaths(), templateLaneCount);
    if (onNonSelectableLayersChanged)
        onNonSelectableLayersChanged(rules.nonSelectable);
    if (onMarqueeNonSelectableLayersChanged)
        onMarqueeNonSelectableLayersChanged(rules.marqueeNonSelectable);
    if (listView_) {
        listView_->setNonSelectableReason(rules.reason.value_or(""));
        listView_->setNonSelectableLayerIDs(rules.nonSelectable.value_or(std::set<std::string>{}));
    }
    pendingNonSelectable_ = rules.nonSelectable.value_or(std::set<std::string>{});
    return rules.nonSelectable;
}

// A notification without "sidebarVisible" counts as visible; only an explicit false hides the
// panel. Without a window there is nothing to place the panel beside, and the state stays as it
// was.
void SkorraLayerListController::popoverDidOpen(const Notification& notification) {
    const auto* sidebarVisible = notificationValue<bool>(notification, "sidebarVisible");
    if (sidebarVisible && !*sidebarVisible) {
        detach();
        hidePanel();
        return;
    }
    QWidget* window = notificationValueOr<QWidget*>(notification, "window", nullptr);
    if (!window)
        return;
    QVRect card;
    // The card's own rectangle is preferred; the window's whole frame is the fallback.
    if (const auto* rect = notificationValue<QVRect>(notification, "contentRect")) {
        card = *rect;
    } else {
        const QRect frame = window->frameGeometry();
        card = {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
    }
    QWidget* contentView = notificationValueOr<QWidget*>(notification, "contentView", nullptr);
    const auto* kind = notificationValue<std::string>(notification, "kind");
    const auto* fraction = notificationValue<double>(notification, "fraction");

    // A second popover over the attached one: the panel stays, the rules follow the new popover.
    const bool overlay = panelController_ && panelController_->visible() && attachedContentView_ && contentView &&
                         contentView != attachedContentView_;
    if (overlay) {
        // Saved for the first overlay only. If a third popover opened over the second and saved
        // again, the second's kind would replace the first's, and closing would restore the wrong
        // rules.
        if (!overlayContentView_) {
            underlyingPopoverKind_ = openPopoverKind_;
            underlyingPopoverFraction_ = openPopoverFraction_;
        }
        overlayContentView_ = contentView;
    }
    // A popover that names no kind is treated as "constants" at fraction 0.
    openPopoverKind_ = kind ? *kind : std::string("constants");
    openPopoverFraction_ = fraction ? *fraction : 0.0;
    // Must come before the panel opens, since `onDidAttach` reads the pending set filled here.
    announceRules();
    // Seeds the highlight from the inspector's layer when none is set. An existing list of IDs is
    // kept, even an empty one, so a deliberate "nothing selected" is not overruled.
    if (!highlightLayerID_ && !selectedLayerID.empty()) {
        highlightLayerID_ = selectedLayerID;
        if (!highlightLayerIDs_)
            highlightLayerIDs_ = std::vector<std::string>{selectedLayerID};
    }
    if (overlay)
        return;
    detach(contentView);
    ensurePanelController();
    panelController_->openBesideCard(card, window, contentView);
}

// Showing the sidebar takes the same path as an opening and reads the window and content from this
// notification. Here a missing "visible" counts as hidden, unlike the missing flag in
// `popoverDidOpen()`.
void SkorraLayerListController::sidebarVisibilityChanged(const Notification& notification) {
    const auto* visible = notificationValue<bool>(notification, "visible");
    if (visible && *visible) {
        popoverDidOpen(notification);
    } else {
        detach();
        hidePanel();
    }
}

// The popover moved to other content without closing. Kind and fraction are updated separately,
// and a missing or empty kind keeps the current one. The log line is cut at 159 characters by
// `snprintf`.
void SkorraLayerListController::popoverDidNavigate(const Notification& notification) {
    if (!openPopoverKind_ || openPopoverKind_->empty())
        return;
    if (const auto* kind = notificationValue<std::string>(notification, "kind"); kind && !kind->empty()) {
        openPopoverKind_ = *kind;
    }
    if (const auto* fraction = notificationValue<double>(notification, "fraction"))
        openPopoverFraction_ = *fraction;
    char line[160];
    std::snprintf(line, sizeof line, "[LayerList] popover navigated: kind=%s fraction=%.4f", openPopoverKind_->c_str(),
                  openPopoverFraction_);
    QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__, std::string(line));
    refreshNonSelectable();
}

// Closing the overlay brings back the kind and fraction saved beneath it and leaves the panel
// attached. A close that carries no content view is taken as the panel's own popover and hides it.
void SkorraLayerListController::popoverDidClose(const Notification& notification) {
    QWidget* contentView = notificationValueOr<QWidget*>(notification, "contentView", nullptr);
    if (contentView && contentView == overlayContentView_) {
        overlayContentView_ = nullptr;
        openPopoverKind_ = underlyingPopoverKind_;
        openPopoverFraction_ = underlyingPopoverFraction_;
        underlyingPopoverKind_.reset();
        refreshNonSelectable();
        return;
    }
    // An unrelated popover closed while the panel's own is still open.
    if (contentView && attachedContentView_ && contentView != attachedContentView_)
        return;
    detach();
    hidePanel();
}

// Without an open popover there are no rules to refresh, and announcing here would compute them
// for an empty kind.
void SkorraLayerListController::refreshNonSelectable() {
    if (!openPopoverKind_ || openPopoverKind_->empty())
        return;
    announceRules();
}

}  // namespace vantrel
