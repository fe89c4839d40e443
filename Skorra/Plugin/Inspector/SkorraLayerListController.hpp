#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVBezierPath.hpp"

class QWidget;

namespace vantrel {

class QVCompanionPanelController;
class SkorraLayerListView;
struct Notification;

// Shows the layer list in a companion panel beside the drawing inspector's values popover, so the
// user can pick the layer the popover edits. It follows the kit's popover notifications of one
// lanes view (opening, a second popover over the first, navigating, closing, the sidebar), decides
// per kind of popover which layers may not be selected now and tells the list and the inspector,
// keeps the list's selection in step with the inspector, and reads and writes the layers for the
// inspector. The list is built on the panel's first need. Main thread.
class SkorraLayerListController {
public:
    SkorraLayerListController(const void* lanesView, FxAPIManager* apiManager);
    ~SkorraLayerListController();
    SkorraLayerListController(const SkorraLayerListController&) = delete;
    SkorraLayerListController& operator=(const SkorraLayerListController&) = delete;

    // Stops observing, clears the callbacks and hides the panel (the inspector is going away).
    void invalidate();
    // The list reads the layer parameter again, keeps the highlighted selection and the popover's
    // rules are applied afresh.
    void reload();
    void highlightLayerID(const std::optional<std::string>& layerID);
    void setSelectionLayerIDs(const std::vector<std::string>& layerIDs);
    void setAutoSelect(bool autoSelect);
    bool autoSelect() const { return autoSelect_; }

    std::vector<QVBezierPath> currentLayerPaths() const;
    std::vector<std::string> currentSelectionLayerIDs() const;
    // Writes the layers, and with `selectingLayerIDs` the selection into the UI state, as one
    // undoable action; then the list reloads. Nothing without a host.
    void writePaths(const std::vector<QVBezierPath>& layers,
                    const std::optional<std::vector<std::string>>& selectingLayerIDs = std::nullopt);
    void writePathsClearingSelection(const std::vector<QVBezierPath>& layers, bool clearSelection);
    // Whether the open popover lets the layer be picked (always for an empty ID or no popover).
    bool isLayerSelectableInOpenPopover(const std::string& layerID) const;

    std::size_t templateLaneCount = 0;
    std::string selectedLayerID;
    const void* paramActionTarget = nullptr;
    std::function<void(const std::optional<std::string>&)> onPrimaryLayerSelected;
    std::function<void(const std::optional<std::string>&)> onLayerHovered;
    std::function<void(bool)> onAutoSelectToggled;
    std::function<void(const std::optional<std::set<std::string>>&)> onNonSelectableLayersChanged;
    std::function<void(const std::optional<std::set<std::string>>&)> onMarqueeNonSelectableLayersChanged;

    // For tests: the panel, the list and the open popover's kind.
    QVCompanionPanelController* panelController() const { return panelController_.get(); }
    SkorraLayerListView* listView() const { return listView_; }
    const std::optional<std::string>& openPopoverKind() const { return openPopoverKind_; }

    static constexpr double kPanelWidth = 200;

private:
    void ensurePanelController();
    void popoverDidOpen(const Notification& notification);
    void popoverDidNavigate(const Notification& notification);
    void popoverDidClose(const Notification& notification);
    void sidebarVisibilityChanged(const Notification& notification);
    void detach(QWidget* attaching = nullptr);
    void hidePanel();
    void refreshNonSelectable();
    // Computes the open popover's rules, tells the callbacks and returns the non-selectable set.
    std::optional<std::set<std::string>> announceRules();
    const void* owner() const { return paramActionTarget ? paramActionTarget : this; }

    FxAPIManager* apiManager_;
    std::unique_ptr<QVCompanionPanelController> panelController_;
    QPointer<SkorraLayerListView> listView_;
    std::set<std::string> pendingNonSelectable_;
    std::optional<std::string> highlightLayerID_;
    std::optional<std::vector<std::string>> highlightLayerIDs_;
    std::optional<std::string> openPopoverKind_;
    double openPopoverFraction_ = 0.0;
    QPointer<QWidget> attachedContentView_;
    QPointer<QWidget> overlayContentView_;
    std::optional<std::string> underlyingPopoverKind_;
    double underlyingPopoverFraction_ = 0.0;
    bool autoSelect_ = false;
    NotificationObservation didOpen_, didClose_, didNavigate_, sidebarChanged_;
    std::shared_ptr<SkorraLayerListController*> alive_;
};

}  // namespace vantrel
