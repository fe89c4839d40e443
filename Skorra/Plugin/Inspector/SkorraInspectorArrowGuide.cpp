/*
 * Runs the arrow-animation guide on the live inspector: guide_ keeps the steps, and this class
 * tells it where things are on screen and carries out its presses, drags and edits on the real
 * widgets. start() hooks into the mini viewer's events, the lanes view's notifications and the
 * inspector's callbacks; these hooks tell guide_ what the user did, mostly followed by refresh(),
 * which lays out the overlay card for the current step. A timer repeats refresh(), so targets that
 * move or appear are followed. ended(), the callback given to guide_.start(), undoes the hooks.
 * Points and rects shared with guide_ are in screen coordinates.
 */
#include "Skorra/Plugin/Inspector/SkorraInspectorArrowGuide.hpp"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "Skorra/Plugin/Inspector/SkorraInspectorView.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/UI/QVGuideOverlay.hpp"
#include "VantrelKit/UI/QVKeyposeEditor.hpp"
#include "VantrelKit/UI/QVLaneValueField.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {
namespace {

using Trigger = SkorraArrowGuide::Trigger;

// Compared with lane labels and keys and used to look up the slider, so it has to stay equal to
// the text the lane carries.
constexpr const char* kDrawOnEnd = "Draw On End";
// Side of the square spotlight around a diamond, so the target reaches 8 to each side of the
// keypose's centre.
constexpr double kDiamondTargetSide = 16;
// Four refreshes a second, so the spotlight follows scrolling and layout for which no hook fires.
constexpr int kRefreshIntervalMs = 250;

// The part of a widget that shows on screen (a row scrolled half out of view shows half); empty
// while none does.
QVScreenRect shownRect(const QWidget* widget) {
    // isVisible() is also false while a parent is hidden, so a widget on a closed page gives an
    // empty rect.
    if (widget == nullptr || !widget->isVisible()) return {};
    // The visible region is clipped by the parents and can consist of several pieces; the bounding
    // rect makes one target of them, still in the widget's own coordinates.
    const QRect shown = widget->visibleRegion().boundingRect();
    if (shown.isEmpty()) return {};
    return QVScreenRectOfWidgetRect(*widget, shown);
}

// The steps carried out on the rows of the Values popover: refresh() opens the popover for them
// and keeps their row in view.
bool isStylingStep(Trigger trigger) {
    return trigger == Trigger::categorySelected || trigger == Trigger::choiceSelected || trigger == Trigger::laneOptedIn;
}

// Guards the casts to QMouseEvent in both event handlers; an event of another type must not reach
// them.
bool isMouseButtonOrMove(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick;
}

// Edges count as inside: a rect at x 10 with width 20 takes 10 through 30. An empty rect contains
// nothing, so a target that isn't showing takes no press.
bool contains(const QVScreenRect& rect, FxOSCPoint point) {
    return !rect.empty() && point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y &&
           point.y <= rect.y + rect.height;
}

// The lane the guide animates, as the lanes show it; nothing while it is not a row.
std::optional<std::size_t> drawOnEndLane(const QVTimelineLanesView& lanes) {
    const auto& all = lanes.currentTimeline().lanes;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Either the label or the key may match, and the first match wins. The index is the row
        // number that the lanes view expects for its keypose points.
        if (all[i].label == kDrawOnEnd || all[i].key == kDrawOnEnd) return i;
    }
    return std::nullopt;
}

}  // namespace

// guide_ gets its delays through this callback. scheduleLater_ is looked at on each call, so it
// may be set after construction; without it the work goes to the main queue.
SkorraInspectorArrowGuide::SkorraInspectorArrowGuide(SkorraInspectorView& view)
    : view_(view), guide_(*this, [this](std::chrono::milliseconds delay, std::function<void()> work) {
          if (scheduleLater_) {
              scheduleLater_(delay, std::move(work));
          } else {
              DispatchQueue::main().after(delay, std::move(work));
          }
      }) {
    // Owned by this object and stopped until start(), so there is no polling between runs.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(kRefreshIntervalMs);
    QObject::connect(refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
}

// filtered_ is set between start() and ended(), so this has work to do when the object goes away
// during a run.
SkorraInspectorArrowGuide::~SkorraInspectorArrowGuide() {
    if (filtered_) filtered_->removeEventFilter(this);
}

// Clears what an earlier run left, then installs the hooks before guide_.start(), so whatever the
// first step sets off is already heard. ended() must have run before the next start(), because the
// inspector's callbacks are moved out here and put back there.
void SkorraInspectorArrowGuide::start(std::function<void(bool)> onEnd) {
    onEnd_ = std::move(onEnd);
    swallowingGesture_ = false;
    valuesOpenedAtStep_.reset();
    rowToShow_.clear();
    if (QVMiniViewerView* mini = miniViewer()) {
        filtered_ = mini;
        mini->installEventFilter(this);
    }
    auto& center = NotificationCenter::defaultCenter();
    QVTimelineLanesView* lanes = view_.basicLanesView();
    // The observers name this lanes view as the sender, so the same notifications from another
    // lanes view don't move the guide.
    popoverOpened_ = NotificationObservation(
        center, center.addObserver(kQVStaticValuesPopoverDidOpenNotification, lanes,
                                   [this](const Notification&) { keyposePopoverOpened(); }));
    popoverNavigated_ = NotificationObservation(
        center, center.addObserver(kQVStaticValuesPopoverDidNavigateNotification, lanes,
                                   [this](const Notification& notification) { constantCategoryShown(notification); }));
    wrapInspectorCallbacks();
    popoverClosed_ = NotificationObservation(
        center, center.addObserver(kQVStaticValuesPopoverDidCloseNotification, lanes,
                                   [this](const Notification&) {
                                       // The slider step needs its popover: closing it ends the guide.
                                       if (guide_.active() &&
                                           SkorraArrowGuide::steps()[guide_.currentStepIndex()].advancesOn ==
                                               Trigger::sliderReleasedOnTarget) {
                                           cancel();
                                       }
                                   }));
    phaseToggled_ = NotificationObservation(
        center, center.addObserver(kQVTimelineEasingPhaseDidToggleNotification, lanes,
                                   [this](const Notification& notification) {
                                       // A notification without its values reads as phase -1
                                       // switched off.
                                       guide_.phaseToggled(notificationValueOr<int>(notification, "phase", -1),
                                                           notificationValueOr<bool>(notification, "on", false));
                                       refresh();
                                   }));
    guide_.start([this] { ended(); });
    refreshTimer_->start();
    refresh();
}

void SkorraInspectorArrowGuide::cancel() { guide_.cancel(); }

// Undoes start(): timer, observers, callbacks, event filters and overlay. The owner is told last,
// when nothing of the guide is left on the inspector.
void SkorraInspectorArrowGuide::ended() {
    refreshTimer_->stop();
    popoverOpened_.reset();
    popoverNavigated_.reset();
    restoreInspectorCallbacks();
    popoverClosed_.reset();
    phaseToggled_.reset();
    // A guide that ends during its own demonstration drag would otherwise leave the slider held
    // down.
    if (draggedSlider_) endConstantDrag();
    sliderDragging_ = false;
    if (watchedSlider_) watchedSlider_->removeEventFilter(this);
    watchedSlider_ = nullptr;
    if (filtered_) filtered_->removeEventFilter(this);
    filtered_ = nullptr;
    view_.guideOverlay()->dismiss();
    // The callback is taken out of the member before it is called, so it can start the guide again
    // without the new onEnd_ being disturbed.
    if (auto onEnd = std::move(onEnd_)) onEnd(guide_.completed());
}

// Decides whether the card can do without a Next button. The pen steps can at any time; the steps
// that wait for an action on a control can only while that control has a rect. If the diamond of a
// diamondTapped step isn't on screen, this returns false and the card offers Next, so the user
// isn't stuck.
bool SkorraInspectorArrowGuide::currentStepAdvancesByItself() {
    switch (SkorraArrowGuide::steps()[guide_.currentStepIndex()].advancesOn) {
    case Trigger::penSelected:
    case Trigger::penClicks: return true;
    case Trigger::constantsPopoverWillOpen:
    case Trigger::categorySelected:
    case Trigger::choiceSelected:
    case Trigger::laneOptedIn:
    case Trigger::phaseToggled:
    case Trigger::sliderReleasedOnTarget:
    case Trigger::diamondTapped: return !guide_.targetRect().empty();
    case Trigger::playbackToggled: return !view_.guidePlayButtonScreenRect().empty();
    default: return false;
    }
}

// Brings popover, slider watch and card in line with the current step. It may run as often as
// needed: the timer, the hooks and the card's own button all call it, and it does nothing once the
// guide has ended.
void SkorraInspectorArrowGuide::refresh() {
    if (!guide_.active()) return;
    const std::size_t index = guide_.currentStepIndex();
    const SkorraArrowGuide::Step& step = SkorraArrowGuide::steps()[index];
    // Comes before the card is built, because the spotlight below is read from the rows that this
    // opens and scrolls.
    if (isStylingStep(step.advancesOn)) {
        openValuesForStylingStep();
        keepRowInView();
    }
    // Has to precede the choice of message: switching to another slider clears sliderDragging_,
    // which picks between the two texts.
    watchSlider();
    QVGuideOverlay::Card card;
    card.index = index;
    card.count = SkorraArrowGuide::kStepCount;
    card.title = QString::fromStdString(SkorraLocalized("Animating an Arrow"));
    card.richText = QVGuideMessageRichText(sliderDragging_ ? step.dragMessage : step.message);
    // The target is in screen coordinates while the overlay lies in the inspector, hence the
    // conversion.
    card.spotlight = QVWidgetRectOfScreenRect(view_, guide_.targetRect());
    card.circular = step.circular;
    // The last step closes with Done. Of the others, those that wait for the user's own action get
    // no button title, so the card doesn't invite skipping them.
    if (step.advancesOn == Trigger::last) {
        card.nextTitle = QString::fromStdString(SkorraLocalized("Done"));
    } else if (!currentStepAdvancesByItself()) {
        card.nextTitle = QString::fromStdString(SkorraLocalized("Next"));
    }
    // The overlay keeps these callbacks, so they hold a guarded pointer that turns null when this
    // object is destroyed.
    QPointer<SkorraInspectorArrowGuide> self(this);
    view_.guideOverlay()->showCard(
        card,
        [self] {
            if (!self) return;
            // If this was the last step, advancing ends the guide and the refresh after it returns
            // at its first check.
            self->guide_.advance();
            self->refresh();
        },
        [self] {
            if (self) self->cancel();
        });
}

QVMiniViewerView* SkorraInspectorArrowGuide::miniViewer() const { return view_.miniViewer(); }

// Puts the guide's listeners around the inspector's own callbacks. The kept callback runs first in
// each, so the inspector has done its part before guide_ moves on and the card is laid out again.
// Wrapping must happen once per run: a second wrap would keep the wrapper itself as the original.
void SkorraInspectorArrowGuide::wrapInspectorCallbacks() {
    keptConstantsWillShow_ = std::move(view_.onConstantsWillShow);
    view_.onConstantsWillShow = [this] {
        if (keptConstantsWillShow_) keptConstantsWillShow_();
        guide_.constantsPopoverWillOpen();
        refresh();
    };
    QVTimelineLanesView* lanes = view_.basicLanesView();
    keptLaneOptedIn_ = std::move(lanes->onConstantLaneOptedIn);
    lanes->onConstantLaneOptedIn = [this](const std::string& laneKey) {
        if (keptLaneOptedIn_) keptLaneOptedIn_(laneKey);
        // The inspector reports lanes by key, but the guide's steps name them by label.
        guide_.laneOptedIn(laneLabel(laneKey));
        refresh();
    };
    keptChoiceSelected_ = std::move(lanes->onConstantChoiceSelected);
    lanes->onConstantChoiceSelected = [this](const std::string& laneKey, std::size_t index) {
        if (keptChoiceSelected_) keptChoiceSelected_(laneKey, index);
        guide_.choiceSelected(laneLabel(laneKey), static_cast<int>(index));
        refresh();
    };
}

// Puts back the originals, empty ones included, and leaves the kept members empty for the next
// run.
void SkorraInspectorArrowGuide::restoreInspectorCallbacks() {
    view_.onConstantsWillShow = std::exchange(keptConstantsWillShow_, nullptr);
    QVTimelineLanesView* lanes = view_.basicLanesView();
    lanes->onConstantLaneOptedIn = std::exchange(keptLaneOptedIn_, nullptr);
    lanes->onConstantChoiceSelected = std::exchange(keptChoiceSelected_, nullptr);
}

// Falls back to the key when the timeline has no such lane, so the guide still gets a name to
// compare.
std::string SkorraInspectorArrowGuide::laneLabel(const std::string& laneKey) const {
    const QVLane* lane = view_.timeline().laneWithKey(laneKey);
    return lane ? lane->label : laneKey;
}

// ---- Inspector -----------------------------------------------------------------------------------

QVScreenRect SkorraInspectorArrowGuide::constantsButtonRect() { return shownRect(view_.constantsButton()); }

QVScreenRect SkorraInspectorArrowGuide::basicGraphRect() {
    QVTimelineLanesView* lanes = view_.basicLanesView();
    // isVisibleTo() asks whether the lanes would show if the inspector did, so a lanes view hidden
    // inside the inspector gives no target.
    if (!lanes || !lanes->isVisibleTo(&view_)) return {};
    return QVScreenRectOfWidgetRect(*lanes, lanes->rect());
}

void SkorraInspectorArrowGuide::setActiveTab(int tab) { view_.setActiveTab(static_cast<std::int64_t>(tab)); }

void SkorraInspectorArrowGuide::setPlayheadFraction(double fraction) {
    view_.setPlayheadFraction(fraction);
    // The edit callback is called by hand so that its listener learns of the new place, as after
    // an edit.
    if (view_.onEditFractionChanged) view_.onEditFractionChanged(fraction);
}

QVScreenRect SkorraInspectorArrowGuide::playButtonRect() { return view_.guidePlayButtonScreenRect(); }

// While the guide runs it holds the play state: a press of the play button is the guide's to act on.
void SkorraInspectorArrowGuide::setGuideOwnsPlayState(bool owns) {
    view_.setGuideOwnsPlayState(owns);
    if (!owns) {
        // A guide ended before it played leaves no lit button behind.
        view_.setOnPlaybackToggleTapped({});
        view_.guideSetPlayingAccent(false);
        return;
    }
    // A preview the user left playing stops: the guide decides what plays from here on.
    view_.stopPlayback();
    // The view keeps this handler, so it goes through a guarded pointer and does nothing once this
    // object is gone.
    QPointer<SkorraInspectorArrowGuide> self(this);
    view_.setOnPlaybackToggleTapped([self] {
        if (self)
            self->playButtonPressed();
    });
}

void SkorraInspectorArrowGuide::playButtonPressed() {
    // Read before guide_ hears of the press, since that may move it to another step; the accent
    // below depends on the step in which the button was pressed.
    const Trigger trigger = SkorraArrowGuide::steps()[guide_.currentStepIndex()].advancesOn;
    // Past the playback step the guide has nothing more to do with it: the button plays as usual.
    if (trigger == Trigger::last) {
        view_.togglePlayback();
        return;
    }
    // Reported in every step but the last; guide_ decides whether the press counts.
    guide_.playbackToggleTapped();
    // The button shows the press at once; the guide starts the preview a moment later.
    if (trigger == Trigger::playbackToggled) view_.guideSetPlayingAccent(true);
}

void SkorraInspectorArrowGuide::togglePlayback() { view_.togglePlayback(); }

void SkorraInspectorArrowGuide::setPlayingAccent(bool accent) { view_.guideSetPlayingAccent(accent); }

void SkorraInspectorArrowGuide::renderBoundaryPreview() {
    if (view_.onBoundaryPreviewNeedsRender) view_.onBoundaryPreviewNeedsRender();
}

// ---- Mini viewer ---------------------------------------------------------------------------------

QVScreenRect SkorraInspectorArrowGuide::toolbarButtonRect(int tag) {
    QVMiniViewerView* mini = miniViewer();
    if (!mini) return {};
    const QVRect r = view_.miniViewerRenderer().toolbarButtonViewRectForTag(*mini, tag);
    // With a viewer 200 high, a button at y 10 and 20 high spans 10 to 30 from the bottom, so its
    // top edge lies at 200 - 30 = 170 in widget coordinates.
    if (r.isEmpty()) return {};
    // View points count y up from the bottom edge.
    return QVScreenRectOfWidgetRect(*mini, QRectF(r.x, mini->height() - (r.y + r.height), r.width, r.height));
}

// Presses the toolbar the way a click does: the point goes from screen to widget to toolbar
// coordinates, and the button goes down and up in one call so the renderer isn't left in the
// middle of a press.
void SkorraInspectorArrowGuide::pressToolbarAt(FxOSCPoint screen) {
    QVMiniViewerView* mini = miniViewer();
    if (!mini) return;
    SkorraMiniViewerRenderer& renderer = view_.miniViewerRenderer();
    const FxOSCPoint toolbarPoint = mini->toolbarPointFromWidget(QVWidgetPointOfScreenPoint(*mini, screen));
    renderer.toolbarMouseDownAtPoint(*mini, toolbarPoint);
    renderer.toolbarMouseUp(*mini);
    mini->setNeedsDisplay();
    // The toolbar stores the tool in the UI state, which also brings it back through
    // setToolbarTool; telling the guide at once keeps the step in time with the picture.
    guide_.toolSelected(static_cast<int>(renderer.toolbarTool()));
}

std::optional<FxOSCPoint> SkorraInspectorArrowGuide::screenPointForContentFraction(double x, double y) {
    QVMiniViewerView* mini = miniViewer();
    if (!mini) return std::nullopt;
    const QVRect content = mini->contentRectInViewPoints();
    if (content.isEmpty()) return std::nullopt;
    const double viewX = content.x + x * content.width;
    const double viewY = content.y + y * content.height;
    return QVScreenPointOfWidgetPoint(*mini, QPointF(viewX, mini->height() - viewY));
}

void SkorraInspectorArrowGuide::toolMoveTo(FxOSCPoint screen) {
    QVMiniViewerView* mini = miniViewer();
    if (!mini) return;
    const FxOSCPoint point = mini->viewPointFromWidget(QVWidgetPointOfScreenPoint(*mini, screen));
    view_.miniViewerRenderer().toolMovedToPoint(*mini, point, mini->contentRectInViewPoints());
    // Moving the tool without clicking asks for the handles alone to be redrawn, while a click
    // redraws the whole viewer.
    mini->setHandlesNeedDisplay();
}

// Down and up at the same point with the same content rect, so the tool sees a click and not a
// drag.
void SkorraInspectorArrowGuide::toolClickAt(FxOSCPoint screen) {
    QVMiniViewerView* mini = miniViewer();
    if (!mini) return;
    SkorraMiniViewerRenderer& renderer = view_.miniViewerRenderer();
    const FxOSCPoint point = mini->viewPointFromWidget(QVWidgetPointOfScreenPoint(*mini, screen));
    const QVRect content = mini->contentRectInViewPoints();
    renderer.toolDownAtPoint(*mini, point, content, 0);
    renderer.toolUpAtPoint(*mini, point, content);
    mini->setNeedsDisplay();
}

int SkorraInspectorArrowGuide::penPointCount() {
    QVMiniViewerView* mini = miniViewer();
    return mini ? static_cast<int>(view_.miniViewerRenderer().guidePenPointCount(*mini)) : 0;
}

std::optional<FxOSCPoint> SkorraInspectorArrowGuide::lastPenPoint() {
    QVMiniViewerView* mini = miniViewer();
    // The count is checked first, so the renderer is asked for a last point only when there is
    // one.
    if (!mini || penPointCount() == 0) return std::nullopt;
    const FxOSCPoint view = view_.miniViewerRenderer().guideLastPenPointView(*mini);
    return QVScreenPointOfWidgetPoint(*mini, QPointF(view.x, mini->height() - view.y));
}

// ---- Lanes and the Values popover ----------------------------------------------------------------

QVStaticValuesEditor* SkorraInspectorArrowGuide::valuesEditor() const {
    // The callers take null to mean that the Values popover isn't open, and then return empty
    // rects or do nothing.
    QVTimelineLanesView* lanes = view_.basicLanesView();
    return lanes ? lanes->staticValuesEditor() : nullptr;
}

std::string SkorraInspectorArrowGuide::rememberedConstantCategory() {
    QVTimelineLanesView* lanes = view_.basicLanesView();
    return lanes ? lanes->rememberedConstantCategory() : std::string();
}

void SkorraInspectorArrowGuide::selectConstantCategory(const std::string& key) {
    if (QVTimelineLanesView* lanes = view_.basicLanesView()) lanes->selectConstantCategory(key);
}

QVScreenRect SkorraInspectorArrowGuide::constantCategoryPillRect(const std::string& key) {
    QVStaticValuesEditor* editor = valuesEditor();
    return editor ? shownRect(editor->categoryPill(key)) : QVScreenRect{};
}

void SkorraInspectorArrowGuide::scrollConstantRowIntoView(const std::string& label) {
    // Remembered even while no editor is open, so keepRowInView() can finish the scroll once the
    // popover and its rows exist.
    rowToShow_ = label;
    if (QVStaticValuesEditor* editor = valuesEditor()) editor->scrollRowIntoView(label);
}

QVScreenRect SkorraInspectorArrowGuide::constantChoicePillRect(const std::string& label, int index) {
    QVStaticValuesEditor* editor = valuesEditor();
    // A negative index is refused before the cast, which would turn -1 into a huge unsigned
    // number.
    if (!editor || index < 0) return {};
    return shownRect(editor->choicePill(label, static_cast<std::size_t>(index)));
}

QVScreenRect SkorraInspectorArrowGuide::addToAnimatedButtonRect(const std::string& label) {
    QVStaticValuesEditor* editor = valuesEditor();
    return editor ? shownRect(editor->animateButton(label)) : QVScreenRect{};
}

void SkorraInspectorArrowGuide::closeContentPopover() {
    if (QVTimelineLanesView* lanes = view_.basicLanesView()) {
        // Both kinds of popover are closed, since the lanes view can show a keypose's values or
        // the constants.
        lanes->closeKeyposePopover();
        lanes->closeStaticValuesPopover();
    }
}

void SkorraInspectorArrowGuide::constantCategoryShown(const Notification& notification) {
    // The keypose popover's navigation posts the same notification.
    if (!guide_.active() || notificationValueOr<std::string>(notification, "kind", {}) != "constants") return;
    // The category is read back from the lanes view, not from the notification, which is used just
    // to tell the kind of popover.
    guide_.categorySelected(rememberedConstantCategory());
    refresh();
}

// Rows built a moment ago (a category picked, the popover opened) have their place only once they
// show: the row the step scrolled to is brought back into view until it shows whole.
void SkorraInspectorArrowGuide::keepRowInView() {
    QVStaticValuesEditor* editor = valuesEditor();
    QWidget* row = editor && !rowToShow_.empty() ? editor->rowForLabel(rowToShow_) : nullptr;
    // A row that isn't visible yet is left alone; the next refresh tries again. Comparing with the
    // full rect also catches a row that is cut off at an edge.
    if (row && row->isVisible() && row->visibleRegion() != QRegion(row->rect())) editor->scrollRowIntoView(rowToShow_);
}

// Opens the Values popover at most once per step. If the user closes it, the next refresh finds
// the same step recorded and leaves it closed. It also waits until the Values button is on screen.
void SkorraInspectorArrowGuide::openValuesForStylingStep() {
    const std::size_t step = guide_.currentStepIndex();
    if (valuesOpenedAtStep_ == step || valuesEditor() || constantsButtonRect().empty()) return;
    // Recorded before the delayed call runs, so a refresh in between doesn't queue a second
    // opening.
    valuesOpenedAtStep_ = step;
    // Not inside the press or the edit that led to this step: the popover takes the pointer.
    QTimer::singleShot(0, this, [this, step] {
        // Checked again because the step may have changed, the guide ended or the popover opened
        // before this runs. With this object as the timer's context, the call is dropped if it is
        // destroyed first.
        if (guide_.active() && guide_.currentStepIndex() == step && !valuesEditor()) {
            view_.showConstantsPopover();
            refresh();
        }
    });
}

// The graph's diamonds count from the clip's start: diamond 1 is the animated lane's first keypose.
QVScreenRect SkorraInspectorArrowGuide::diamondRect(int index) {
    QVTimelineLanesView* lanes = view_.basicLanesView();
    // Diamonds count from 1 and keyposes from 0, so an index below 1 must be refused before 1 is
    // subtracted from it.
    if (!lanes || index < 1 || !lanes->isVisibleTo(&view_)) return {};
    const auto lane = drawOnEndLane(*lanes);
    if (!lane) return {};
    const QPoint centre = lanes->keyposePoint(*lane, static_cast<std::size_t>(index - 1));
    // A negative x is taken to mean that the lane has no such keypose to point at.
    if (centre.x() < 0) return {};
    const double half = kDiamondTargetSide / 2;
    // A diamond centred at (100, 40) gives a square from (92, 32), 16 on each side.
    return QVScreenRectOfWidgetRect(*lanes, QRectF(centre.x() - half, centre.y() - half, kDiamondTargetSide, kDiamondTargetSide));
}

QVScreenRect SkorraInspectorArrowGuide::phaseToggleRect(int phase) {
    QVTimelineLanesView* lanes = view_.basicLanesView();
    return lanes ? lanes->guidePhaseToggleScreenRect(phase) : QVScreenRect{};
}

// A hidden slider counts as none, so the methods built on this return an empty rect, 0 or do
// nothing.
QVLaneValueSlider* SkorraInspectorArrowGuide::valueSlider(const std::string& label) const {
    QVTimelineLanesView* lanes = view_.basicLanesView();
    QVLaneValueSlider* slider = lanes ? lanes->valueSliderForLabel(label) : nullptr;
    return slider && slider->isVisible() ? slider : nullptr;
}

QVScreenRect SkorraInspectorArrowGuide::constantSliderTrackRect(const std::string& label) {
    QVLaneValueSlider* slider = valueSlider(label);
    return slider ? QVScreenRectOfWidgetRect(*slider, slider->trackRect()) : QVScreenRect{};
}

QVScreenRect SkorraInspectorArrowGuide::constantSliderKnobRect(const std::string& label) {
    QVLaneValueSlider* slider = valueSlider(label);
    return slider ? QVScreenRectOfWidgetRect(*slider, slider->knobRect()) : QVScreenRect{};
}

// Just the x matters here, so the y passed in is a filler. Without a slider the result is 0.
double SkorraInspectorArrowGuide::constantSliderScreenXForValue(double value, const std::string& label) {
    QVLaneValueSlider* slider = valueSlider(label);
    return slider ? QVScreenPointOfWidgetPoint(*slider, QPointF(slider->xForValue(value), 0)).x : 0;
}

// The reverse of constantSliderScreenXForValue(): screen x to slider x to lane value, again 0
// without a slider.
double SkorraInspectorArrowGuide::constantSliderValueForScreenX(double x, const std::string& label) {
    QVLaneValueSlider* slider = valueSlider(label);
    return slider ? slider->valueForX(QVWidgetPointOfScreenPoint(*slider, {x, 0}).x()) : 0;
}

// The guide drags the slider as the user would, so the inspector keeps the dragged value until the
// release, as it does for any slider drag.
void SkorraInspectorArrowGuide::beginConstantDrag() {
    // A drag still under way is released first, so its slider isn't left held down when the
    // pointer to it is replaced.
    if (draggedSlider_) endConstantDrag();
    draggedSlider_ = valueSlider(kDrawOnEnd);
    if (draggedSlider_) draggedSlider_->setSliderDown(true);
}

void SkorraInspectorArrowGuide::applyConstantValues(const std::vector<double>& values, const std::string& label) {
    QVLaneValueSlider* slider = valueSlider(label);
    // The slider carries one number, so a list of any other length is ignored.
    if (slider && values.size() == 1) slider->setLaneValue(values.front());
}

void SkorraInspectorArrowGuide::endConstantDrag() {
    // The member is cleared before the release, so whatever the release sets off already finds no
    // drag in progress.
    if (QVLaneValueSlider* slider = std::exchange(draggedSlider_, nullptr)) slider->setSliderDown(false);
}

// Keeps the event filter on the slider that the current step needs, and on none in other steps.
// The slider is looked up anew at each refresh, because it can appear, hide or be replaced while
// the step lasts.
void SkorraInspectorArrowGuide::watchSlider() {
    const bool sliderStep =
        guide_.active() && SkorraArrowGuide::steps()[guide_.currentStepIndex()].advancesOn == Trigger::sliderReleasedOnTarget;
    QVLaneValueSlider* slider = sliderStep ? valueSlider(kDrawOnEnd) : nullptr;
    // Has to return before the lines below: refresh() also runs during a drag, and clearing
    // sliderDragging_ then would break the drag off.
    if (slider == watchedSlider_) return;
    if (watchedSlider_) watchedSlider_->removeEventFilter(this);
    watchedSlider_ = slider;
    sliderDragging_ = false;
    if (slider) slider->installEventFilter(this);
}

// Takes over the mouse on the watched slider: button and move events are swallowed, and guide_
// gets the drag in screen coordinates instead. The caller must have checked that watchedSlider_ is
// set.
bool SkorraInspectorArrowGuide::sliderEvent(QEvent* event) {
    const auto type = event->type();
    if (!isMouseButtonOrMove(type)) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const FxOSCPoint screen = QVScreenPointOfWidgetPoint(*watchedSlider_, mouse->position());
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The drag starts on the knob; a press elsewhere does not make the value jump.
        if (mouse->button() == Qt::LeftButton && watchedSlider_->knobRect().contains(mouse->position().toPoint())) {
            // Set before the refresh, which then shows the step's drag message.
            sliderDragging_ = true;
            guide_.sliderDragBegan();
            refresh();
        }
        return true;
    case QEvent::MouseMove:
        // A move without a drag is swallowed as well, but guide_ doesn't hear of it.
        if (sliderDragging_) guide_.sliderDraggedTo(screen);
        return true;
    default:
        // The release of another button leaves a running drag alone. For the left button the
        // exchange ends the drag and tells whether there was one, so a press beside the knob
        // reports no end.
        if (mouse->button() != Qt::LeftButton || !std::exchange(sliderDragging_, false)) return true;
        guide_.sliderDragEnded(screen);
        refresh();
        return true;
    }
}

// Turns the opening of a keypose popover into guide events, when it belongs to the first keypose
// of the animated lane. Any other keypose just refreshes the card.
void SkorraInspectorArrowGuide::keyposePopoverOpened() {
    if (!guide_.active()) return;
    QVTimelineLanesView* lanes = view_.basicLanesView();
    const QVKeyposeEditor* editor = lanes ? lanes->keyposeEditor() : nullptr;
    const auto lane = lanes ? drawOnEndLane(*lanes) : std::nullopt;
    // The first keypose's values opened: the tap on its diamond and the popover it opens.
    if (editor && lane && editor->keypose().lane == *lane && editor->keypose().keypose == 0) {
        // Keypose 0 is diamond 1 for the guide. The tap is reported before the popover, in the
        // order in which the user caused them.
        guide_.diamondTapped(1);
        guide_.constantsPopoverWillOpen();
    }
    refresh();
}

// ---- Presses in the mini viewer ------------------------------------------------------------------

bool SkorraInspectorArrowGuide::eventFilter(QObject* watched, QEvent* event) {
    if (watchedSlider_ && watched == watchedSlider_) return guide_.active() && sliderEvent(event);
    QVMiniViewerView* mini = miniViewer();
    if (watched != mini || !guide_.active()) return false;
    const std::size_t step = guide_.currentStepIndex();
    const Trigger trigger = SkorraArrowGuide::steps()[step].advancesOn;
    // The two pen steps differ in strictness: while drawing, presses outside the target are
    // swallowed; while the pen is being chosen, they reach the viewer.
    const bool drawing = trigger == Trigger::penClicks;
    if (!drawing && trigger != Trigger::penSelected) return false;
    const auto type = event->type();
    if (!isMouseButtonOrMove(type)) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const FxOSCPoint screen = QVScreenPointOfWidgetPoint(*mini, mouse->position());
    const bool inSpotlight = contains(guide_.targetRect(), screen);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Other buttons are blocked while drawing, so they can't disturb the line, and pass
        // through while the pen is being chosen.
        if (mouse->button() != Qt::LeftButton) return drawing;
        if (inSpotlight) {
            // Marks the gesture as the guide's, so the moves that follow are kept from the viewer,
            // which didn't see the press.
            swallowingGesture_ = true;
            guide_.spotlightMouseDown(screen);
            refresh();
            return true;
        }
        // While the line is drawn, only the glowing points take clicks.
        swallowingGesture_ = drawing;
        return drawing;
    case QEvent::MouseMove:
        if (swallowingGesture_) return true;
        // Hovering over the target while drawing goes to guide_, which can show the pen's preview
        // through toolMoveTo().
        if (drawing && inSpotlight) {
            guide_.spotlightMouseMoved(screen);
            return true;
        }
        return false;
    default:
        // The release shares the fate of its press: swallowed if the press was, passed on if not.
        // The flag is cleared either way for the next gesture.
        return std::exchange(swallowingGesture_, false);
    }
}

}  // namespace vantrel
