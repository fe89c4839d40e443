/*
 * Shows, feeds and hides a floating grading panel that follows the values popover. Popover
 * notifications and the owner's forwarded changes lead to showIfPopoverOpen, which resolves the
 * shader's rings, places the panel beside the popover, refreshes the pucks and starts sampling.
 * Frames of the mini viewer then pass through frameReady, which limits their rate, to sampleOnce,
 * and the asynchronous reading comes back through applyScopeReading to the circles. The hiding
 * paths end the puck drag first, then stop sampling, then hide the panel. Timers and deferred
 * calls hang on context_, so they die with it.
 */
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <QGuiApplication>
#include <QObject>
#include <QWindow>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "VantrelKit/UI/QVFloatingPanel.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

namespace {

constexpr int kShowAttempts = 99;
constexpr auto kShowRetry = std::chrono::milliseconds(100);
// In seconds: frames start at most about 20 readings a second.
constexpr double kSampleInterval = 0.05;
constexpr std::uint64_t kScopeBins = 96;
constexpr double kScopeMinStop = -7;
constexpr double kScopeMaxStop = 5;

// Read from the steady clock, so a change of the system time cannot stretch or shrink the sampling
// interval. Only differences between two results mean anything.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An opening popover of one of these kinds is skipped entirely, so the popover recorded before it
// stays recorded.
bool isIgnoredPopoverKind(const std::string& kind) {
    return kind == "manage" || kind == "filter" || kind == "osc" || kind == "appliesTo";
}

// The visible part of the viewer's picture as a rectangle of the frame (y from the first row).
LumethUVRect visibleRegion(const QVMiniViewerView& viewer) {
    // Intersects the picture with the view and divides by the picture's size. With a picture at x
    // -100, width 400, in a view from 0 to 200, the overlap starts at 100/400 = 0.25 and is
    // 200/400 = 0.5 wide.
    const QVRect content = viewer.contentRectInViewPoints();
    const QVRect bounds = viewer.bounds();
    const auto finite = [](const QVRect& r) {
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    };
    // The divisions below need finite rectangles and a picture with a size; anything else gives
    // the default rectangle.
    if (!finite(content) || !finite(bounds) || content.isEmpty() || bounds.isEmpty()) return {};
    const double x0 = std::max(content.x, bounds.x), y0 = std::max(content.y, bounds.y);
    const double x1 = std::min(content.x + content.width, bounds.x + bounds.width);
    const double y1 = std::min(content.y + content.height, bounds.y + bounds.height);
    // A picture panned wholly out of the view has no overlap. The negated comparisons also reject
    // NaN.
    if (!(x1 > x0) || !(y1 > y0)) return {};
    // View points count y up from the bottom; the sampler counts rows from the top.
    const double bottom = (y0 - content.y) / content.height, top = (y1 - content.y) / content.height;
    // With a picture 200 high at y 0 in a view 100 high, bottom is 0 and top is 0.5, so the region
    // starts at row fraction 1 - 0.5 = 0.5: the lower half of the picture.
    return LumethClampedScopeRegion(
        {(x0 - content.x) / content.width, 1 - top, (x1 - x0) / content.width, top - bottom});
}

}  // namespace

LumethColorPanelController::LumethColorPanelController(QVTimelineLanesView* lanesView, FxAPIManager* apiManager)
    : lanesView_(lanesView), apiManager_(apiManager), context_(std::make_unique<QObject>()) {
    // An empty selection is stored as "0" here and in setSelectedRackEntryID, so the two compare
    // equal there.
    if (const auto state = QVInstanceStateForAPI(apiManager_)) {
        const std::string selected = state->selectedRackEntryID();
        selectedRackEntryID_ = selected.empty() ? "0" : selected;
    }
    auto& center = NotificationCenter::defaultCenter();
    const auto observe = [&](const char* name, const void* object, void (LumethColorPanelController::*handler)(const Notification&)) {
        // The handler is captured by value because the lambda outlives this call. It also holds a
        // bare this, so observations_ must be cleared before the controller goes.
        observations_.emplace_back(center, center.addObserver(name, object, [this, handler](const Notification& n) {
                                       (this->*handler)(n);
                                   }));
    };
    observe(kQVStaticValuesPopoverDidOpenNotification, lanesView_, &LumethColorPanelController::popoverDidOpen);
    observe(kQVStaticValuesPopoverDidCloseNotification, lanesView_, &LumethColorPanelController::popoverDidClose);
    observe(kLumethViewerPickDidRequestNotification, nullptr, &LumethColorPanelController::mainViewerPickRequested);
    observe(kLumethOSCPositionNotification, nullptr, &LumethColorPanelController::oscViewerAvailabilityChanged);
    // The application losing focus ends a drag: its mouse-up may never arrive.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, context_.get(),
                     [this](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) endPuckDrag("the app resigned active");
                     });
    // So does the panel's window losing the keyboard; other windows changing focus do not.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, context_.get(),
                     [this, previous = QPointer<QWindow>()](QWindow* now) mutable {
                         // Looked up on each focus change because the panel is built late. Until
                         // it has a native window this is null, and the test on previous below
                         // keeps null from matching null.
                         const QWindow* panelWindow = panel_ ? panel_->window()->windowHandle() : nullptr;
                         if (previous && previous.data() == panelWindow && now != panelWindow)
                             endPuckDrag("the panel's window resigned key");
                         // Remembered on every change, since the signal reports only the window
                         // that gains focus. The QPointer turns null if that window is destroyed
                         // in between.
                         previous = now;
                     });
}

// The drag and the pick end while all members still exist. The viewer can outlive the controller
// and its frame callback holds a bare this, so it is detached here. Resetting context_ removes the
// timers and the application connections, and makes scope readings still under way drop their
// result.
LumethColorPanelController::~LumethColorPanelController() {
    endPuckDrag("dealloc");
    disarmPicking();
    observations_.clear();
    if (measuredMini_) measuredMini_->setOnProcessedFrameReady(nullptr);
    context_.reset();
}

// The controller stays alive afterwards, and so does context_, so a show retry already scheduled
// can still fire; invalidated_ makes showIfPopoverOpen and timelineDidChange return at once.
void LumethColorPanelController::invalidate() {
    endPuckDrag("invalidate");
    observations_.clear();
    stopSampling();
    if (panel_) panel_->hidePanel();
    invalidated_ = true;
}

// --- values ------------------------------------------------------------------------------------

const QVTimeline* LumethColorPanelController::currentTimeline() const {
    return lanesView_ != nullptr ? &lanesView_->currentTimeline() : nullptr;
}

std::string LumethColorPanelController::entrySource(const QVTimeline* timeline) const {
    return LumethShaderSourceFromTimeline(timeline, selectedRackEntryID_);
}

std::optional<QVTimeline> LumethColorPanelController::registry(const QVTimeline* timeline) const {
    return LumethEntryScopedRegistry(timeline, selectedRackEntryID_);
}

// Reads with the ring kinds held in ringKinds_, so resolveRings should have run for the same
// source first.
LumethGradingDeclarations LumethColorPanelController::declarations(const std::string& source,
                                                                   const std::optional<QVTimeline>& scoped) const {
    return LumethGradingDeclarations(source, ringKinds_, scoped ? &*scoped : nullptr);
}

// Without a lanes view, the fraction recorded when the popover opened is used. The result always
// lies in 0 to 1.
double LumethColorPanelController::editFraction() const {
    const double fraction = lanesView_ != nullptr ? lanesView_->staticPopoverEditFraction() : openFraction_;
    return std::clamp(fraction, 0.0, 1.0);
}

// Every lane is drivable (the kit evaluates no visibility conditions for the panel); the selected
// entry's own keys stand beside the timeline's, so rack entries drive their lanes too.
std::set<std::string> LumethColorPanelController::drivableKeys(const QVTimeline& timeline) const {
    std::set<std::string> keys;
    const double fraction = editFraction();
    for (const QVLane& lane : timeline.lanes) {
        // A lane without a key, or with no value at the edit fraction, is left out.
        if (lane.key.empty() || QVTimelineLaneValueAtFraction(lane, fraction).empty()) continue;
        keys.insert(lane.key);
        if (const auto bare = LumethBareKeyForLane(lane, selectedRackEntryID_)) keys.insert(*bare);
    }
    return keys;
}

// Takes the first source that has values: the live drag, then the mini viewer's renderer, then the
// timeline. During a drag the timeline may lag behind the puck, so the dragged values must win.
std::vector<double> LumethColorPanelController::valuesForLane(const QVLane& lane, double fraction) const {
    if (liveDragValues_) {
        if (const auto found = liveDragValues_->find(lane.key); found != liveDragValues_->end() && !found->second.empty())
            return found->second;
    }
    // The renderer's values count only for the same moment: at edit fraction 0.50005 they serve a
    // request for 0.5, at 0.501 they do not.
    if (const QVMiniViewerRenderer* shown = renderer(); shown && std::abs(shown->editFraction() - fraction) < 0.0001) {
        auto values = shown->rootValuesForLabel(lane.key);
        if (!values.empty()) return values;
    }
    return QVTimelineLaneValueAtFraction(lane, fraction);
}

QVMiniViewerRenderer* LumethColorPanelController::renderer() const {
    return lanesView_ != nullptr ? lanesView_->miniViewerDelegate() : nullptr;
}

void LumethColorPanelController::setMiniViewer(QVMiniViewerView* viewer) { miniViewer_ = viewer; }

// The viewer set by the owner wins; if none was set or it has been destroyed, the popover's
// content is searched. Null when neither gives one.
QVMiniViewerView* LumethColorPanelController::miniViewer() const {
    if (miniViewer_) return miniViewer_.data();
    return popoverContentView_ ? LumethFindMiniViewer(popoverContentView_.data()) : nullptr;
}

void LumethColorPanelController::logWarning(const char* file, const char* function, int line,
                                            const std::string& message) const {
    QVLog::shared().logFlagValue(2, file, function, line, message);
}

// --- surface and rings -------------------------------------------------------------------------

bool LumethColorPanelController::resolveSurfaceEnabled() const {
    const QVTimeline* timeline = currentTimeline();
    // With no timeline there is no source to judge, so the present state stands.
    if (timeline == nullptr) return surfaceEnabled_;
    return LumethColorSurfaceAvailable(utf16FromUTF8(entrySource(timeline)));
}

// Does nothing while the source text is unchanged. An empty lastSpecSource_ equals no string, so
// the first call, and the first after a change of entry, goes through.
void LumethColorPanelController::resolveRings(const std::string& source) {
    if (lastSpecSource_ == source) return;
    lastSpecSource_ = source;
    ringKinds_ = LumethPanelRingKinds(ringKinds_, utf16FromUTF8(source));
    pushSurfaceSpec();
}

// Holds to 1 or 2 whatever was declared: no kinds still count as one ring, for which ringAtIndex
// gives none, and three count as two.
std::size_t LumethColorPanelController::ringCount() const { return std::clamp<std::size_t>(ringKinds_.size(), 1, 2); }

LumethRingKind LumethColorPanelController::ringAtIndex(std::size_t ring) const {
    return ring < ringKinds_.size() ? ringKinds_[ring] : LumethRingKind::none;
}

// --- what the owner forwards -------------------------------------------------------------------

void LumethColorPanelController::setSurfaceEnabled(bool enabled) {
    if (enabled == surfaceEnabled_) {
        // Enabling again while the panel is hidden is a fresh try to show it, but the owner is not
        // told, since nothing changed.
        if (enabled && !panelVisible()) showIfPopoverOpen();
        return;
    }
    surfaceEnabled_ = enabled;
    if (onSurfaceAvailabilityChanged) onSurfaceAvailabilityChanged(enabled);
    if (enabled) {
        showIfPopoverOpen();
    } else {
        hideAll("panel hidden");
    }
}

void LumethColorPanelController::setUserVisible(bool visible) {
    if (visible == userVisible_) return;
    userVisible_ = visible;
    if (visible) {
        showIfPopoverOpen();
    } else {
        hideAll("panel toggled off");
    }
}

// stopSampling also disarms a pick and deletes the refresh timer. The panel object is kept for the
// next show.
void LumethColorPanelController::hideAll(const char* reason) {
    endPuckDrag(reason);
    stopSampling();
    if (panel_) panel_->hidePanel();
}

void LumethColorPanelController::setSelectedRackEntryID(std::string entryID) {
    if (entryID.empty()) entryID = "0";
    if (entryID == selectedRackEntryID_) return;
    // The drag and its preview values belong to the old entry, so both are finished before the ID
    // changes.
    endPuckDrag("the selected shader changed");
    clearLivePreviewValues();
    selectedRackEntryID_ = std::move(entryID);
    lastSpecSource_.reset();  // the next read takes the new entry's rings
    setSurfaceEnabled(resolveSurfaceEnabled());
    // setSurfaceEnabled does not read the rings again when the surface stays enabled and the panel
    // is already visible, so that case is handled here.
    if (surfaceEnabled_ && panelVisible()) {
        resolveRings(entrySource(currentTimeline()));
        refreshPuck();
    }
    pushPreviewOverrides();
}

void LumethColorPanelController::setShowSelectionActive(bool active) {
    if (active == showSelectionActive_) return;
    showSelectionActive_ = active;
    pushPreviewOverrides();
}

void LumethColorPanelController::timelineDidChange() {
    if (invalidated_) return;
    // Availability comes first, because a new timeline can carry a shader source with no usable
    // surface, which hides the panel and makes the refresh needless.
    setSurfaceEnabled(resolveSurfaceEnabled());
    if (panelVisible()) refreshPuck();
}

void LumethColorPanelController::presentationContextDidChange() {
    if (panelVisible()) refreshPuck();
}

void LumethColorPanelController::selectSlotInstance(const std::string& instanceID) {
    const QVTimeline* timeline = currentTimeline();
    if (instanceID.empty() || timeline == nullptr) return;
    selectSlotPuck(instanceID, *timeline, entrySource(timeline));
    refreshPuck();
}

void LumethColorPanelController::oscViewerAvailabilityChanged(const Notification&) { presentationContextDidChange(); }

bool LumethColorPanelController::panelVisible() const { return panel_ && panel_->isVisible(); }

// --- the popover -------------------------------------------------------------------------------

void LumethColorPanelController::popoverDidOpen(const Notification& notification) {
    if (isIgnoredPopoverKind(notificationValueOr<std::string>(notification, "kind", ""))) return;
    QWidget* window = notificationValueOr<QWidget*>(notification, "window", nullptr);
    QWidget* content = notificationValueOr<QWidget*>(notification, "contentView", nullptr);
    // Either widget is enough: the window can be derived from the content below.
    if (window == nullptr && content == nullptr) return;
    popoverContentView_ = content;
    popoverWindow_ = window != nullptr ? window->window() : content->window();
    openCard_ = {};
    // A rectangle sent with the notification is preferred to the window's frame. Its coordinates
    // are rounded, not cut, so 10.6 becomes 11.
    if (const auto* rect = notificationValue<QVRect>(notification, "contentRect")) {
        openCard_ = QRect(int(std::lround(rect->x)), int(std::lround(rect->y)), int(std::lround(rect->width)),
                          int(std::lround(rect->height)));
    } else if (window != nullptr) {
        openCard_ = window->frameGeometry();
    }
    openFraction_ = notificationValueOr<double>(notification, "fraction", 0.0);
    // Set directly and not through setSurfaceEnabled, so the owner hears the state on every
    // accepted opening, even when it has not changed.
    surfaceEnabled_ = resolveSurfaceEnabled();
    if (onSurfaceAvailabilityChanged) onSurfaceAvailabilityChanged(surfaceEnabled_);
    showIfPopoverOpen();
}

void LumethColorPanelController::popoverDidClose(const Notification& notification) {
    QWidget* content = notificationValueOr<QWidget*>(notification, "contentView", nullptr);
    // The closing of another popover must not take this panel down. A notification without a
    // content view is taken as meant for the recorded one.
    if (content != nullptr && popoverContentView_ && content != popoverContentView_.data()) return;
    endPuckDrag("the popover closed");
    stopSampling();
    pickDeclaration_ = 0;
    setDeclarationSentence(std::nullopt);
    popoverWindow_ = nullptr;
    popoverContentView_ = nullptr;
    openCard_ = {};
    if (panel_) panel_->hidePanel();
}

// Run again from a timer until the popover's window is visible, so the conditions are tested
// afresh on each attempt.
void LumethColorPanelController::showIfPopoverOpen(int attempt) {
    if (!surfaceEnabled_ || !userVisible_ || invalidated_) return;
    QWidget* window = popoverWindow_ ? popoverWindow_.data()
                                     : popoverContentView_ ? popoverContentView_->window() : nullptr;
    if (window != nullptr && window->isVisible()) {
        QRect card = openCard_;
        if (popoverContentView_ && popoverContentView_->window() != nullptr) {
            // The content's present place on screen is preferred to the recorded card, which may
            // be out of date by the time a retry succeeds.
            const QRect shown(popoverContentView_->mapToGlobal(QPoint(0, 0)), popoverContentView_->size());
            if (!shown.isEmpty()) card = shown;
        }
        if (card.isEmpty()) return;
        // Resolved before the panel appears, so that ringKinds_ matches the shader when the pucks
        // are placed.
        resolveRings(entrySource(currentTimeline()));
        ensurePanel().showBesideCard(card, window);
        refreshPuck();
        startSampling();
        return;
    }
    if (attempt < kShowAttempts && popoverContentView_) {
        // Ties the retry to this popover: if it closes or another takes its place during the wait,
        // the retry does nothing.
        QPointer<QWidget> scheduledFor = popoverContentView_;
        QTimer::singleShot(kShowRetry, context_.get(), [this, scheduledFor, attempt] {
            if (popoverContentView_ && popoverContentView_ == scheduledFor) showIfPopoverOpen(attempt + 1);
        });
        return;
    }
    // Reached when the attempts run out. Without a content view there is no retry and no warning.
    if (popoverContentView_)
        logWarning(__FILE__, __func__, __LINE__, "[Color] popover never became visible, no panel");
}

// --- sampling ----------------------------------------------------------------------------------

void LumethColorPanelController::startSampling() {
    if (!sampler_) sampler_ = std::make_unique<LumethScopeSampler>();
    QVMiniViewerView* viewer = miniViewer();
    if (viewer == nullptr) return;
    // Repeated shows with the same viewer keep its callback. For a new viewer, stopSampling first
    // detaches the old one and deletes the timer, which is made again below.
    if (viewer != measuredMini_.data()) {
        stopSampling();
        measuredMini_ = viewer;
        viewer->setOnProcessedFrameReady([this] { frameReady(); });
        QPointer<QVMiniViewerView> measured = viewer;
        // Takes a first measurement once control returns to the event loop, without waiting for a
        // new frame; dropped if the viewer was replaced or destroyed meanwhile.
        QTimer::singleShot(0, context_.get(), [this, measured] {
            if (measured && measured == measuredMini_) sampleOnce();
        });
    }
    // Refreshes the pucks once a second even when no frames arrive.
    if (refreshTimer_ == nullptr) {
        refreshTimer_ = new QTimer(context_.get());
        refreshTimer_->setInterval(1000);
        QObject::connect(refreshTimer_, &QTimer::timeout, context_.get(), [this] { presentationContextDidChange(); });
        refreshTimer_->start();
    }
}

void LumethColorPanelController::stopSampling() {
    disarmPicking();
    delete refreshTimer_;
    refreshTimer_ = nullptr;
    if (measuredMini_) measuredMini_->setOnProcessedFrameReady(nullptr);
    measuredMini_ = nullptr;
    // A delayed sample already scheduled is not cancelled by this; it still calls sampleOnce,
    // which checks again that the panel is visible.
    samplePending_ = false;
}

// Samples at once when the interval has passed, else once at its end: 0.02 s after the last
// sample, the delay is 30 ms. Frames arriving during the delay are dropped without loss, since the
// delayed sample reads the viewer's texture as it is then. A negative lastSampleTime_ means
// nothing was sampled yet.
void LumethColorPanelController::frameReady() {
    if (samplePending_) return;
    const double since = secondsNow() - lastSampleTime_;
    if (lastSampleTime_ < 0 || since >= kSampleInterval) {
        sampleOnce();
        return;
    }
    samplePending_ = true;
    const auto delay = std::chrono::milliseconds(std::lround((kSampleInterval - since) * 1000));
    QTimer::singleShot(delay, context_.get(), [this] {
        samplePending_ = false;
        sampleOnce();
    });
}

void LumethColorPanelController::sampleOnce() {
    if (!sampler_) sampler_ = std::make_unique<LumethScopeSampler>();
    sampler_->pickDeclaration = pickDeclaration_;
    // Noted before the asynchronous read, so the interval runs from start to start, however long a
    // reading takes.
    lastSampleTime_ = secondsNow();
    // Sampling turns itself off here if the panel was hidden by a path that did not stop it.
    if (!panelVisible()) {
        stopSampling();
        return;
    }
    // Done before the texture is checked, so the pucks follow the lanes even when the viewer has
    // no processed picture.
    refreshPuck();
    QVMiniViewerView* viewer = measuredMini_ ? measuredMini_.data() : miniViewer();
    if (viewer == nullptr || !viewer->processedTexture() || !viewer->gpuDevice()) return;
    sampler_->visibleUVRect = visibleRegion(*viewer);
    // Becomes null when the destructor resets context_, so a reading that arrives later does not
    // touch the controller.
    QPointer<QObject> alive = context_.get();
    sampler_->readTextureAsync(viewer->processedTexture(), viewer->gpuDevice(), kScopeBins, kScopeMinStop,
                               kScopeMaxStop, [this, alive](std::optional<LumethScopeReading> reading) {
                                   if (alive) applyScopeReading(reading);
                               });
}

void LumethColorPanelController::applyScopeReading(const std::optional<LumethScopeReading>& reading) {
    // Without a usable reading the circles keep what they last showed.
    if (!reading || reading->sampleCount == 0 || !panelVisible()) return;
    // The cast goes to the hue circle, or to the first circle when there is none; either may be
    // missing.
    LumethSurfaceCircleView* castCircle = hueCircle() != nullptr ? hueCircle() : circle(0);
    if (castCircle != nullptr) {
        castCircle->setChromaCast(reading->chromaCast);
        castCircle->setCastAvailable(reading->castAvailable);
    }
    if (pickDeclaration_ != 0 && reading->castAvailable) {
        setDeclarationSentence(
            LumethDeclarationSentence(pickDeclaration_, reading->chromaCast[0], reading->chromaCast[1]));
    } else {
        setDeclarationSentence(std::nullopt);
    }
    // ringCount is at least 1 even before any circle exists, so the number of circles built bounds
    // the loop too.
    for (std::size_t ring = 0; ring < std::min(ringCount(), circles_.size()); ++ring) {
        circles_[ring]->applyChromaCloud(reading->chromaBins, reading->chromaBinsVisible, reading->chromaAngleBins,
                                         reading->chromaRadiusBins);
        circles_[ring]->applyToneCloud(reading->toneBins, reading->toneBinsVisible);
    }
}

}  // namespace vantrel
