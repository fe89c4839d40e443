#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Skorra/Plugin/Core/Shell/SkorraArrowGuide.hpp"

class QTimer;

namespace vantrel {

class QVLaneValueSlider;
class QVMiniViewerView;
class QVStaticValuesEditor;
class SkorraInspectorView;

// "Animating an Arrow" on the drawing inspector. It is the guide's host: it tells the guide where
// the inspector's parts are on screen (the mini viewer's toolbar and pen, the lanes and their
// keyposes) and acts for it on them. It shows the current step on the kit's guide overlay (the
// message on the card, the spotlight round the target) and turns presses in the mini viewer's
// spotlight into the synthesised toolbar press and clicks of the drawing steps; while the line is
// drawn, other presses in the mini viewer are swallowed, so the line comes out the same every time.
//
// The first step waits for the Values button, the styling steps for the Values popover (its
// category pills, the "End Marker" choice and the button that animates "Draw On End"), which opens
// by itself once on each of them. The easing step waits for the In toggle under the lanes; the
// slider step drags the slider of "Draw On End" in the first keypose's popover for the user (its
// presses, moves and release go to the guide, which snaps the value onto 0) and ends the guide when
// that popover closes; the playback step waits for the inspector's play button. A step waiting for a
// part this inspector does not show, or whose part the user closed, offers Next, so the guide can
// always be walked to its end. Main thread.
class SkorraInspectorArrowGuide final : public QObject, public SkorraArrowGuideHost {
public:
    explicit SkorraInspectorArrowGuide(SkorraInspectorView& view);
    ~SkorraInspectorArrowGuide() override;

    // Starts at step 0; `onEnd(completed)` runs once when the guide finishes or is cancelled.
    void start(std::function<void(bool completed)> onEnd);
    void cancel();
    bool active() const { return guide_.active(); }
    std::size_t currentStepIndex() const { return guide_.currentStepIndex(); }
    // Where the current step points, in screen points; empty when that part is not shown.
    QVScreenRect targetRect() { return guide_.targetRect(); }
    // Whether the current step moves on by what the user does in the inspector; false when it
    // waits for a part the inspector does not show, and Next moves it on.
    bool currentStepAdvancesByItself();

    // Runs the delayed work of the playback step (the main queue's when empty); tests give their own.
    void setDelayedWorkScheduler(SkorraArrowGuide::Scheduler schedule) { scheduleLater_ = std::move(schedule); }

    // What the inspector reports.
    void toolSelected(int tag) { guide_.toolSelected(tag); }

    // Shows the current step again (its targets move with the layout and the drawing).
    void refresh();

    // --- SkorraArrowGuideHost ---------------------------------------------------------------
    QVScreenRect constantsButtonRect() override;
    QVScreenRect basicGraphRect() override;
    QVScreenRect playButtonRect() override;
    void setActiveTab(int tab) override;
    void setPlayheadFraction(double fraction) override;
    void setGuideOwnsPlayState(bool owns) override;
    void renderBoundaryPreview() override;
    void togglePlayback() override;
    void setPlayingAccent(bool accent) override;

    QVScreenRect toolbarButtonRect(int tag) override;
    void pressToolbarAt(FxOSCPoint screen) override;
    std::optional<FxOSCPoint> screenPointForContentFraction(double x, double y) override;
    void toolMoveTo(FxOSCPoint screen) override;
    void toolClickAt(FxOSCPoint screen) override;
    int penPointCount() override;
    std::optional<FxOSCPoint> lastPenPoint() override;

    std::string rememberedConstantCategory() override;
    void selectConstantCategory(const std::string& key) override;
    QVScreenRect constantCategoryPillRect(const std::string& key) override;
    void scrollConstantRowIntoView(const std::string& label) override;
    QVScreenRect constantChoicePillRect(const std::string& label, int index) override;
    QVScreenRect addToAnimatedButtonRect(const std::string& label) override;
    QVScreenRect constantSliderTrackRect(const std::string& label) override;
    QVScreenRect constantSliderKnobRect(const std::string& label) override;
    double constantSliderScreenXForValue(double value, const std::string& label) override;
    double constantSliderValueForScreenX(double x, const std::string& label) override;
    void beginConstantDrag() override;
    void applyConstantValues(const std::vector<double>& values, const std::string& label) override;
    void endConstantDrag() override;
    void closeContentPopover() override;
    QVScreenRect phaseToggleRect(int phase) override;
    QVScreenRect diamondRect(int index) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVMiniViewerView* miniViewer() const;
    QVStaticValuesEditor* valuesEditor() const;
    // The inspector's and the lanes view's callbacks report to the guide while it runs; the ones
    // they had are kept, called first, and put back at the end.
    void wrapInspectorCallbacks();
    void restoreInspectorCallbacks();
    void keyposePopoverOpened();
    void constantCategoryShown(const Notification& notification);
    // The label the guide knows a lane by (its steps name lanes as the user sees them).
    std::string laneLabel(const std::string& laneKey) const;
    // A styling step works in the Values popover: it opens once when the step begins without it.
    void openValuesForStylingStep();
    void keepRowInView();
    void playButtonPressed();
    // The slider of a value in the open popover, while it shows.
    QVLaneValueSlider* valueSlider(const std::string& label) const;
    // While the slider step shows its slider, the guide watches the mouse on it.
    void watchSlider();
    bool sliderEvent(QEvent* event);
    void ended();

    SkorraInspectorView& view_;
    SkorraArrowGuide::Scheduler scheduleLater_;
    SkorraArrowGuide guide_;
    std::function<void(bool)> onEnd_;
    QPointer<QVMiniViewerView> filtered_;
    QTimer* refreshTimer_ = nullptr;
    bool swallowingGesture_ = false;
    NotificationObservation popoverOpened_;
    NotificationObservation popoverNavigated_;
    NotificationObservation popoverClosed_;
    NotificationObservation phaseToggled_;
    std::function<void()> keptConstantsWillShow_;
    std::function<void(const std::string&)> keptLaneOptedIn_;
    std::function<void(const std::string&, std::size_t)> keptChoiceSelected_;
    std::optional<std::size_t> valuesOpenedAtStep_;
    std::string rowToShow_;  // the Values row the current step scrolled to
    QPointer<QVLaneValueSlider> watchedSlider_;
    QPointer<QVLaneValueSlider> draggedSlider_;
    bool sliderDragging_ = false;
};

}  // namespace vantrel
