#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VantrelKit/QVOSCGuideBridge.hpp"

namespace vantrel {

// What the arrow guide needs of the inspector, its mini viewer and its lanes view: where their
// parts are on screen (empty rectangles when a part is not shown), and the synthesised clicks and
// drags that let the guide act for the user. Screen points are in points, y up. Main thread.
class SkorraArrowGuideHost {
public:
    virtual ~SkorraArrowGuideHost() = default;

    // Inspector.
    virtual QVScreenRect constantsButtonRect() = 0;
    virtual QVScreenRect basicGraphRect() = 0;
    virtual QVScreenRect playButtonRect() = 0;
    virtual void setActiveTab(int tab) = 0;
    virtual void setPlayheadFraction(double fraction) = 0;  // also scrubs there
    virtual void setGuideOwnsPlayState(bool owns) = 0;
    virtual void renderBoundaryPreview() = 0;
    virtual void togglePlayback() = 0;
    virtual void setPlayingAccent(bool accent) = 0;

    // Mini viewer (nothing happens while none is shown).
    virtual QVScreenRect toolbarButtonRect(int tag) = 0;
    virtual void pressToolbarAt(FxOSCPoint screen) = 0;
    virtual std::optional<FxOSCPoint> screenPointForContentFraction(double x, double y) = 0;
    virtual void toolMoveTo(FxOSCPoint screen) = 0;
    virtual void toolClickAt(FxOSCPoint screen) = 0;
    virtual int penPointCount() = 0;  // points of the path the pen is drawing; 0 when none
    virtual std::optional<FxOSCPoint> lastPenPoint() = 0;

    // Lanes view's constants panel and basic graph.
    virtual std::string rememberedConstantCategory() = 0;
    virtual void selectConstantCategory(const std::string& key) = 0;
    virtual QVScreenRect constantCategoryPillRect(const std::string& key) = 0;
    virtual void scrollConstantRowIntoView(const std::string& label) = 0;
    virtual QVScreenRect constantChoicePillRect(const std::string& label, int index) = 0;
    virtual QVScreenRect addToAnimatedButtonRect(const std::string& label) = 0;
    virtual QVScreenRect constantSliderTrackRect(const std::string& label) = 0;
    virtual QVScreenRect constantSliderKnobRect(const std::string& label) = 0;
    virtual double constantSliderScreenXForValue(double value, const std::string& label) = 0;
    virtual double constantSliderValueForScreenX(double x, const std::string& label) = 0;
    virtual void beginConstantDrag() = 0;
    virtual void applyConstantValues(const std::vector<double>& values, const std::string& label) = 0;
    virtual void endConstantDrag() = 0;
    virtual void closeContentPopover() = 0;
    virtual QVScreenRect phaseToggleRect(int phase) = 0;
    virtual QVScreenRect diamondRect(int index) = 0;
};

// "Animating an Arrow": thirteen steps that have the user open the constants panel, pick the pen in
// the mini viewer, click two points and finish the line, give it an arrow end marker, animate
// "Draw On End" with easing, drag its first keypose to 0 and play it back. The inspector owns one,
// shows its current step (message and target rectangle) and reports the user's actions to it; clicks
// in the mini viewer during the drawing steps are synthesised on fixed content points, so the
// drawing comes out the same every time. Main thread.
class SkorraArrowGuide {
public:
    enum class Trigger {
        none,
        constantsPopoverWillOpen,
        penSelected,
        penClicks,
        categorySelected,
        choiceSelected,
        laneOptedIn,
        phaseToggled,
        diamondTapped,
        sliderReleasedOnTarget,
        playbackToggled,
        last,
    };
    struct Step {
        std::string message;
        std::string dragMessage;  // the slider step, while dragging
        bool circular = true;
        Trigger advancesOn = Trigger::none;
        bool closesPopoverOnAdvance = false;
    };
    static constexpr std::size_t kStepCount = 13;
    static constexpr double kTargetSide = 32;      // spotlight square round a point, in points
    static constexpr double kSliderTargetSide = 16;
    static constexpr double kSliderSnapRadius = 9;
    static constexpr double kSliderHitRadius = 16;
    static constexpr std::chrono::milliseconds kPlaybackDelay{1500};

    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    // `schedule` runs the playback step's delayed advance; the main queue's when empty.
    explicit SkorraArrowGuide(SkorraArrowGuideHost& host, Scheduler schedule = {});
    ~SkorraArrowGuide();

    static const std::vector<Step>& steps();

    // Starts at step 0: the first tab, the playhead at 0, the guide holding the play state, and the
    // constants category the user had remembered, for the end. `onEnd` runs once when the guide
    // finishes or is cancelled, after the category is back.
    void start(std::function<void()> onEnd = {});
    void cancel();
    bool active() const { return active_; }
    // The last run went past its last step (rather than being cancelled).
    bool completed() const { return completed_; }
    std::size_t currentStepIndex() const { return step_; }
    void advance();

    // Where the current step points, on screen: an empty rectangle when that part is not shown.
    QVScreenRect targetRect();

    // The user's actions, as the inspector sees them.
    void constantsPopoverWillOpen();
    void toolSelected(int tag);  // the toolbar's tool changed
    void categorySelected(const std::string& key);
    void choiceSelected(const std::string& label, int index);
    void laneOptedIn(const std::string& label);
    void phaseToggled(int phase, bool on);
    void diamondTapped(int index);
    void playbackToggleTapped();
    // A press in the spotlight of the current step (steps 1 to 4 act on it).
    void spotlightMouseDown(FxOSCPoint screen);
    void spotlightMouseMoved(FxOSCPoint screen);
    // The slider step's drag: a press on the knob, moves, and the release.
    void sliderDragBegan();
    void sliderDraggedTo(FxOSCPoint screen);
    void sliderDragEnded(FxOSCPoint screen);

private:
    void enter(std::size_t step);
    void finish();
    QVScreenRect sliderTarget();
    std::optional<FxOSCPoint> drawPoint(std::size_t step);

    SkorraArrowGuideHost& host_;
    Scheduler schedule_;
    bool active_ = false;
    bool completed_ = false;
    std::size_t step_ = 0;
    bool playbackFired_ = false;
    bool waitingForPopover_ = false;  // the first keypose was tapped; its values are about to show
    std::string savedCategory_;
    std::function<void()> onEnd_;
    // Lets a delayed advance find out whether this guide still exists.
    std::shared_ptr<SkorraArrowGuide*> self_;
};

}  // namespace vantrel
