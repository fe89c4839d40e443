/*
 * Walks the user through thirteen steps by keeping one step index and moving it on when the host
 * reports the action the current step waits for. The report handlers test the active flag and the
 * index, so a report that belongs to another step is dropped; a match leads, at once or after a
 * wait, to advance, which enters the next step or finishes after the last. In the drawing and
 * slider steps, mouse input arrives here and is turned into clicks and values on the host. A run
 * begins with start, and finish hands back the play state and the remembered category.
 */
#include "Skorra/Plugin/Core/Shell/SkorraArrowGuide.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Skorra/Plugin/Core/SkorraGuideBridge.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"

namespace vantrel {
namespace {

using Trigger = SkorraArrowGuide::Trigger;

constexpr int kPenTag = 102;
// These labels serve as keys: they go to the host as they stand and are compared with the labels
// it reports, so unlike the step messages they are not localised.
constexpr const char* kDrawOnEnd = "Draw On End";
constexpr const char* kEndMarker = "End Marker";
// Where the two clicks of the line land, as fractions of the mini viewer's content.
constexpr double kLineY = 0.5;
// With 0.32 and 0.68 the line spans 0.36 of the content's width, centred on 0.5.
constexpr double kLineStartX = 0.32;
constexpr double kLineEndX = 0.68;

// The values index steps(), so both must keep the same order, with kStepCount entries. The mouse
// handlers also test the range firstPoint to finishLine, which needs the three drawing steps to
// stay adjacent.
enum StepIndex : std::size_t {
    openConstants,
    pickPen,
    firstPoint,
    secondPoint,
    finishLine,
    openStroke,
    endMarker,
    animateDrawOn,
    easeIn,
    firstKeypose,
    dragToZero,
    playBack,
    done,
};

// Point (100, 50) with side 32 gives {84, 34, 32, 32}. A missing point, or one at exactly (0, 0),
// gives the empty rectangle.
QVScreenRect squareAround(std::optional<FxOSCPoint> point, double side) {
    if (!point || (point->x == 0 && point->y == 0)) return {};
    return {point->x - side / 2, point->y - side / 2, side, side};
}

// An empty rectangle is left out, or its zero corner would stretch the result to the screen's
// origin. For {10, 10, 20, 20} and {50, 0, 10, 10} the far edges are 60 and 30, which gives {10,
// 0, 50, 30}.
QVScreenRect unionOf(QVScreenRect a, QVScreenRect b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

}  // namespace

// Built on the first call and kept, so the messages stay as SkorraLocalized returned them then.
// The trigger only describes a step: the handlers below decide by step index, so a change of
// trigger here does not change what moves the step on.
const std::vector<SkorraArrowGuide::Step>& SkorraArrowGuide::steps() {
    static const std::vector<Step> all = [] {
        auto step = [](const char* message, Trigger trigger, bool circular = true) {
            return Step{SkorraLocalized(message), {}, circular, trigger, false};
        };
        std::vector<Step> s{
            step("Open the <accent>Constants</accent> panel - it's where you draw and shape a layer.",
                 Trigger::constantsPopoverWillOpen),
            step("Pick the <accent>Pen</accent> tool to start drawing your shape.", Trigger::penSelected),
            step("Click the <warn>glowing point</warn> to start your line.", Trigger::penClicks),
            step("Click the <warn>second point</warn> to draw the line.", Trigger::penClicks),
            step("Click the <warn>last point</warn> once more to finish the line.", Trigger::penClicks),
            step("Open the <accent>Stroke</accent> group to shape the line's ends.", Trigger::categorySelected),
            step("Set the <accent>End Marker</accent> to <warn>Arrow</warn> to tip your line.",
                 Trigger::choiceSelected, false),
            step("Click the <accent>curve</accent> button to animate <warn>Draw On End</warn> - that's what draws "
                 "the line on.",
                 Trigger::laneOptedIn),
            step("Turn <accent>In</accent> on so the line eases on from the start.", Trigger::phaseToggled),
            step("Click the <accent>first keypose</accent> to set where the line begins.", Trigger::diamondTapped),
            step("Drag <warn>Draw On End</warn> down to <warn>0</warn> so the line starts undrawn.",
                 Trigger::sliderReleasedOnTarget),
            step("Watch it back: press <symbol play.fill color=accent />.", Trigger::playbackToggled, false),
            step("That's it - you drew a line, tipped it with an arrow, and animated it drawing on.", Trigger::last),
        };
        s[animateDrawOn].closesPopoverOnAdvance = true;
        s[dragToZero].dragMessage = SkorraLocalized("Keep dragging to <warn>0</warn>.");
        return s;
    }();
    return all;
}

// self_ is a shared cell with this guide's address; delayed work copies the cell, not the address.
SkorraArrowGuide::SkorraArrowGuide(SkorraArrowGuideHost& host, Scheduler schedule)
    : host_(host), schedule_(std::move(schedule)), self_(std::make_shared<SkorraArrowGuide*>(this)) {
    if (!schedule_) {
        schedule_ = [](std::chrono::milliseconds delay, std::function<void()> work) {
            DispatchQueue::main().after(delay, std::move(work));
        };
    }
}

// Pending delayed work then reads null from its copy of the cell and returns. A guide destroyed
// while active does not run onEnd.
SkorraArrowGuide::~SkorraArrowGuide() { *self_ = nullptr; }

void SkorraArrowGuide::start(std::function<void()> onEnd) {
    onEnd_ = std::move(onEnd);
    host_.setActiveTab(0);
    host_.setPlayheadFraction(0);
    // Must be read before the steps run, since openStroke switches the category to "Core".
    savedCategory_ = host_.rememberedConstantCategory();
    active_ = true;
    completed_ = false;
    playbackFired_ = false;
    waitingForPopover_ = false;
    host_.setGuideOwnsPlayState(true);
    enter(openConstants);
}

void SkorraArrowGuide::cancel() {
    if (active_) finish();
}

// Shared end of a completed and a cancelled run. The guide goes inactive first, so reports the
// host sends while the category is put back are ignored.
void SkorraArrowGuide::finish() {
    active_ = false;
    host_.setGuideOwnsPlayState(false);
    if (!savedCategory_.empty()) host_.selectConstantCategory(savedCategory_);
    savedCategory_.clear();
    // Called last and from a local, so a callback that starts the guide again can set a new onEnd_
    // without replacing the function being run.
    if (auto onEnd = std::move(onEnd_)) onEnd();
}

void SkorraArrowGuide::advance() {
    if (!active_) return;
    if (steps()[step_].closesPopoverOnAdvance) host_.closeContentPopover();
    if (step_ + 1 >= kStepCount) {
        // Reached from index 12, as 12 + 1 is 13. Set before finish() so that onEnd can already
        // tell a completed run from a cancelled one.
        completed_ = true;
        finish();
        return;
    }
    enter(step_ + 1);
}

// The index changes before the host is called, so a report the host sends back during the
// preparation is judged against the new step. Selecting "Core" below, for instance, cannot advance
// openStroke, which accepts "Stroke" alone.
void SkorraArrowGuide::enter(std::size_t step) {
    step_ = step;
    waitingForPopover_ = false;
    switch (step) {
        case openStroke:
            // The user opens "Stroke" from "Core".
            host_.selectConstantCategory("Core");
            break;
        case endMarker:
            host_.scrollConstantRowIntoView(kEndMarker);
            break;
        case animateDrawOn:
            host_.scrollConstantRowIntoView(kDrawOnEnd);
            break;
        case playBack:
            host_.closeContentPopover();
            host_.setPlayheadFraction(0);
            host_.renderBoundaryPreview();
            break;
        default:
            break;
    }
}

// The first two points are fixed fractions of the content, while the finishing click goes to the
// point the pen really placed last.
std::optional<FxOSCPoint> SkorraArrowGuide::drawPoint(std::size_t step) {
    if (step == firstPoint) return host_.screenPointForContentFraction(kLineStartX, kLineY);
    if (step == secondPoint) return host_.screenPointForContentFraction(kLineEndX, kLineY);
    if (step == finishLine) return host_.lastPenPoint();
    return std::nullopt;
}

// Centred where the track shows the value 0, halfway up the track; empty while the track is not
// shown.
QVScreenRect SkorraArrowGuide::sliderTarget() {
    const QVScreenRect track = host_.constantSliderTrackRect(kDrawOnEnd);
    if (track.empty()) return {};
    const FxOSCPoint zero{host_.constantSliderScreenXForValue(0, kDrawOnEnd), track.y + track.height / 2};
    return squareAround(zero, kSliderTargetSide);
}

QVScreenRect SkorraArrowGuide::targetRect() {
    if (!active_) return {};
    switch (step_) {
        case openConstants: return host_.constantsButtonRect();
        case pickPen: return host_.toolbarButtonRect(kPenTag);
        case firstPoint:
        case secondPoint:
        case finishLine: return squareAround(drawPoint(step_), kTargetSide);
        case openStroke: return host_.constantCategoryPillRect("Stroke");
        case endMarker: return host_.constantChoicePillRect(kEndMarker, 1);
        case animateDrawOn: return host_.addToAnimatedButtonRect(kDrawOnEnd);
        case easeIn: return host_.phaseToggleRect(0);
        case firstKeypose: return host_.diamondRect(1);
        case dragToZero: return sliderTarget();
        case playBack:
            // Covers the button and the viewer together, so the result can be watched; if one is
            // not shown, the other is used alone.
            return unionOf(host_.playButtonRect(), SkorraSharedOSCGuideBridge().estimatedViewerScreenRect());
        default: return host_.basicGraphRect();
    }
}

// Serves two steps. In firstKeypose the popover counts only after diamondTapped has set the flag,
// so one opened in another way does not advance it.
void SkorraArrowGuide::constantsPopoverWillOpen() {
    if (!active_) return;
    if (step_ == openConstants || (step_ == firstKeypose && waitingForPopover_)) advance();
}

void SkorraArrowGuide::toolSelected(int tag) {
    if (active_ && tag == kPenTag && step_ == pickPen) advance();
}

void SkorraArrowGuide::categorySelected(const std::string& key) {
    if (active_ && step_ == openStroke && key == "Stroke") advance();
}

void SkorraArrowGuide::choiceSelected(const std::string& label, int index) {
    if (active_ && step_ == endMarker && label == kEndMarker && index == 1) advance();
}

void SkorraArrowGuide::laneOptedIn(const std::string& label) {
    if (active_ && step_ == animateDrawOn && label == kDrawOnEnd) advance();
}

void SkorraArrowGuide::phaseToggled(int phase, bool on) {
    if (active_ && step_ == easeIn && phase == 0 && on) advance();
}

void SkorraArrowGuide::diamondTapped(int index) {
    // The tap opens the keypose's values; the step moves on once they show.
    if (active_ && step_ == firstKeypose && index == 1) waitingForPopover_ = true;
}

// One tap per run is taken, so repeated taps cannot queue several advances. Playback itself starts
// after the 1500 ms delay, just before the step moves on.
void SkorraArrowGuide::playbackToggleTapped() {
    if (!active_ || step_ != playBack || playbackFired_) return;
    playbackFired_ = true;
    schedule_(kPlaybackDelay, [self = self_] {
        SkorraArrowGuide* guide = *self;
        // The guide may have been destroyed, cancelled or moved to another step during the delay.
        if (!guide || !guide->active_ || guide->step_ != playBack) return;
        guide->host_.togglePlayback();
        guide->host_.setPlayingAccent(false);
        guide->advance();
    });
}

void SkorraArrowGuide::spotlightMouseDown(FxOSCPoint screen) {
    if (!active_) return;
    if (step_ == pickPen) {
        // The toolbar selects the pen, which comes back through toolSelected.
        host_.pressToolbarAt(screen);
        return;
    }
    if (step_ < firstPoint || step_ > finishLine) return;
    // The click lands on the target, not where the user pressed.
    const auto point = drawPoint(step_);
    if (!point) return;
    host_.toolClickAt(*point);
    const int count = host_.penPointCount();
    // A step moves on only when the pen's point count shows that the click took effect: firstPoint
    // (2) needs at least 1 point and secondPoint (3) at least 2. Finishing the line leaves no path
    // in progress, so finishLine waits for 0. Otherwise the step stays and the user can click
    // again.
    const bool done = step_ == finishLine ? count == 0 : count >= static_cast<int>(step_ - firstPoint + 1);
    if (done) advance();
}

// Moves pass on the real pointer position, unlike clicks, which land on the target.
void SkorraArrowGuide::spotlightMouseMoved(FxOSCPoint screen) {
    if (active_ && step_ >= firstPoint && step_ <= finishLine) host_.toolMoveTo(screen);
}

void SkorraArrowGuide::sliderDragBegan() {
    if (active_ && step_ == dragToZero) host_.beginConstantDrag();
}

void SkorraArrowGuide::sliderDraggedTo(FxOSCPoint screen) {
    if (!active_ || step_ != dragToZero) return;
    // Near the zero mark the knob snaps onto it.
    const QVScreenRect target = sliderTarget();
    double x = screen.x;
    if (!target.empty()) {
        const FxOSCPoint centre{target.x + target.width / 2, target.y + target.height / 2};
        // The distance counts both axes: 8 across and 6 down is 10 points, outside the radius of
        // 9, so the value follows the pointer. The same offset on release is within 16 and still
        // lands on 0.
        if (std::hypot(screen.x - centre.x, screen.y - centre.y) <= kSliderSnapRadius) x = centre.x;
    }
    host_.applyConstantValues({host_.constantSliderValueForScreenX(x, kDrawOnEnd)}, kDrawOnEnd);
}

void SkorraArrowGuide::sliderDragEnded(FxOSCPoint screen) {
    if (!active_ || step_ != dragToZero) return;
    const QVScreenRect target = sliderTarget();
    const FxOSCPoint centre{target.x + target.width / 2, target.y + target.height / 2};
    const bool onTarget = !target.empty() && std::hypot(screen.x - centre.x, screen.y - centre.y) <= kSliderHitRadius;
    // A release near the mark, if not already snapped onto it, lands on it as part of the drag.
    if (onTarget) host_.applyConstantValues({0}, kDrawOnEnd);
    // The drag ends on a miss too, leaving the step in place for another try. It has to end before
    // advance(), because entering playBack closes the popover.
    host_.endConstantDrag();
    if (onTarget) advance();
}

}  // namespace vantrel
