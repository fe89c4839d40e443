#pragma once

#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "VantrelKit/QVOSCGuideBridge.hpp"
#include "VantrelKit/QVTimelineLanesModel.hpp"

class QAbstractButton;
class QToolButton;

namespace vantrel {

class Popover;
class QVKeyposeEditor;
class QVLaneValueSlider;
class QVStaticValuesEditor;

// The inspector's lanes: each shown lane as a row with its label, its keyposes as diamonds on a
// track across the clip, the intervals between them (a bar for a transition, a dashed line for a
// hold) and the playhead. A click on the track moves the playhead; dragging a keypose moves it in
// time; a click on a keypose or an interval opens the keypose popover (QVKeyposeEditor); a double
// click on the track adds a keypose; Delete removes the selected one. Opening, moving and closing
// the popover post the kit's static-values popover notifications with this view as object. Main
// thread.
class QVTimelineLanesView : public QWidget {
public:
    explicit QVTimelineLanesView(QWidget* parent = nullptr);
    ~QVTimelineLanesView() override;

    QVTimelineLanesModel& model() { return model_; }
    // The timeline the lanes show and edit.
    void setTimeline(QVTimeline timeline);
    const QVTimeline& currentTimeline() const { return model_.timeline(); }
    void setPlayheadFraction(double fraction);
    void setClipDurationSeconds(double seconds) { clipDurationSeconds_ = seconds; }

    // The renderer of the inspector's mini viewer, for panels that read its values.
    void setMiniViewerDelegate(std::shared_ptr<QVMiniViewerRenderer> renderer) { miniViewerDelegate_ = std::move(renderer); }
    QVMiniViewerRenderer* miniViewerDelegate() const { return miniViewerDelegate_.get(); }

    // The user moved the playhead (clip fraction).
    std::function<void(double)> onScrub;

    // Which lanes show as rows: both the row filter (say, only templated lanes) and the constants
    // filter (say, only the lanes of one layer) must accept a lane. Unset filters accept all.
    void setRowFilter(std::function<bool(const QVLane&)> filter);
    void setConstantsLaneFilter(std::function<bool(const QVLane&)> filter);

    // A plug-in's accessory shown above the rows at a fixed height (a layer strip, say). The
    // provider is asked when set, again on reloadStaticValuesAccessory(), and for the static-values
    // popover each time it opens (that copy shows above the popover's rows); the view or the popover
    // owns what it returns, and a null answer shows nothing.
    void setStaticValuesAccessoryHeight(int height);
    void setStaticValuesAccessoryProvider(std::function<QWidget*()> provider);
    // The pictures the static-values popover's choice pills show (QVStaticValuesEditor).
    void setChoiceIconProvider(std::function<QImage(const std::string& iconName)> provider);
    void reloadStaticValuesAccessory();
    QWidget* staticValuesAccessory() const { return accessory_; }

    // Layers: a lane belongs to the layer its `layerKey` names unless `layerKeyForLane` says
    // otherwise. The active layer is the one the plug-in shows; the view only keeps it.
    std::function<std::string(const QVLane&)> layerKeyForLane;
    void setActiveLayerKey(std::optional<std::string> key);
    const std::optional<std::string>& activeLayerKey() const { return activeLayerKey_; }
    // The open keypose popover moves to the keypose of this layer in the same lane (by label) at
    // the same time, as when the lanes now show another layer; it closes when there is none.
    void retargetKeyposePopoverToLayerKey(const std::string& layerKey);
    // With strict co-timing the open popover covers the layers that have a keypose exactly at its
    // time; otherwise only the layer of the keypose it edits.
    void setKeyposeStrictCoTimed(bool strict) { keyposeStrictCoTimed_ = strict; }
    // The layer a lane belongs to.
    std::string layerKeyOf(const QVLane& lane) const;
    // The layers the open keypose popover covers; empty while none is open.
    std::set<std::string> openKeyposePopoverLayerKeys() const;
    // The popover opened on a keypose of this layer (non-empty keys only).
    std::function<void(const std::string& layerKey)> onKeyposeLayerActivated;
    // The host should render the frame again (a preview setting changed).
    std::function<void()> onBoundaryPreviewNeedsRender;

    // The open keypose popover's editor, or null.
    QVKeyposeEditor* keyposeEditor() const { return editor_; }
    // The fraction the open popover edits; the playhead's when none is open.
    double staticPopoverEditFraction() const;
    void openKeyposePopover(QVTimelineLanesModel::KeyposeRef keypose);
    void closeKeyposePopover();
    // --- the static-values popover: the values of the lanes that are not animated ---------------
    // Whether it has anything to show: the owner's answer once it gave one (a plug-in whose lanes
    // belong to layers knows whether any layer has a value left unanimated), else whether the
    // shown timeline has a lane the popover lists (after both filters).
    void setOwnerConstantsAvailable(std::optional<bool> available) { ownerConstantsAvailable_ = available; }
    bool hasUnoptedLanes() const;
    // Opens it under the anchor (closing the keypose popover), on the category shown last.
    void openStaticValuesPopover(QWidget* anchor);
    void closeStaticValuesPopover();
    // While set, a press on another window of the program goes on to it and leaves the keypose and
    // values popovers open (a pick in the host's viewer for a panel beside them).
    void setPopoversLetPressesThrough(bool through);
    // The open popover's content, or null.
    QVStaticValuesEditor* staticValuesEditor() const { return staticEditor_; }
    const std::string& rememberedConstantCategory() const { return constantCategory_; }
    // Remembers the category and shows it in the open popover.
    void selectConstantCategory(const std::string& category);
    // A lane (by key) was opted into the animated lanes from the popover, or one of its choice
    // pills was picked there.
    std::function<void(const std::string& laneKey)> onConstantLaneOptedIn;
    std::function<void(const std::string& laneKey, std::size_t index)> onConstantChoiceSelected;

    // Whether panels may open beside the popover (the shader library's browser, the layer list);
    // the popover notifications carry it, and a change is posted while a popover is open.
    bool sidebarVisible() const { return sidebarVisible_; }
    void setSidebarVisible(bool visible);
    // The editor (the values popovers) is compact while no panel may open beside it; a plug-in
    // whose own panel decides what it offers by that asks again on each change.
    bool editorCompactMode() const { return !sidebarVisible_; }
    void setOnEditorCompactModeChanged(std::function<void()> changed) { onEditorCompactModeChanged_ = std::move(changed); }

    // --- the editor's right panel ---------------------------------------------------------------
    // A plug-in panel beside the values popovers (the editor's right panel) that the user shows or
    // hides with a toggle at the top of each popover. Supported puts the toggle into the popovers
    // opened from then on; it shows while the panel is available (has something to offer). The
    // toggle is on while the panel is visible (at first), and each switch reports the new state.
    void setEditorRightPanelToggleSupported(bool supported);
    bool editorRightPanelToggleSupported() const { return rightPanelToggleSupported_; }
    void setEditorRightPanelToggleAvailable(bool available);
    bool editorRightPanelToggleAvailable() const { return rightPanelToggleAvailable_; }
    bool editorRightPanelVisible() const { return rightPanelVisible_; }
    // Reports a change through the visibility callback.
    void setEditorRightPanelVisible(bool visible);
    void setOnEditorRightPanelVisibilityChanged(std::function<void(bool visible)> changed) {
        onEditorRightPanelVisibilityChanged_ = std::move(changed);
    }
    // The toggle of the open keypose popover, else of the open static-values popover; null when
    // neither is open or the toggle is not supported.
    QAbstractButton* editorRightPanelToggle() const;
    // The static-values popover (where lanes are chosen for animation) spotlights the row of the
    // lane with this label, so the user finds it; empty spotlights none.
    void setManagePopoverSpotlightLabel(std::string label) { spotlightLabel_ = std::move(label); }
    const std::string& managePopoverSpotlightLabel() const { return spotlightLabel_; }

    // --- easing at the animation's ends ---------------------------------------------------------
    // Under the rows, while a row has a transition: the "In" and "Out" toggles (phases 0 and 1 of
    // the model's easing phases), on while the animation eases at that end. Switching one writes
    // the easing as one mutation and posts kQVTimelineEasingPhaseDidToggleNotification.
    QAbstractButton* easingPhaseToggle(int phase) const;
    // The toggle on screen, for guides; empty while it does not show.
    QVScreenRect guidePhaseToggleScreenRect(int phase) const;
    // The rows' height and the toggles' under them.
    int contentHeight() const;

    // The slider of the lane with this label in the open popover: the keypose popover's while it
    // edits that lane, else the static-values popover's row; null when neither shows one.
    QVLaneValueSlider* valueSliderForLabel(const std::string& label) const;

    // --- the graph of the Advanced tab ---------------------------------------------------------
    // A plug-in whose lanes show one part of its timeline (one layer of several) feeds the whole
    // here: the Advanced tab then plots the graph's lanes, picked by layer title and lane, and
    // edits there report through onGraphTimelineMutated, leaving the lanes' timeline to the
    // plug-in. Until a graph timeline is fed, the graph is the lanes' own timeline.
    void setGraphTimeline(QVTimeline timeline);
    bool hasGraphTimeline() const { return graphModel_ != nullptr; }
    QVTimelineLanesModel& graphModel() { return graphModel_ ? *graphModel_ : model_; }
    // The layers' keys in the plug-in's order: the graph lists their lanes in it.
    void setLayerOrder(std::vector<std::string> layerKeys);
    const std::vector<std::string>& layerOrder() const { return layerOrder_; }
    // The layer titles the graph's menu offers; a title stands for the lanes whose layerLabel it is.
    void setDropdownLayerTitles(std::vector<std::string> titles);
    const std::vector<std::string>& dropdownLayerTitles() const { return dropdownLayerTitles_; }
    // The graph's shown lanes under a layer title (every one for an empty title), in layer order.
    std::vector<std::size_t> graphLanesForLayerTitle(const std::string& title) const;
    // An edit in the graph of a fed graph timeline.
    std::function<void(const QVTimeline&)> onGraphTimelineMutated;
    // The graph's timeline, layer order, titles or active layer changed.
    std::function<void()> onGraphChanged;

    // The widget point of a keypose's diamond, for tests and guides.
    QPoint keyposePoint(std::size_t lane, std::size_t keypose) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The lane (by its shown label) and time of the keypose a popover shows.
    struct PopoverTarget {
        std::string label;
        double time = 0;
    };
    std::optional<PopoverTarget> openPopoverTarget() const;
    void scrubTo(double x);
    void applyRowFilters();
    // Posts a static-values notification for the keypose popover or, with `constants`, the
    // static-values one.
    void postPopoverNotification(const char* name, bool constants = false);
    bool listsConstant(const QVLane& lane) const;
    void graphChanged();
    void refreshPhaseToggles();
    void phaseToggled(int phase, bool on);
    // The popover content: the editor under a row with the right-panel toggle when supported.
    QWidget* withRightPanelToggle(QWidget* editor, QPointer<QToolButton>& toggle);
    void refreshRightPanelToggles();

    QVTimelineLanesModel model_;
    double clipDurationSeconds_ = 0;
    std::shared_ptr<QVMiniViewerRenderer> miniViewerDelegate_;
    enum class Gesture { none, scrub, keypose };
    Gesture gesture_ = Gesture::none;
    bool keyposeMoved_ = false;
    QPoint pressPoint_;
    Popover* popover_ = nullptr;
    QWidget* popoverAnchor_ = nullptr;
    QVKeyposeEditor* editor_ = nullptr;
    Popover* staticPopover_ = nullptr;
    QVStaticValuesEditor* staticEditor_ = nullptr;
    bool popoversLetPressesThrough_ = false;
    std::optional<bool> ownerConstantsAvailable_;
    std::string constantCategory_;
    bool sidebarVisible_ = true;
    std::function<bool(const QVLane&)> rowFilter_;
    std::function<bool(const QVLane&)> constantsFilter_;
    std::function<QWidget*()> accessoryProvider_;
    std::function<QImage(const std::string&)> choiceIconProvider_;
    int accessoryHeight_ = 0;
    QWidget* accessory_ = nullptr;
    std::optional<std::string> activeLayerKey_;
    std::optional<PopoverTarget> popoverTarget_;
    bool swappingTimeline_ = false;
    std::unique_ptr<QVTimelineLanesModel> graphModel_;
    std::vector<std::string> layerOrder_;
    std::vector<std::string> dropdownLayerTitles_;
    bool keyposeStrictCoTimed_ = false;
    QWidget* phaseBar_ = nullptr;
    std::array<QToolButton*, 2> phaseToggles_{};
    bool rightPanelToggleSupported_ = false;
    bool rightPanelToggleAvailable_ = false;
    bool rightPanelVisible_ = true;
    std::function<void(bool)> onEditorRightPanelVisibilityChanged_;
    std::function<void()> onEditorCompactModeChanged_;
    QPointer<QToolButton> keyposeRightPanelToggle_;
    QPointer<QToolButton> constantsRightPanelToggle_;
    std::string spotlightLabel_;
};

}  // namespace vantrel
