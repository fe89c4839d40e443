/*
 * Holds one timeline on screen in several places and keeps them level: the lanes, the graph and,
 * once a renderer is set, the mini viewer. The lanes view's copy is the one read back as the
 * current timeline; an edit there is pushed to the renderer, an edit in the renderer is pushed to
 * the lanes, and both are then reported to the host. Playback is a timer that turns clock time
 * into playhead moves. A tour swaps in a seeded timeline, is checked again after edits, scrubs and
 * tab changes, and puts the user's timeline back at its end.
 */
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/UI/QVGuideOverlay.hpp"
#include "VantrelKit/UI/QVInspectorHeader.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVTimelineCurveView.hpp"
#include "VantrelKit/UI/QVTimelineGraphView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

// Wires the callbacks before the first timeline and tab are set. The host's own callbacks are
// still empty at that point and no tour runs, so this first setup reports nothing outward.
QVTimelineInspectorView::QVTimelineInspectorView(QVTimeline timeline, int activeTab, QWidget* parent) : QWidget(parent) {
    setObjectName("QVTimelineInspectorView");
    setMinimumWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    header_ = new QVInspectorHeader(this);
    layout->addWidget(header_);

    tabs_ = new QTabBar(this);
    tabs_->addTab(tr("Basic"));
    tabs_->addTab(tr("Advanced"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    layout->addWidget(tabs_);

    constantsButton_ = new QToolButton(this);
    constantsButton_->setObjectName("QVConstantsButton");
    constantsButton_->setIcon(Symbols::icon("slider.horizontal.3", palette().color(QPalette::WindowText), 14));
    constantsButton_->setText(tr("Values"));
    constantsButton_->setToolTip(tr("Values that are not animated"));
    constantsButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    constantsButton_->setAutoRaise(true);
    constantsButton_->hide();
    QObject::connect(constantsButton_, &QToolButton::clicked, this, [this] { showConstantsPopover(); });
    layout->addWidget(constantsButton_, 0, Qt::AlignLeft);

    pages_ = new QStackedWidget(this);
    lanes_ = new QVTimelineLanesView(pages_);
    graph_ = new QVTimelineGraphView(*lanes_, pages_);
    curve_ = graph_->curveView();
    pages_->addWidget(lanes_);
    pages_->addWidget(graph_);
    layout->addWidget(pages_, 1);
    header_->setSidebarVisible(lanes_->sidebarVisible());
    header_->onSidebarToggled = [this](bool visible) { lanes_->setSidebarVisible(visible); };

    auto& model = lanes_->model();
    model.onTimelineMutated = [this](const QVTimeline& edited) { timelineEdited(edited); };
    model.onDragBegin = [this] {
        if (onDragBegin) onDragBegin();
    };
    model.onDragEnd = [this] {
        if (onDragEnd) onDragEnd();
    };
    // The lanes view redraws on a selection change; the graph follows the selected lane.
    auto lanesSelection = std::move(model.onSelectionChanged);
    // The lanes view's own handler was moved out of the model and is called from here; replacing
    // it outright would leave the lanes without their redraw.
    model.onSelectionChanged = [this, lanesSelection](auto selection) {
        if (lanesSelection) lanesSelection(selection);
        curve_->update();
    };
    lanes_->onScrub = [this](double fraction) {
        // A scrub while the preview plays moves where it plays from (or stops it once the clip's
        // length is no longer known).
        if (isPlaying() && !playback_.start(fraction, playbackDurationSeconds(), playbackNow())) stopPlayback();
        setEditFraction(fraction);
        if (onEditFractionChanged) onEditFractionChanged(fraction);
        guideCheck();
    };
    QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        pages_->setCurrentIndex(tab);
        if (onActiveTabChanged) onActiveTabChanged(tab);
        guideCheck();
    });
    guideOverlay_ = new QVGuideOverlay(this);
    guideOverlay_->onNext = [this] {
        if (!guideRun_) return;
        guideRun_->advance();
        guideCheck();
    };
    guideOverlay_->onSkip = [this] { endTimingGuide(); };
    playbackTimer_ = new QTimer(this);
    playbackTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(playbackTimer_, &QTimer::timeout, this, [this] { advancePlayback(); });
    // A virtual call in a constructor runs this class's version, so a subclass's override of
    // applyTimeline does not see the first timeline.
    applyTimeline(std::move(timeline));
    setActiveTab(activeTab);
}

QVTimelineInspectorView::~QVTimelineInspectorView() {
    // The renderer is shared and may outlive this view, while its edit callback captures this
    // view; clearing it keeps a later handle drag from calling into a destroyed object.
    if (renderer_) {
        renderer_->onTimelineMutated = nullptr;
        renderer_->onTimelinePersist = nullptr;
    }
}

bool QVTimelineInspectorView::OSCVisible() const { return header_->oscMasterVisible(); }

void QVTimelineInspectorView::setOSCVisible(bool visible) { header_->setOSCMasterVisible(visible); }

// Builds one row per compound, labelled by its first key. A compound of keys a and b is unchecked
// as soon as either is hidden, so a checked row means that the whole group shows. Without a
// renderer nothing counts as hidden and the rows are all checked.
void QVTimelineInspectorView::refreshOpenOSCChecklist() {
    const std::set<std::string> none;
    const std::set<std::string>& hidden = renderer_ ? renderer_->hiddenHandleLabels() : none;
    std::vector<QVInspectorHeader::VisibilityRow> rows;
    for (const auto& compound : oscCompounds_) {
        if (compound.empty()) continue;
        const bool shown =
            std::none_of(compound.begin(), compound.end(), [&](const std::string& key) { return hidden.count(key) > 0; });
        rows.push_back({compound.front(), compound, shown});
    }
    header_->setOSCVisibilityRows(std::move(rows));
}

bool QVTimelineInspectorView::reportOSCRowToggled(const std::vector<std::string>& elementKeys, bool visible) {
    if (!oscElementToggled_) return false;
    // Matches the whole key list, in order, since the callback is told a compound by its index and
    // not by its keys.
    const auto compound = std::find(oscCompounds_.begin(), oscCompounds_.end(), elementKeys);
    if (compound == oscCompounds_.end()) return true;  // a row no longer listed switches nothing
    const auto compoundIndex = static_cast<int>(compound - oscCompounds_.begin());
    // The callback may change the compounds (a stored change re-lists them): keep this row's keys.
    const std::vector<std::string> keys = *compound;
    for (std::size_t element = 0; element < keys.size(); ++element) {
        oscElementToggled_(compoundIndex, static_cast<int>(element), visible);
    }
    return true;
}

const QVTimeline& QVTimelineInspectorView::timeline() const { return lanes_->currentTimeline(); }

// Shows a timeline without reporting it: onTimelineMutated is not called, so callers that must
// tell the host do so themselves. The renderer takes its copy first because the argument is then
// moved into the lanes view.
void QVTimelineInspectorView::applyTimeline(QVTimeline timeline) {
    if (renderer_) renderer_->setTimeline(timeline);
    lanes_->setTimeline(std::move(timeline));
    // The needed height follows the lanes of the new timeline, so it is asked for only after
    // setTimeline.
    lanes_->setMinimumHeight(lanes_->contentHeight());
    curve_->update();
    if (miniViewer_) miniViewer_->setNeedsDisplay();
    refreshConstantsButton();
}

// Runs for edits made in the lanes' own model, which already holds the result; the lanes therefore
// only redraw, while the renderer needs the new timeline. The tour is checked last, as it may end
// and replace the timeline.
void QVTimelineInspectorView::timelineEdited(const QVTimeline& edited) {
    if (renderer_) renderer_->setTimeline(edited);
    if (miniViewer_) miniViewer_->setNeedsDisplay();
    curve_->update();
    lanes_->update();
    refreshConstantsButton();  // a value opted into animation may have been the last one left
    if (onTimelineMutated) onTimelineMutated(edited);
    guideCheck();
}

void QVTimelineInspectorView::refreshConstantsButton() { constantsButton_->setVisible(lanes_->hasUnoptedLanes()); }

void QVTimelineInspectorView::showConstantsPopover() {
    if (onConstantsWillShow) onConstantsWillShow();
    // The popover needs a visible anchor; when the button is hidden it opens from the lanes view
    // instead.
    lanes_->openStaticValuesPopover(constantsButton_->isVisible() ? static_cast<QWidget*>(constantsButton_) : lanes_);
}

int QVTimelineInspectorView::activeTab() const { return tabs_->currentIndex(); }

void QVTimelineInspectorView::setActiveTab(int tab) {
    // Values other than the advanced tab's fall back to the basic tab: 7 becomes 0.
    tab = tab == advancedTab ? advancedTab : basicTab;
    tabs_->setCurrentIndex(tab);
    // The tab bar signals only a change of index, so the page is set here as well and does not
    // depend on that signal.
    pages_->setCurrentIndex(tab);
}

// Moves the playhead in the lanes, the graph and the mini viewer without calling
// onEditFractionChanged, so a position fed by the host is not echoed back to it. The renderer gets
// the value read back from the model, so both work from the fraction the model holds.
void QVTimelineInspectorView::setEditFraction(double fraction) {
    lanes_->setPlayheadFraction(fraction);
    curve_->update();
    if (renderer_) {
        renderer_->setEditFraction(lanes_->model().playheadFraction());
        if (miniViewer_) miniViewer_->setNeedsDisplay();
    }
}

double QVTimelineInspectorView::editFraction() const { return lanes_->model().playheadFraction(); }

void QVTimelineInspectorView::setClipDurationSeconds(double seconds) {
    // Zero stands for an unknown duration; negative values and NaN end up there too, since neither
    // is greater than 0.
    clipDurationSeconds_ = seconds > 0 ? seconds : 0;
    lanes_->setClipDurationSeconds(clipDurationSeconds_);
    if (!renderer_) return;
    renderer_->setClipDurationSeconds(clipDurationSeconds_);
    // The mini viewer can ask for frames only now; it asks before the host's next render, which
    // may come before the view is first drawn.
    if (miniViewer_) miniViewer_->writeRequest();
}

void QVTimelineInspectorView::setMiniGrabsKeyFocusOnClick(bool grabs) {
    miniGrabsKeyFocus_ = grabs;
    if (miniViewer_) miniViewer_->setGrabsKeyFocusOnClick(grabs);
}

void QVTimelineInspectorView::setManagePopoverSpotlightLabel(std::string label) {
    lanes_->setManagePopoverSpotlightLabel(std::move(label));
}

// Swaps the renderer in a fixed order: unhook the old one, bring the new one up to the current
// timeline, fraction and known duration, hook its edits, then show it. A null renderer leaves an
// existing mini viewer in place but empty.
void QVTimelineInspectorView::setMiniViewerDelegate(std::shared_ptr<QVMiniViewerRenderer> renderer) {
    if (renderer_) {
        renderer_->onTimelineMutated = nullptr;
        renderer_->onTimelinePersist = nullptr;
    }
    renderer_ = std::move(renderer);
    lanes_->setMiniViewerDelegate(renderer_);
    if (!renderer_) {
        if (miniViewer_) miniViewer_->setRenderer(nullptr);
        return;
    }
    renderer_->setTimeline(timeline());
    renderer_->setEditFraction(editFraction());
    if (clipDurationSeconds_ > 0) renderer_->setClipDurationSeconds(clipDurationSeconds_);
    // A handle drag edits the renderer's copy; the lanes take it over step by step.
    renderer_->onTimelineMutated = [this](const QVTimeline& edited) {
        // The renderer already holds this edit, so it goes to the lanes directly; applyTimeline
        // would send it back to the renderer in the middle of the drag.
        lanes_->setTimeline(edited);
        curve_->update();
        if (onTimelineMutated) onTimelineMutated(edited);
        guideCheck();
    };
    // Later renderers reuse the view made for the first one, which already has its height, focus
    // setting and paths.
    if (miniViewer_) return miniViewer_->setRenderer(renderer_);
    miniViewer_ = new QVMiniViewerView(nullptr, this);
    miniViewer_->setFixedHeight(kMiniViewerHeight);
    miniViewer_->setGrabsKeyFocusOnClick(miniGrabsKeyFocus_);
    // Index 0 puts the mini viewer above the header, which the constructor added first.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, miniViewer_);
    // The renderer first: a view whose renderer draws off the main thread reads the feed there too.
    miniViewer_->setRenderer(renderer_);
    // Paths set before the mini viewer existed were only stored; they are handed over now.
    if (!descriptorPath_.empty()) miniViewer_->setDescriptorPath(descriptorPath_);
    if (!requestPath_.empty()) miniViewer_->setRequestPath(requestPath_);
}

void QVTimelineInspectorView::setMiniViewerDescriptorPath(std::filesystem::path path) {
    descriptorPath_ = std::move(path);
    if (miniViewer_) miniViewer_->setDescriptorPath(descriptorPath_);
}

void QVTimelineInspectorView::setMiniViewerRequestPath(std::filesystem::path path) {
    requestPath_ = std::move(path);
    if (miniViewer_) miniViewer_->setRequestPath(requestPath_);
}

}  // namespace vantrel

namespace vantrel {

void QVTimelineInspectorView::startTimingGuide(QVTimingGuideKind kind) {
    // Ending the running tour first puts the user's timeline back, so the new tour is seeded from
    // that and not from the earlier tour's demonstration.
    if (guideRun_) endTimingGuide();
    std::optional<QVTimingGuideConfig> config = timingGuideConfigProvider ? timingGuideConfigProvider() : std::nullopt;
    if (onGuideRunWillBegin) onGuideRunWillBegin();
    guideRun_ = std::make_unique<QVTimingGuideRun>(kind, config.value_or(makeTimingGuideConfig()));
    // The tour's starting state is a demonstration shown here only: the host gets it with the
    // user's first edit, so a tour opened and left leaves the host's undo history as it was.
    applyTimeline(guideRun_->seedTimeline(timeline()));
    // The baseline is read back after the seed is applied, so the comparison in endTimingGuide is
    // between two states held by the lanes.
    guideStartJSON_ = QVTimeline::jsonFromTimeline(timeline());
    setEditFraction(0);
    guideCheck();
}

void QVTimelineInspectorView::endTimingGuide() {
    if (!guideRun_) return;
    // Moving the run out marks the tour as over before any callback runs: a nested guideCheck or
    // endTimingGuide returns at once, and a callback may start a new tour. The local keeps the run
    // alive for the lines below.
    const auto run = std::move(guideRun_);
    guideOverlay_->dismiss();
    showGuideTarget(nullptr);
    const QVTimeline restored = run->restoredTimeline();
    // Edits made during the tour reached the host; the user's own timeline goes back in one step.
    const bool edited = QVTimeline::jsonFromTimeline(timeline()) != guideStartJSON_;
    guideStartJSON_.clear();
    applyTimeline(restored);
    if (edited && onTimelineMutated) onTimelineMutated(restored);
    if (run->completed() && onGuideCompleted) onGuideCompleted();
    if (onGuideRunDidEnd) onGuideRunDidEnd(run->completed());
}

bool QVTimelineInspectorView::autostartIntroGuideOnceWithSeenKey(const std::string& seenKey, UserDefaults& defaults) {
    if (seenKey.empty() || defaults.boolean(seenKey).value_or(false)) return false;
    // Stored when the tour starts, not when it is completed, so a tour left halfway does not start
    // by itself again. An empty key has nowhere to store this and starts nothing.
    defaults.set(seenKey, true);
    restartBasicTimingGuide();
    return true;
}

QWidget* QVTimelineInspectorView::guideSpotlight(const std::string& name) const {
    if (name == "miniViewer" && miniViewer_) return miniViewer_;
    if (name == "tabs") return tabs_;
    if (name == "advanced") return graph_;
    // Without a mini viewer, the step that points at it falls back to the pages.
    if (name == "lanes" || name == "playhead" || name == "miniViewer") return pages_;
    return nullptr;  // the host viewer lies outside the inspector
}

void QVTimelineInspectorView::guideCheck() {
    if (!guideRun_) return;
    guideRun_->evaluate({&timeline(), editFraction(), activeTab()});
    // Checked before currentStep is dereferenced below; a finished run goes to endTimingGuide
    // instead.
    if (guideRun_->finished()) {
        endTimingGuide();
        return;
    }
    guideOverlay_->showStep(*guideRun_, guideSpotlight(guideRun_->currentStep()->spotlight));
    showGuideTarget(guideRun_->currentStep());
}

void QVTimelineInspectorView::showGuideTarget(const QVTimingGuideRun::Step* step) {
    if (!renderer_) return;
    std::vector<FxOSCPoint> targets;
    // A null step, or a target with fewer than two coordinates, leaves the list empty, which
    // replaces the targets of the step before.
    if (step && step->target.size() >= 2) targets.push_back({step->target[0], step->target[1]});
    renderer_->setGuideTargets(std::move(targets));
    if (miniViewer_) miniViewer_->setHandlesNeedDisplay();
}

// ---- Header: help and the AI button -------------------------------------------------------------

void QVTimelineInspectorView::addHelpButton(QBoxLayout& row, const char* buttonName, const char* popoverName) {
    headerRow_ = &row;
    helpButton_ = new QToolButton(this);
    helpButton_->setObjectName(buttonName);
    helpButton_->setIcon(Symbols::icon("questionmark.circle", palette().color(QPalette::WindowText), 16));
    helpButton_->setToolTip(tr("Help"));
    helpButton_->setAutoRaise(true);
    row.addWidget(helpButton_);
    QObject::connect(helpButton_, &QToolButton::clicked, this, [this] { openHelpPanel(); });
    helpPopover_ = std::make_unique<QVHelpPopover>(*this, popoverName);
}

// Takes ownership and deletes the accessory it replaces; null just removes it. Call addHelpButton
// first, as the row it stores is where the view is placed.
void QVTimelineInspectorView::setAIAccessoryView(QWidget* view) {
    delete aiAccessory_;
    aiAccessory_ = view;
    if (view != nullptr && headerRow_ != nullptr) {
        view->setParent(headerRow_->parentWidget());
        headerRow_->addWidget(view);
    }
}

QVHelpPanel* QVTimelineInspectorView::openHelpPanel() {
    // addHelpButton creates the button and the popover together, so testing the popover also
    // covers the button used below.
    if (!helpContentProvider || !helpPopover_)
        return nullptr;
    return helpPopover_->show(*helpButton_, helpContentProvider());
}

void QVTimelineInspectorView::closeHelpPanel() {
    if (helpPopover_)
        helpPopover_->close();
}

bool QVTimelineInspectorView::helpPanelOpen() const { return helpPopover_ && helpPopover_->isOpen(); }

QRect QVTimelineInspectorView::helpButtonScreenRect() const {
    if (!helpButton_ || !helpButton_->isVisible()) return {};
    return {helpButton_->mapToGlobal(QPoint(0, 0)), helpButton_->size()};
}

// ---- Preview playback ---------------------------------------------------------------------------

namespace {

constexpr double kPlayButtonSymbolSize = 14;
constexpr double kDefaultDisplayRateHz = 60;

}  // namespace

void QVTimelineInspectorView::addPlayButton(QBoxLayout& row) {
    if (playButton_ == nullptr) {
        playButton_ = new QToolButton(this);
        playButton_->setObjectName("QVPlayButton");
        playButton_->setAutoRaise(true);
        QObject::connect(playButton_, &QToolButton::clicked, this, [this] { playButtonPressed(); });
        refreshPlayButton();
    }
    // A second call moves the one button to the new row. Changing a widget's parent hides it,
    // hence the show below.
    playButton_->setParent(row.parentWidget());
    row.insertWidget(0, playButton_);
    playButton_->show();
}

void QVTimelineInspectorView::playButtonPressed() {
    // Reported before the ownership test, so a guide that takes or gives up the play state in its
    // callback decides about this very press.
    if (playbackToggleTapped_) playbackToggleTapped_();
    if (!guideOwnsPlayState_) togglePlayback();
}

void QVTimelineInspectorView::togglePlayback() {
    if (isPlaying()) {
        stopPlayback();
        return;
    }
    // A hidden view shows no preview (hiding stops one): a start asked meanwhile plays nothing.
    if (!isVisible()) return;
    // A refused start, as with an unknown duration, leaves the timer, the button and the plug-in's
    // hook untouched.
    if (!playback_.start(editFraction(), playbackDurationSeconds(), playbackNow())) return;
    const QScreen* display = screen();
    const double rate = display && display->refreshRate() > 0 ? display->refreshRate() : kDefaultDisplayRateHz;
    // The interval is whole milliseconds, rounded down: 60 Hz gives 16 and 144 Hz gives 6. The
    // lower bound of 1 keeps rates above 1000 Hz from giving an interval of 0.
    playbackTimer_->start(std::max(1, static_cast<int>(1000.0 / rate)));
    if (miniViewer_) miniViewer_->setLivePlaybackActive(true);
    // A playhead at the end starts again from the clip's start.
    movePlayhead(*playback_.fractionAt(playbackNow()));
    refreshPlayButton();
    if (onTogglePlayback) onTogglePlayback(true);
}

void QVTimelineInspectorView::stopPlayback() {
    // The timer, not playback_, tells whether a stop is due: at the clip's end playback_ may
    // already have stopped while the timer still runs. Repeated calls then do nothing, and the
    // hook is not called twice for one stop.
    if (!playbackTimer_->isActive()) return;
    playback_.stop();
    playbackTimer_->stop();
    if (miniViewer_) miniViewer_->setLivePlaybackActive(false);
    refreshPlayButton();
    if (onTogglePlayback) onTogglePlayback(false);
}

QVPreviewPlayback::Clock::time_point QVTimelineInspectorView::playbackNow() const {
    return playbackClock_ ? playbackClock_() : QVPreviewPlayback::Clock::now();
}

double QVTimelineInspectorView::playbackDurationSeconds() const {
    // The mini viewer's clip duration stands in until the host's is known.
    if (clipDurationSeconds_ > 0 || !renderer_) return clipDurationSeconds_;
    return renderer_->clipDurationSeconds();
}

// The position comes from the clock and not from a count of ticks, so a late or dropped tick makes
// the playhead jump ahead instead of slowing the preview down.
void QVTimelineInspectorView::advancePlayback() {
    const std::optional<double> fraction = playback_.fractionAt(playbackNow());
    if (!fraction) return;
    movePlayhead(*fraction);
    // The clip's end reached without the loop: the playhead stays there.
    if (!isPlaying()) stopPlayback();
}

// Goes through the virtual setPlayheadFraction, so a plug-in's override follows playback as it
// follows the host's playhead.
void QVTimelineInspectorView::movePlayhead(double fraction) {
    setPlayheadFraction(fraction);
    if (onEditFractionChanged) onEditFractionChanged(fraction);
}

void QVTimelineInspectorView::guideSetPlayingAccent(bool accent) {
    playingAccent_ = accent;
    refreshPlayButton();
}

QVScreenRect QVTimelineInspectorView::guidePlayButtonScreenRect() const {
    // Tests the button's visibility relative to this view, so the view's own hidden state does not
    // count.
    if (playButton_ == nullptr || !playButton_->isVisibleTo(this)) return {};
    return QVScreenRectOfWidgetRect(*playButton_, playButton_->rect());
}

// Draws the state given by showsPlaying, so a guide's accent looks the same as real playback. It
// is called after each change of either one, and does nothing until addPlayButton has made the
// button.
void QVTimelineInspectorView::refreshPlayButton() {
    if (playButton_ == nullptr) return;
    const bool playing = showsPlaying();
    const QColor ink = playing ? Palette::accent() : palette().color(QPalette::WindowText);
    playButton_->setIcon(Symbols::icon(playing ? "pause.fill" : "play.fill", ink, kPlayButtonSymbolSize));
    playButton_->setToolTip(playing ? tr("Stop the preview") : tr("Play the preview"));
}

void QVTimelineInspectorView::hideEvent(QHideEvent* event) {
    // Hiding a widget does not stop its timers, so playback has to be ended here.
    stopPlayback();
    QWidget::hideEvent(event);
}

}  // namespace vantrel
