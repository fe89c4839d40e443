#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "VantrelKit/QVOSCGuideBridge.hpp"
#include "VantrelKit/QVPreviewPlayback.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "VantrelKit/QVTimingGuide.hpp"
#include "VantrelKit/UI/QVHelpPopover.hpp"

class QStackedWidget;
class QTabBar;
class QBoxLayout;
class QTimer;
class QToolButton;

namespace vantrel {

class QVGuideOverlay;
class QVInspectorHeader;
class QVMiniViewerView;
class QVTimelineCurveView;
class QVTimelineGraphView;
class QVTimelineLanesView;

// The base of a plug-in's custom inspector: the mini viewer on top (once a renderer is given),
// then the Basic tab with the lanes (QVTimelineLanesView) and the Advanced tab with the graph of
// one lane (QVTimelineGraphView). Edits in either tab, and handle drags in the mini viewer, change
// the shown timeline and report it through onTimelineMutated (a graph timeline fed to the lanes
// view reports its own edits, see QVTimelineLanesView); the playhead moves the mini viewer's
// edit fraction. It also runs the kit's timing tours over itself (QVTimingGuideRun shown by a
// QVGuideOverlay): a tour seeds the timeline from the plug-in's configuration, follows the user's
// edits step by step and gives the user's timeline back when it ends. Its play button plays the
// preview at real speed. A plug-in subclasses it or fills its callbacks. Main thread.
class QVTimelineInspectorView : public QWidget {
public:
    enum Tab { basicTab = 0, advancedTab = 1 };
    static constexpr int kWidth = 380;
    static constexpr int kMiniViewerHeight = 200;

    QVTimelineInspectorView(QVTimeline timeline, int activeTab = basicTab, QWidget* parent = nullptr);
    ~QVTimelineInspectorView() override;

    // Shows this timeline in the lanes, the graph and the mini viewer.
    virtual void applyTimeline(QVTimeline timeline);
    const QVTimeline& timeline() const;

    int activeTab() const;
    void setActiveTab(int tab);

    void setEditFraction(double fraction);
    double editFraction() const;
    void setClipDurationSeconds(double seconds);
    double clipDurationSeconds() const { return clipDurationSeconds_; }

    // --- what the host feeds (a plug-in's view overrides these to follow along; call the base) --
    // The host's playhead, as a fraction of the clip: moves the edit fraction.
    virtual void setPlayheadFraction(double fraction) { setEditFraction(fraction); }
    // Where the clip starts on the project's timeline, in seconds; negative while unknown.
    virtual void setClipProjectStartSec(double seconds) { clipProjectStartSec_ = seconds; }
    double clipProjectStartSec() const { return clipProjectStartSec_; }
    // The effect's motion blur switch and its shutter (degrees) and sample count.
    virtual void setMotionBlurEnabled(bool enabled) { motionBlurEnabled_ = enabled; }
    bool motionBlurEnabled() const { return motionBlurEnabled_; }
    virtual void setMotionBlurShutterAngle(double degrees, std::int64_t samples) {
        motionBlurShutterAngle_ = degrees;
        motionBlurSamples_ = samples;
    }
    double motionBlurShutterAngle() const { return motionBlurShutterAngle_; }
    std::int64_t motionBlurSamples() const { return motionBlurSamples_; }

    // The key the plug-in's presets and scoped defaults are filed under; empty when unset.
    std::string presetPluginKey;
    // A copy of the inspector shown in a window of its own: it edits the same timeline but leaves
    // the once-per-process and per-instance work (tours, published thumbnails) to the original.
    bool isDetachedCopy() const { return detachedCopy_; }
    void setDetachedCopy(bool detached) { detachedCopy_ = detached; }

    // The kit's row above the tabs: the on-screen-control menu, the presets menu and the button
    // that opens a detached copy (the kit's inspector factory fills it).
    QVInspectorHeader* header() const { return header_; }
    // Whether the plug-in's on-screen controls show; the header's master switch shows it.
    bool OSCVisible() const;
    void setOSCVisible(bool visible);
    // The header's checklist of on-screen-control elements: one row per compound (a group of
    // element keys switched together; empty ones are skipped), checked while the mini viewer hides
    // none of its elements. refreshOpenOSCChecklist shows the rows again after the compounds or the
    // hidden elements changed.
    void setOscVisibilityCompounds(std::vector<std::vector<std::string>> compounds) { oscCompounds_ = std::move(compounds); }
    const std::vector<std::vector<std::string>>& oscVisibilityCompounds() const { return oscCompounds_; }
    void refreshOpenOSCChecklist();
    // A plug-in that keeps element visibility itself: a row's switch reports each of its elements
    // (compound index, element index, visible) here instead of the kit storing the row.
    void setOscVisibilityElementToggled(std::function<void(int compound, int element, bool visible)> toggled) {
        oscElementToggled_ = std::move(toggled);
    }
    // Passes a row's switch to that callback; false when none is set (the kit stores the row).
    bool reportOSCRowToggled(const std::vector<std::string>& elementKeys, bool visible);

    // The mini viewer's renderer; the first one creates the mini viewer.
    void setMiniViewerDelegate(std::shared_ptr<QVMiniViewerRenderer> renderer);
    QVMiniViewerRenderer* miniViewerDelegate() const { return renderer_.get(); }
    // Whether a click on the mini viewer gives it the keyboard, so its keys (Alt to reveal hidden
    // handles, a tool's letters) reach it; off at first, so a click leaves the keyboard where it is.
    void setMiniGrabsKeyFocusOnClick(bool grabs);
    bool miniGrabsKeyFocusOnClick() const { return miniGrabsKeyFocus_; }
    // The static-values popover spotlights the row of the lane with this label (see
    // QVTimelineLanesView::setManagePopoverSpotlightLabel).
    void setManagePopoverSpotlightLabel(std::string label);
    void setMiniViewerDescriptorPath(std::filesystem::path path);
    void setMiniViewerRequestPath(std::filesystem::path path);
    QVMiniViewerView* miniViewer() const { return miniViewer_; }

    QVTimelineLanesView* basicLanesView() const { return lanes_; }
    QVTimelineGraphView* graphView() const { return graph_; }
    // The button under the tabs that opens the lanes view's static-values popover (the values that
    // are not animated). It shows while there are such values: every timeline shown or edited asks
    // the lanes view again, and a plug-in whose answer changes otherwise (a new lane filter, its
    // own answer) calls refreshConstantsButton.
    QToolButton* constantsButton() const { return constantsButton_; }
    void refreshConstantsButton();
    // Opens the static-values popover under the button, after onConstantsWillShow.
    void showConstantsPopover();
    // The static-values popover is about to open (the plug-in may change what it shows first).
    std::function<void()> onConstantsWillShow;
    QVTimelineCurveView* curveView() const { return curve_; }
    QTabBar* tabBar() const { return tabs_; }

    // A change of the timeline the plug-in stores (one per edit step).
    std::function<void(const QVTimeline&)> onTimelineMutated;
    // The user chose a preset that carries a payload instead of a timeline (payload kind, payload
    // text): the plug-in inserts it. The header offers such presets only while this is set.
    std::function<void(const std::string& payloadKind, const std::string& payload)> onApplyPresetPayload;
    // Around a drag in the lanes or the graph.
    std::function<void()> onDragBegin;
    std::function<void()> onDragEnd;
    // The playhead moved (clip fraction).
    std::function<void(double)> onEditFractionChanged;
    std::function<void(int)> onActiveTabChanged;
    // The host should render the frame again (a preview setting of the plug-in changed).
    std::function<void()> onBoundaryPreviewNeedsRender;

    // --- preview playback ------------------------------------------------------------------------
    // The play button (the plug-in places it, see addPlayButton) plays the preview: the playhead
    // runs at real speed from where it is to the clip's end, round and round while the loop is on,
    // moving the lanes' playhead and the mini viewer the way a scrub does (onEditFractionChanged
    // included). A second press stops it, and so does hiding the view. Nothing plays while the
    // view is hidden or the clip's duration is not known.
    QToolButton* playButton() const { return playButton_; }
    bool isPlaying() const { return playback_.playing(); }
    // Starts or stops the preview, whoever owns the play state.
    void togglePlayback();
    void stopPlayback();
    // The plug-in's hook after each start or stop (the clip's end and hiding included), with
    // whether the preview now plays.
    std::function<void(bool playing)> onTogglePlayback;
    // Reports each press of the play button (a guide follows it); empty removes it.
    void setOnPlaybackToggleTapped(std::function<void()> tapped) { playbackToggleTapped_ = std::move(tapped); }
    // While a guide owns the play state, a press is only reported: the guide decides what plays.
    void setGuideOwnsPlayState(bool owns) { guideOwnsPlayState_ = owns; }
    bool guideOwnsPlayState() const { return guideOwnsPlayState_; }
    // Lights the button as playing without playing (a guide's cue); off shows the real state.
    void guideSetPlayingAccent(bool accent);
    bool showsPlaying() const { return isPlaying() || playingAccent_; }
    // Where the play button is on screen; empty while it is not shown.
    QVScreenRect guidePlayButtonScreenRect() const;
    // Whether playback goes back to the clip's start at its end (the plug-in's stored switch).
    bool loopEnabled() const { return playback_.loop(); }
    void setLoopEnabled(bool enabled) { playback_.setLoop(enabled); }
    // One display frame of playback: what the button's timer runs at the display's rate.
    void advancePlayback();
    // The clock playback runs by (tests give their own); the steady clock when empty.
    void setPlaybackClock(std::function<QVPreviewPlayback::Clock::time_point()> clock) { playbackClock_ = std::move(clock); }

    // --- tours -------------------------------------------------------------------------------
    // The kit's default configuration, for a provider to adjust.
    QVTimingGuideConfig makeTimingGuideConfig() const { return {}; }
    // The plug-in's configuration; the default one when unset or when it returns nothing.
    std::function<std::optional<QVTimingGuideConfig>()> timingGuideConfigProvider;
    virtual void restartBasicTimingGuide() { startTimingGuide(QVTimingGuideKind::basicTiming); }
    virtual void restartAdvancedTimingGuide() { startTimingGuide(QVTimingGuideKind::advancedTiming); }
    virtual void restartMiniViewerGuide() { startTimingGuide(QVTimingGuideKind::miniViewer); }
    virtual void restartOSCGuide() { startTimingGuide(QVTimingGuideKind::onScreenControl); }
    // Starts a tour (ending one under way first). Its starting state shows here and reaches the
    // host only with the user's first edit during the tour.
    void startTimingGuide(QVTimingGuideKind kind);
    // Starts the basic tour the first time a view of this kind shows: `seenKey` remembers it.
    bool autostartIntroGuideOnceWithSeenKey(const std::string& seenKey,
                                            UserDefaults& defaults = UserDefaults::standard());
    // Ends the tour under way and gives the user's timeline back (written to the host only when
    // the user edited during the tour).
    void endTimingGuide();
    const QVTimingGuideRun* guideRun() const { return guideRun_.get(); }
    QVGuideOverlay* guideOverlay() const { return guideOverlay_; }
    // Before a tour stages its timeline, and after it gave the user's back (completed or not).
    std::function<void()> onGuideRunWillBegin;
    std::function<void(bool completed)> onGuideRunDidEnd;
    std::function<void()> onGuideCompleted;

    // --- header: help and the AI button -----------------------------------------------------------
    // Places the AI button at the end of the row that holds the help button (the view takes it).
    void setAIAccessoryView(QWidget* view);
    QWidget* aiAccessoryView() const { return aiAccessory_; }
    QToolButton* helpButton() const { return helpButton_; }
    // What the help button shows, asked afresh each time it opens.
    using HelpContent = QVHelpPanelContent;
    std::function<HelpContent()> helpContentProvider;
    // Opens the help panel under the help button; null without content or before the button exists.
    QVHelpPanel* openHelpPanel();
    void closeHelpPanel();
    bool helpPanelOpen() const;
    // The help button's place on screen (global coordinates); empty while it does not show.
    QRect helpButtonScreenRect() const;
    // Where a guide points at the help button, on screen.
    void setGuideHelpButtonScreenRectProvider(std::function<QRect()> provider) { helpButtonRect_ = std::move(provider); }
    QRect guideHelpButtonScreenRect() const { return helpButtonRect_ ? helpButtonRect_() : QRect(); }

protected:
    // Adds the help button to a plug-in's header row; the AI button joins the same row. The names
    // are the button's and the help popover's object names.
    void addHelpButton(QBoxLayout& row, const char* buttonName, const char* popoverName);
    // Puts the play button at the start of a plug-in's row.
    void addPlayButton(QBoxLayout& row);
    void hideEvent(QHideEvent* event) override;

private:
    void timelineEdited(const QVTimeline& timeline);
    void playButtonPressed();
    QVPreviewPlayback::Clock::time_point playbackNow() const;
    double playbackDurationSeconds() const;
    void movePlayhead(double fraction);
    void refreshPlayButton();
    void guideCheck();
    void showGuideTarget(const QVTimingGuideRun::Step* step);
    QWidget* guideSpotlight(const std::string& name) const;

    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QVTimelineLanesView* lanes_ = nullptr;
    QToolButton* constantsButton_ = nullptr;
    QBoxLayout* headerRow_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    QWidget* aiAccessory_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QTimer* playbackTimer_ = nullptr;
    QVPreviewPlayback playback_;
    std::function<QVPreviewPlayback::Clock::time_point()> playbackClock_;
    std::function<void()> playbackToggleTapped_;
    bool guideOwnsPlayState_ = false;
    bool playingAccent_ = false;
    std::unique_ptr<QVHelpPopover> helpPopover_;
    std::function<QRect()> helpButtonRect_;
    QVTimelineGraphView* graph_ = nullptr;
    QVTimelineCurveView* curve_ = nullptr;
    QVMiniViewerView* miniViewer_ = nullptr;
    std::shared_ptr<QVMiniViewerRenderer> renderer_;
    std::filesystem::path descriptorPath_, requestPath_;
    double clipDurationSeconds_ = 0;
    double clipProjectStartSec_ = -1;
    bool motionBlurEnabled_ = false;
    double motionBlurShutterAngle_ = 0;
    std::int64_t motionBlurSamples_ = 0;
    bool detachedCopy_ = false;
    bool miniGrabsKeyFocus_ = false;
    QVInspectorHeader* header_ = nullptr;
    std::string guideStartJSON_;  // the timeline a tour showed when it started
    std::vector<std::vector<std::string>> oscCompounds_;
    std::function<void(int, int, bool)> oscElementToggled_;
    std::unique_ptr<QVTimingGuideRun> guideRun_;
    QVGuideOverlay* guideOverlay_ = nullptr;
};

}  // namespace vantrel
