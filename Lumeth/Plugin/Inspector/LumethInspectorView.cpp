/*
 * Runs the shader inspector: it joins the kit's timeline view to a preview renderer, a grading
 * panel, compare controls, the library and the rack strip. Edits meet in applyTimeline, which
 * refreshes the lane schema when the shader changed, merges schema and timeline into the lanes
 * shown, and then updates the parts that read them. Rack edits pass through commitRackTimeline,
 * which tells the host before showing the result. The selected rack entry is shared state: it
 * decides whose source, lanes and code are in use, so it is checked against the timeline at every
 * rack refresh. Playhead, clip start and motion blur are pushed to the renderer as they change.
 */
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorLibrary.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorThumbnails.hpp"
#include "Lumeth/Plugin/Inspector/LumethMiniCompareControls.hpp"
#include "Lumeth/Plugin/Inspector/LumethShaderRackView.hpp"
#include "Lumeth/Plugin/Inspector/LumethTimingGuideConfig.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/UI/QVCodeEditorView.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

LumethInspectorView::LumethInspectorView(FxAPIManager* apiManager, bool loopEnabled, bool maintainTimingEnabled,
                                         int activeTab, std::vector<QVLane> availableLanes, QVTimeline timeline,
                                         QWidget* parent)
    : QVTimelineInspectorView(std::move(timeline), activeTab, parent),
      apiManager_(apiManager),
      maintainTimingEnabled_(maintainTimingEnabled),
      availableLanes_(std::move(availableLanes)) {
    setObjectName("LumethInspectorView");
    setLoopEnabled(loopEnabled);
    // The base class must have installed a QVBoxLayout; the cast is unchecked.
    auto* column = static_cast<QVBoxLayout*>(layout());

    auto* options = new QWidget(this);
    optionsRow_ = new QHBoxLayout(options);
    optionsRow_->setContentsMargins(8, 0, 8, 0);
    motionBlurToggle_ = new QCheckBox(tr("Motion Blur"), options);
    motionBlurToggle_->setObjectName("LumethMotionBlurToggle");
    optionsRow_->addWidget(motionBlurToggle_);
    codeButton_ = new QToolButton(options);
    codeButton_->setObjectName("LumethCodeButton");
    codeButton_->setText(tr("Code"));
    codeButton_->setToolTip(tr("Edit the shader"));
    codeButton_->setAutoRaise(true);
    optionsRow_->addWidget(codeButton_);
    QObject::connect(codeButton_, &QToolButton::clicked, this, [this] { openCodeEditor(); });
    optionsRow_->addStretch(1);
    addHelpButton(*optionsRow_, "LumethHelpButton", "LumethHelpPopover");
    addPlayButton(*optionsRow_);
    // Inserting at the tab bar's own index puts the options row directly above the tabs.
    column->insertWidget(column->indexOf(tabBar()), options);

    // The kit's own handler: the switch is stored in the kit's motion-blur parameter.
    onMotionBlurChanged = [this](bool enabled, int samples, int technique, double shutterAngle) {
        const nlohmann::json settings = {
            {"enabled", enabled}, {"samples", samples}, {"technique", technique}, {"shutterAngle", shutterAngle}};
        QVPerformUndoable(apiManager_, this, std::nullopt, [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
            QVWriteCustomParamString(setting, settings.dump(), kQVMotionBlurParameterID);
        });
    };
    // A user's click arrives here. setMotionBlurEnabled updates the view and the renderer but
    // blocks the checkbox's signal, so this handler isn't entered again; storing the setting is
    // left to onMotionBlurChanged, called with the default samples and shutter angle.
    QObject::connect(motionBlurToggle_, &QCheckBox::toggled, this, [this](bool enabled) {
        setMotionBlurEnabled(enabled);
        if (onMotionBlurChanged) {
            onMotionBlurChanged(enabled, kMotionBlurDefaultSamples, 0, kMotionBlurDefaultShutterAngle);
        }
    });

    // The preview belongs to this instance; its times stay unset until the host places the clip.
    renderer_ = std::make_shared<LumethMiniViewerRenderer>();
    renderer_->setLinkSelfUUID(QVInstanceUUIDForAPI(apiManager));
    // A time of -1 means unset. pushAudioTime writes the same three values for as long as the
    // clip's start is unknown.
    renderer_->audioTimelineTimeSec = -1;
    renderer_->setLinkTimelineSec(-1);
    renderer_->setClipTimelineStartSec(-1);
    setMiniViewerDelegate(renderer_);
    setMiniGrabsKeyFocusOnClick(true);
    // The plug-in replaces these with its instance's own feed files.
    setMiniViewerDescriptorPath("/tmp/mesh-miniviewer.json");
    setMiniViewerRequestPath("/tmp/mesh-miniviewer-request.json");
    setManagePopoverSpotlightLabel("Speed");
    thumbnails_ = std::make_unique<LumethInspectorThumbnails>(*this, apiManager);

    colorPanel_ = std::make_unique<LumethColorPanelController>(basicLanesView(), apiManager_);
    colorPanel_->setMiniViewer(miniViewer());
    colorPanel_->onCodeCommitted = [this](const std::string& source) { refreshAvailableLanes(source); };
    // The host hears of a panel edit before the view shows it. applyTimeline then reads the lanes
    // back into the panel, except while a drag is in progress.
    colorPanel_->onTimelineMutated = [this](const QVTimeline& edited) {
        if (onTimelineMutated) onTimelineMutated(edited);
        applyTimeline(edited);
    };
    colorPanel_->onDragBegin = [this] {
        if (onDragBegin) onDragBegin();
    };
    colorPanel_->onDragEnd = [this] {
        if (onDragEnd) onDragEnd();
    };
    QVTimelineLanesView* lanes = basicLanesView();
    // The callbacks handed to the lanes view hold this guarded pointer. It reads null once the
    // inspector has been destroyed, so a late call does nothing or returns a harmless default.
    QPointer<LumethInspectorView> weakSelf(this);
    // The grading panel is the values popovers' right panel: their toggle shows while the shader
    // offers a surface, and shows or hides the panel.
    lanes->setOnEditorCompactModeChanged([weakSelf] {
        if (!weakSelf.isNull() && weakSelf->colorPanel_) weakSelf->colorPanel_->presentationContextDidChange();
    });
    lanes->setEditorRightPanelToggleSupported(true);
    lanes->setEditorRightPanelToggleAvailable(false);
    colorPanel_->onSurfaceAvailabilityChanged = [weakSelf](bool available) {
        if (!weakSelf.isNull()) weakSelf->basicLanesView()->setEditorRightPanelToggleAvailable(available);
    };
    lanes->setOnEditorRightPanelVisibilityChanged([weakSelf](bool visible) {
        if (!weakSelf.isNull() && weakSelf->colorPanel_) weakSelf->colorPanel_->setUserVisible(visible);
    });
    // The handler above reports changes only, so the visibility the lanes view starts with is
    // passed on once by hand.
    colorPanel_->setUserVisible(lanes->editorRightPanelVisible());
    compareControls_ = std::make_unique<LumethMiniCompareControls>(lanes, apiManager_);
    compareControls_->onSelectionChanged = [weakSelf](bool active) {
        if (weakSelf.isNull()) return;
        // The renderer draws the matte while the panel shows the state, so both have to be told or
        // they would disagree.
        weakSelf->renderer_->selectionMatteActive = active;
        if (weakSelf->colorPanel_) weakSelf->colorPanel_->setShowSelectionActive(active);
    };
    // Compare keys are ignored during a gesture in the grading panel, so that a key press cannot
    // change the picture under a drag.
    compareControls_->shortcutsSuppressed = [weakSelf] {
        return !weakSelf.isNull() && weakSelf->colorPanel_ && weakSelf->colorPanel_->gestureInFlight();
    };
    // This inspector shows its mini viewer itself, so the chip goes on it now rather than when a
    // popover holding a mini viewer opens; the keys work while the inspector is on screen.
    if (QVMiniViewerView* mini = miniViewer()) compareControls_->installInMini(mini, this);

    // The rack strip rides above the lanes; the lanes view lists the selected entry's lanes.
    lanes->layerKeyForLane = [](const QVLane& lane) {
        // A lane whose key parses with the rack scope belongs to the instance in that key, for
        // example "2". Every other lane, including one with an unparsable key, counts as part of
        // entry "0".
        const auto parts = QVSlotParseLaneKey(lane.key);
        return parts && parts->scope == kLumethRackScope ? parts->instanceID : std::string("0");
    };
    lanes->setKeyposeStrictCoTimed(true);
    lanes->setConstantsLaneFilter([weakSelf](const QVLane& lane) {
        return weakSelf.isNull() || weakSelf->rackShowsLaneInConstants(lane);
    });
    lanes->onKeyposeLayerActivated = [weakSelf](const std::string& entryID) {
        if (weakSelf.isNull() || entryID.empty()) return;
        // rackSelectEntry stops early when the entry is already selected, so the strip is
        // refreshed here in either case.
        weakSelf->rackSelectEntry(entryID, true);
        weakSelf->refreshRack();
    };
    timingGuideConfigProvider = [weakSelf]() -> std::optional<QVTimingGuideConfig> {
        if (weakSelf.isNull()) return std::nullopt;
        return weakSelf->timingGuideConfig();
    };

    // The base constructor showed the timeline before the schema was known.
    applyTimeline(QVTimelineInspectorView::timeline());
    // Created after the first applyTimeline, when the schema lanes, the panel and the thumbnails
    // are in place. Its constructor attaches the browser to the lanes view.
    library_ = std::make_unique<LumethInspectorLibrary>(*this, LumethLocalCatalog::shared());
    LumethInspectorThumbnails::bakeBuiltinThumbnails(LumethLocalCatalog::shared());
    lanes->setStaticValuesAccessoryHeight(static_cast<int>(LumethShaderRackView::stripHeight()));
    // Each call builds a new strip, and more than one can be on screen at a time; rackViews_ keeps
    // track of those still alive.
    lanes->setStaticValuesAccessoryProvider([weakSelf]() -> QWidget* {
        return weakSelf.isNull() ? nullptr : weakSelf->buildRackStrip();
    });
}

LumethMiniViewerRenderer& LumethInspectorView::miniViewerRenderer() const { return *renderer_; }

void LumethInspectorView::showEvent(QShowEvent* event) {
    QVTimelineInspectorView::showEvent(event);
    // A detached copy stops here, so it neither starts the intro guide nor publishes a link
    // thumbnail.
    if (isDetachedCopy()) return;
    autostartIntroGuideOnceWithSeenKey("LumethIntroSeen");
    thumbnails_->linkBake().schedule();
}

void LumethInspectorView::applyTimeline(QVTimeline timeline) {
    // The effective source is that of the selected rack entry, so selecting another entry can
    // count as a changed source. A source never recorded compares as empty, so a first timeline
    // without code is not a change.
    const std::string source = LumethShaderSourceFromTimeline(&timeline, selectedRackEntryID_);
    const bool sourceChanged = source != lastEffectiveShaderSource_.value_or("");
    std::optional<std::string> addedSlot;
    if (sourceChanged) {
        // New lanes are installed before the merge below, because showMergedTimeline lays the
        // timeline over availableLanes_.
        if (availableLanesProvider) installAvailableLanes(availableLanesProvider(source, &timeline));
    } else {
        // Added slots are looked for only while the source stays the same. After a change of
        // source the signature is recorded afresh at the end, so slots that arrive with a new
        // shader do not pass for ones the user added.
        addedSlot = slotInstanceAddedBy(timeline, source);
    }
    showMergedTimeline(std::move(timeline));
    if (thumbnails_) {
        // Base and merged timeline are the same from here on; the scope must be set before new
        // curves take their defaults from it.
        thumbnails_->syncCurveDefaultsScope(QVTimelineInspectorView::timeline());
        thumbnails_->linkBake().schedule();
    }
    if (colorPanel_) {
        colorPanel_->setSelectedRackEntryID(selectedRackEntryID_);
        // An invalid declaration offers no surface; the code validator tells the user why.
        const bool surface = LumethColorSurfaceAvailable(utf16FromUTF8(source));
        basicLanesView()->setEditorRightPanelToggleAvailable(surface);
        colorPanel_->setSurfaceEnabled(surface);
        // During a puck drag the panel places its own puck; it reads the lanes again afterwards.
        if (!colorPanel_->gestureInFlight()) colorPanel_->timelineDidChange();
        // Selecting the slot comes after timelineDidChange, since the panel has to have read the
        // new lanes before it can find the instance.
        if (addedSlot) colorPanel_->selectSlotInstance(*addedSlot);
    }
    // The strip reads the lanes view's current timeline, so it may only be refreshed after the
    // merge. The refresh can also move the selection when its entry is gone.
    refreshRack();
    if (compareControls_) compareControls_->timelineDidChange();
    if (sourceChanged) {
        // The source is recorded before onCodeCommitted runs, so a callback that applies a
        // timeline with the same source does not report it a second time.
        lastEffectiveShaderSource_ = source;
        if (onCodeCommitted) onCodeCommitted(source);
        lastSlotSignature_ = QVSlotRegistrySignature(QVTimelineInspectorView::timeline());
        releasePathDrivenLinks();
    }
}

void LumethInspectorView::showMergedTimeline(QVTimeline timeline) {
    // The schema's lanes come first, in schema order, each with the timeline's lane (keyposes,
    // link, code) where it has one; then the timeline's other lanes as they were.
    QVTimeline shown = timeline;
    // The copy keeps the timeline's other fields while its lanes are rebuilt. With schema lanes A,
    // B, C and timeline lanes B, X the result is A, B, C, X, where B is the timeline's lane
    // brought into line with the schema.
    shown.lanes.clear();
    std::vector<bool> used(timeline.lanes.size(), false);
    for (const QVLane& lane : availableLanes_) {
        // Lanes are matched by key and the first match wins. A second timeline lane with the same
        // key stays unmarked and is appended by the last loop, so no lane is lost.
        const auto found = std::find_if(timeline.lanes.begin(), timeline.lanes.end(),
                                        [&](const QVLane& l) { return l.key == lane.key; });
        if (found == timeline.lanes.end()) {
            shown.lanes.push_back(lane);
            continue;
        }
        used[static_cast<std::size_t>(found - timeline.lanes.begin())] = true;
        QVLane merged = *found;
        merged.applyTemplateCanonicalFrom(lane);
        shown.lanes.push_back(std::move(merged));
    }
    for (std::size_t i = 0; i < timeline.lanes.size(); ++i) {
        // Moving out of timeline is allowed here because shown has its own copy and the matched
        // lanes were copied in the first loop.
        if (!used[i]) shown.lanes.push_back(std::move(timeline.lanes[i]));
    }
    QVTimelineInspectorView::applyTimeline(std::move(shown));
}

std::optional<std::string> LumethInspectorView::slotInstanceAddedBy(const QVTimeline& timeline,
                                                                    const std::string& source) {
    const std::string signature = QVSlotRegistrySignature(timeline);
    // Without a provider the old signature is kept, so the addition is still noticed once one is
    // set.
    if (signature == lastSlotSignature_ || !availableLanesProvider) return std::nullopt;
    installAvailableLanes(availableLanesProvider(source, &timeline));
    const auto added = QVSlotFirstAddedInstance(lastSlotSignature_, signature);
    // Recorded before the rack test below, so an addition is reported once and a rack entry isn't
    // examined again at the next timeline. Only the first added instance is returned, however many
    // are new.
    lastSlotSignature_ = signature;
    // A new rack entry is no slot of the grading panel.
    if (!added || added->scope == kLumethRackScope) return std::nullopt;
    return added->instanceID;
}

void LumethInspectorView::releasePathDrivenLinks() {
    // A lane whose position the shader drives by a path cannot also follow a link, so its link
    // expression is removed. Without a host callback nothing is changed, since the release could
    // not be stored.
    std::set<std::string> pathDriven;
    for (const QVLane& lane : availableLanes_) {
        if (lane.positionPathDriven) pathDriven.insert(lane.key);
    }
    if (pathDriven.empty() || !onTimelineMutated) return;
    QVTimeline released = QVTimelineInspectorView::timeline();
    bool changed = false;
    for (QVLane& lane : released.lanes) {
        if (lane.linkExpression.empty() || !pathDriven.contains(lane.key)) continue;
        lane.linkExpression.clear();
        lane.positionPathDriven = true;
        changed = true;
    }
    if (!changed) return;
    // The edit goes to the renderer and the host directly. applyTimeline calls this method, so
    // calling it from here would start a nested pass.
    renderer_->setTimeline(released);
    onTimelineMutated(released);
}

void LumethInspectorView::setPlayheadFraction(double fraction) {
    QVTimelineInspectorView::setPlayheadFraction(fraction);
    // Stored before pushAudioTime and the rack rows below, which both read the member and not the
    // argument.
    playheadFraction_ = fraction;
    renderer_->setPlayheadFraction(fraction);
    renderer_->setClipDurationSeconds(clipDurationSeconds());
    pushAudioTime();
    if (colorPanel_) colorPanel_->reassertPreviewOverrides();
    // An entry switched on or off at the new playhead shows so in the strip; the strip is rebuilt
    // only then, not on every frame of playback.
    if (const LumethShaderRackView* strip = rackView()) {
        const QVTimeline& current = basicLanesView()->currentTimeline();
        const auto rows = rackRowsForTimeline(current, LumethRackEntryIDs(&current));
        // The rows are compared with what the first live strip shows, so a playhead move that
        // switches no entry costs a comparison but no rebuild.
        if (rows != strip->entries()) refreshRack();
    }
}

void LumethInspectorView::refreshColorReferencePickerAvailability() {
    if (colorPanel_) colorPanel_->presentationContextDidChange();
}

void LumethInspectorView::setClipProjectStartSec(double seconds) {
    QVTimelineInspectorView::setClipProjectStartSec(seconds);
    // Hosts may repeat the same start time; only a different one is pushed to the renderer. The
    // base class has been told in either case.
    if (seconds == clipTimelineStartSec_) return;
    clipTimelineStartSec_ = seconds;
    pushAudioTime();
}

void LumethInspectorView::pushAudioTime() {
    // A negative start means the clip has no known place in the project, so all three times go
    // back to unset together.
    if (clipTimelineStartSec_ < 0) {
        renderer_->audioTimelineTimeSec = -1;
        renderer_->setLinkTimelineSec(-1);
        renderer_->setClipTimelineStartSec(-1);
        return;
    }
    // Project time at the playhead: a clip starting at 10 s and lasting 4 s gives 12 s at fraction
    // 0.5. A negative duration is taken as 0, which leaves the time at the clip's start.
    const double time = clipTimelineStartSec_ + playheadFraction_ * std::max(clipDurationSeconds(), 0.0);
    renderer_->audioTimelineTimeSec = time;
    renderer_->setLinkTimelineSec(time);
    renderer_->setClipTimelineStartSec(clipTimelineStartSec_);
}

void LumethInspectorView::setMotionBlurShutterAngle(double degrees, std::int64_t samples) {
    QVTimelineInspectorView::setMotionBlurShutterAngle(degrees, samples);
    // The new angle has to be pushed by hand, because the renderer keeps its own copy of the
    // shutter settings.
    pushMotionBlur();
}

void LumethInspectorView::pushMotionBlur() {
    // The angle becomes a fraction of a full turn, so 180 degrees gives 0.5. Switching motion blur
    // off is expressed as a fraction of 0, while the sample count is still passed on.
    renderer_->motionBlurShutterFraction =
        motionBlurEnabled() ? static_cast<float>(motionBlurShutterAngle() / 360.0) : 0.0f;
    renderer_->motionBlurSamples = static_cast<std::int32_t>(motionBlurSamples());
}

LumethInspectorView::~LumethInspectorView() {
    // The browser goes first, then the colour panel.
    library_.reset();
    // Both work on the lanes view, which belongs to the base class and still exists at this point,
    // so they let go of it now and not during member destruction.
    if (colorPanel_) colorPanel_->invalidate();
    if (compareControls_) compareControls_->invalidate();
}

void LumethInspectorView::setAvailableLanes(std::vector<QVLane> lanes) {
    installAvailableLanes(std::move(lanes));
    // Installing changes only the schema; showing the current timeline again is what merges it
    // with the new lanes.
    applyTimeline(timeline());
}

void LumethInspectorView::installAvailableLanes(std::vector<QVLane> lanes) {
    availableLanes_ = std::move(lanes);
    // The renderer keeps its own copy of the schema and must get each new one, or the preview
    // would go on using the old templates. This method does not merge; callers that need the
    // merged lanes follow it with applyTimeline.
    renderer_->laneTemplates = availableLanes_;
    // The row filter holds a copy of the schema's keys, so it is rebuilt for the new lanes with
    // the setting left as it was.
    setHidesLanesWithoutTemplate(hidesLanesWithoutTemplate_);
}

void LumethInspectorView::setHidesLanesWithoutTemplate(bool hides) {
    hidesLanesWithoutTemplate_ = hides;
    // An empty function removes the filter, so rows without a schema lane are shown again.
    std::function<bool(const QVLane&)> filter;
    if (hides) {
        std::set<std::string> keys;
        for (const QVLane& lane : availableLanes_) keys.insert(lane.key);
        filter = [keys = std::move(keys)](const QVLane& lane) { return keys.contains(lane.key); };
    }
    basicLanesView()->setRowFilter(std::move(filter));
    refreshConstantsButton();
}

void LumethInspectorView::refreshAvailableLanes(const std::string& source) {
    // The provider gets a null timeline here and has only the source to go by, unlike the calls in
    // applyTimeline.
    if (availableLanesProvider) setAvailableLanes(availableLanesProvider(source, nullptr));
}

// --- rack ---------------------------------------------------------------------------------------

LumethShaderRackView* LumethInspectorView::buildRackStrip() {
    // The strip is made without a parent and handed to whoever asked for it. This class keeps only
    // a guarded pointer, which turns null when the strip is deleted.
    auto* strip = new LumethShaderRackView;
    QPointer<LumethInspectorView> weakSelf(this);
    strip->onSelectEntry = [weakSelf](const std::string& entryID) {
        // Picks made in the strip are the user's, so they are persisted and are subject to the
        // popover's limits; selections made by code pass false.
        if (!weakSelf.isNull()) weakSelf->rackSelectEntry(entryID, true);
    };
    strip->onSetEntryEnabled = [weakSelf](const std::string& entryID, bool enabled) {
        if (!weakSelf.isNull()) weakSelf->rackSetEntryEnabled(entryID, enabled);
    };
    strip->onMoveEntry = [weakSelf](const std::string& entryID, long target) {
        if (!weakSelf.isNull()) weakSelf->rackMoveEntry(entryID, target);
    };
    strip->onRemoveEntry = [weakSelf](const std::string& entryID) {
        if (!weakSelf.isNull()) weakSelf->rackRemoveEntry(entryID);
    };
    strip->onAddTapped = [weakSelf](QWidget*) {
        if (!weakSelf.isNull()) weakSelf->rackAdd();
    };
    strip->onSetPreviewMode = [weakSelf](const std::string& entryID, long mode) {
        if (!weakSelf.isNull()) weakSelf->rackSetPreviewMode(mode, entryID);
    };
    // Dead strips are removed before the emptiness test, otherwise a strip that closed earlier
    // would keep the next one from counting as the first.
    std::erase_if(rackViews_, [](const QPointer<LumethShaderRackView>& shown) { return shown.isNull(); });
    // The first strip starts the view's preview afresh; one built while another shows (the Values
    // popover's) joins the preview under way.
    const bool first = rackViews_.empty();
    rackViews_.emplace_back(strip);
    if (first) rackSetPreviewMode(0, std::nullopt);
    observeKeyposePopoverLifecycle();
    refreshRack();
    return strip;
}

LumethShaderRackView* LumethInspectorView::rackView() const {
    for (const auto& strip : rackViews_) {
        if (!strip.isNull()) return strip.data();
    }
    return nullptr;
}

void LumethInspectorView::refreshRack() {
    // No strip means no work, and also no reconciliation: a pending or vanished selection is
    // settled only once a strip exists.
    if (rackView() == nullptr) return;
    const QVTimeline& current = basicLanesView()->currentTimeline();
    // LumethRackEntryIDs has to return at least one ID, since front() is taken below and in
    // reconcileRackSelection.
    const std::vector<std::string> ids = LumethRackEntryIDs(&current);
    auto rows = rackRowsForTimeline(current, ids);
    // This may select another entry or end the preview, and either can lead back into this method.
    // The nested call finds the state already settled; the selection is therefore read only after
    // this line.
    reconcileRackSelection(ids);
    const std::string selected = selectedRackEntryID_.empty() ? ids.front() : selectedRackEntryID_;
    auto refused = nonSelectableRackEntries(ids, selected);
    std::optional<std::string> reason;
    // The reason is given only when some entry is refused; an absent or empty set leaves the strip
    // without an explanation.
    if (refused && !refused->empty()) reason = LumethLocalized("No keypose at the current frame");
    const std::optional<std::string> previewEntry =
        rackPreview_.entryID.empty() ? std::nullopt : std::optional(rackPreview_.entryID);
    // A strip's own callback may have led here and rebuild the strips: walk a copy.
    const auto strips = rackViews_;
    for (const auto& strip : strips) {
        if (!strip.isNull()) strip->applyEntries(rows, selected, rackPreview_.mode, previewEntry, refused, reason);
    }
}

std::vector<LumethRackEntry> LumethInspectorView::rackRowsForTimeline(const QVTimeline& timeline,
                                                                      const std::vector<std::string>& entryIDs) const {
    return LumethRackRows(timeline, entryIDs, playheadFractionForRack());
}

double LumethInspectorView::playheadFractionForRack() const { return playheadFraction_; }

void LumethInspectorView::rackAdd() {
    // A full rack's "+" is disabled and says why.
    if (LumethRackAddRefusal(LumethRackEntryIDs(&timeline()).size())) return;
    auto added = LumethRackAddingEntry(timeline());
    if (!added) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "%s",
                                     "[Lumeth] shader append minted no entry id - nothing added");
        return;
    }
    // The entry has to be in the timeline before it is selected, or the next reconciliation would
    // not find it. The new ID goes to the host with the commit where the selecting callback is
    // set, so the selection below isn't persisted separately.
    commitRackTimeline(added->timeline, added->entryID);
    rackSelectEntry(added->entryID, false);
}

void LumethInspectorView::rackRemoveEntry(const std::string& entryID) {
    auto removal = LumethRackRemovingEntry(timeline(), entryID);
    if (!removal) return;
    // The neighbour is selected before the commit, the reverse of adding. Otherwise the refresh
    // during the commit could find the selected entry gone and fall back to the first one.
    rackSelectEntry(removal->neighbourID, false);
    commitRackTimeline(removal->timeline, removal->neighbourID);
}

void LumethInspectorView::rackMoveEntry(const std::string& entryID, long targetIndex) {
    // A move that yields no timeline is not committed, so the host gets no empty edit.
    if (auto moved = LumethRackMovingEntry(timeline(), entryID, targetIndex)) commitRackTimeline(*moved);
}

void LumethInspectorView::rackSetEntryEnabled(const std::string& entryID, bool enabled) {
    // The switch is applied at the playhead, because an entry can be on at one time and off at
    // another.
    if (auto edited = LumethRackSettingEntryEnabled(timeline(), entryID, enabled, playheadFractionForRack())) {
        commitRackTimeline(*edited);
    }
}

void LumethInspectorView::commitRackTimeline(const QVTimeline& edited, const std::optional<std::string>& selecting) {
    // The snapshot and the schema are brought up to date first, so that a host callback that reads
    // either sees the edited rack.
    LumethSetTimelineSnapshot(&edited);
    if (availableLanesProvider) installAvailableLanes(availableLanesProvider("", &edited));
    // Exactly one callback hears the commit at most. The selecting one is preferred because it
    // carries timeline and selection in a single call; without it, or without an ID, the plain one
    // is used.
    if (selecting && !selecting->empty() && onRackTimelineMutatedSelecting) {
        onRackTimelineMutatedSelecting(edited, *selecting);
    } else if (onTimelineMutated) {
        onTimelineMutated(edited);
    }
    applyTimeline(edited);
    refreshRack();
}

bool LumethInspectorView::rackShowsLaneInConstants(const QVLane& lane) const {
    return LumethRackShowsLaneInConstants(basicLanesView()->currentTimeline(), lane, selectedRackEntryID_);
}

// --- selection and preview -----------------------------------------------------------------------

void LumethInspectorView::rackSelectEntry(const std::string& entryID, bool persist) {
    // persist marks a choice by the user. It makes the open popover's limits apply and lets the
    // choice reach the host; code that follows a timeline or a guide passes false and skips both.
    if (entryID.empty()) return;
    // While the keypose popover is open the user can only pick an entry it covers.
    const std::set<std::string> covered = basicLanesView()->openKeyposePopoverLayerKeys();
    if (persist && !covered.empty() && !covered.contains(entryID)) return;
    // Compared before the member is overwritten. The instance state is written even when the entry
    // is unchanged, so a newly created state still learns the selection.
    const bool same = entryID == selectedRackEntryID_;
    selectedRackEntryID_ = entryID;
    const auto state = QVInstanceStateEnsureForAPI(apiManager_);
    if (state) state->setSelectedRackEntryID(entryID);
    if (same) return;
    // Show-selection shows one entry's matte; another entry ends it.
    if (state && state->boolValue(kLumethCompareSelectionKey)) {
        state->setValue(kLumethCompareSelectionKey, false);
        NotificationCenter::defaultCenter().post(Notification{kLumethCompareStateDidChangeNotification, nullptr, {}});
        if (basicLanesView()->onBoundaryPreviewNeedsRender) basicLanesView()->onBoundaryPreviewNeedsRender();
    }
    rackSelectionDidChange();
    // A timeline without rack instances has only its implicit entry, so there is no choice worth
    // storing.
    if (persist && !QVTimelineSlotInstanceIDs(timeline(), kLumethRackScope).empty() && onRackSelectionPersist) {
        onRackSelectionPersist(entryID);
    }
}

void LumethInspectorView::rackSelectionDidChange() {
    QVTimelineLanesView* lanes = basicLanesView();
    // The provider gets an empty source, so the lanes have to come from the timeline passed with
    // it.
    if (availableLanesProvider) installAvailableLanes(availableLanesProvider("", &lanes->currentTimeline()));
    const bool racked = !QVTimelineSlotInstanceIDs(lanes->currentTimeline(), kLumethRackScope).empty();
    // Without rack instances there are no layers to tell apart, so no key is set as active.
    lanes->setActiveLayerKey(racked ? std::optional(selectedRackEntryID_) : std::nullopt);
    // The lane filter follows the selection: show the lanes again, and ask whether the newly
    // selected entry has values left unanimated.
    lanes->setTimeline(lanes->currentTimeline());
    refreshConstantsButton();
    if (colorPanel_) colorPanel_->setSelectedRackEntryID(selectedRackEntryID_);
    if (compareControls_) compareControls_->timelineDidChange();
    if (onRackSelectionChanged) onRackSelectionChanged(selectedRackEntryID_);
    redrawMiniViewer();
    // The strip follows selections made by code too.
    refreshRack();
}

void LumethInspectorView::applyPersistedRackSelection(const std::optional<std::string>& stored) {
    const std::vector<std::string> ids = LumethRackEntryIDs(&timeline());
    // A missing or empty stored ID stands for the first entry.
    const std::string candidate = stored && !stored->empty() ? *stored : ids.front();
    if (candidate.empty() || candidate == selectedRackEntryID_) {
        // The wanted entry is already selected, so a request still waiting from earlier is
        // dropped; otherwise it could take over later.
        pendingRackSelectionID_.reset();
        return;
    }
    // The timeline and the stored selection arrive in either order.
    if (std::find(ids.begin(), ids.end(), candidate) == ids.end()) {
        // The entry isn't in the timeline yet. The ID is kept until reconcileRackSelection sees a
        // timeline that holds it.
        pendingRackSelectionID_ = candidate;
        return;
    }
    pendingRackSelectionID_.reset();
    // The selection came from storage, so it is not written back.
    rackSelectEntry(candidate, false);
    refreshRack();
}

void LumethInspectorView::reconcileRackSelection(const std::vector<std::string>& entryIDs) {
    const auto holds = [&](const std::string& id) { return std::find(entryIDs.begin(), entryIDs.end(), id) != entryIDs.end(); };
    // The pending ID is tried before the fallback below. With "0" selected and "2" pending, the
    // entries "0", "2" select "2"; if "2" is later removed, the selection returns to "0".
    if (pendingRackSelectionID_ && !pendingRackSelectionID_->empty() && holds(*pendingRackSelectionID_)) {
        // The pending ID is cleared before the selection is made, because selecting refreshes the
        // rack and comes back here.
        const std::string pending = *std::exchange(pendingRackSelectionID_, std::nullopt);
        rackSelectEntry(pending, false);
    }
    // An empty selection is left alone; refreshRack shows the first entry as selected in that
    // case.
    if (!selectedRackEntryID_.empty() && !holds(selectedRackEntryID_)) rackSelectEntry(entryIDs.front(), false);
    if (!rackPreview_.entryID.empty() && !holds(rackPreview_.entryID)) rackSetPreviewMode(0, std::nullopt);
}

std::optional<std::set<std::string>> LumethInspectorView::nonSelectableRackEntries(
    const std::vector<std::string>& entryIDs, const std::string& selected) const {
    return LumethRackNonSelectableEntries(entryIDs, basicLanesView()->openKeyposePopoverLayerKeys(), selected);
}

void LumethInspectorView::rackSetPreviewMode(long mode, const std::optional<std::string>& entryID) {
    const LumethRackPreview wanted = LumethRackPreviewForRequest(rackPreview_, mode, entryID.value_or(""));
    const auto state = QVInstanceStateForAPI(apiManager_);
    // Absent or mistyped stored values read as mode 0 and no entry. The early return needs both
    // the member and the stored state to match: if the wanted mode is 0 but the state still holds
    // 2, the method goes on and overwrites it.
    const auto storedMode = state ? state->value(kLumethRackPreviewModeKey) : nlohmann::json();
    const auto storedEntry = state ? state->value(kLumethRackPreviewEntryKey) : nlohmann::json();
    const bool stateAgrees = !state || ((storedMode.is_number() ? storedMode.get<long>() : 0) == wanted.mode &&
                                        (storedEntry.is_string() ? storedEntry.get<std::string>() : "") == wanted.entryID);
    if (wanted == rackPreview_ && stateAgrees) return;
    // Set before refreshRack, which reads it and may call this method again through the
    // reconciliation; the repeated request then finds everything equal and returns.
    rackPreview_ = wanted;
    renderer_->rackPreviewMode = wanted.mode;
    renderer_->rackPreviewEntryID = wanted.entryID;
    if (state) {
        state->setValue(kLumethRackPreviewModeKey, wanted.mode);
        state->setValue(kLumethRackPreviewEntryKey, wanted.entryID);
    }
    redrawMiniViewer();
    if (onBoundaryPreviewNeedsRender) onBoundaryPreviewNeedsRender();
    refreshRack();
}

void LumethInspectorView::observeKeyposePopoverLifecycle() {
    // This runs for every strip built, so the earlier observations are dropped first; otherwise
    // each notification would be handled once per strip.
    popoverObservations_.clear();
    auto& center = NotificationCenter::defaultCenter();
    QPointer<LumethInspectorView> weakSelf(this);
    for (const char* name : {kQVStaticValuesPopoverDidOpenNotification, kQVStaticValuesPopoverDidCloseNotification,
                             kQVStaticValuesPopoverDidNavigateNotification}) {
        const bool closed = std::string_view(name) == kQVStaticValuesPopoverDidCloseNotification;
        // Only notifications sent by this inspector's own lanes view are observed, so popovers of
        // other inspectors have no effect here.
        popoverObservations_.emplace_back(
            center, center.addObserver(name, basicLanesView(), [weakSelf, closed](const Notification&) {
                if (weakSelf.isNull()) return;
                // Closing ends a preview; either way the strip's refused entries follow the popover
                // (a closed one refuses none, even when the preview was already off).
                if (closed) weakSelf->rackSetPreviewMode(0, std::nullopt);
                weakSelf->refreshRack();
            }));
    }
}

void LumethInspectorView::redrawMiniViewer() {
    if (QVMiniViewerView* mini = LumethFindMiniViewer(this)) mini->setNeedsDisplay();
}

// --- timing tours --------------------------------------------------------------------------------

void LumethInspectorView::guidePrepareDefaultRackSelection() {
    if (guideRackSelectionActive_) return;  // once per run
    guideRackSelectionActive_ = true;
    // Remembers the user's selection before entry "0" is chosen. Without the guard above, a second
    // call would save "0" and lose it.
    guideSavedRackSelectionID_ = selectedRackEntryID_;
    rackSelectEntry("0", false);
}

void LumethInspectorView::guideRestoreRackSelection() {
    if (!guideRackSelectionActive_) return;
    const std::string saved = std::exchange(guideSavedRackSelectionID_, std::string());
    guideRackSelectionActive_ = false;
    // rackSelectEntry ignores an empty ID, so a run that started without a selection is sent back
    // to entry "0".
    rackSelectEntry(saved.empty() ? "0" : saved, false);
}

QVTimingGuideConfig LumethInspectorView::timingGuideConfig() {
    QPointer<LumethInspectorView> weakSelf(this);
    LumethGuideInspectorAccess access;
    access.currentTimeline = [weakSelf]() -> const QVTimeline* {
        return weakSelf.isNull() ? nullptr : &weakSelf->basicLanesView()->currentTimeline();
    };
    access.playheadFraction = [weakSelf] {
        return weakSelf.isNull() ? 0.0 : weakSelf->basicLanesView()->model().playheadFraction();
    };
    access.applyTimeline = [weakSelf](const QVTimeline& edited) {
        if (weakSelf.isNull()) return;
        // Guide edits are shown first and reported to the host afterwards, the reverse of
        // commitRackTimeline.
        weakSelf->applyTimeline(edited);
        if (weakSelf->onTimelineMutated) weakSelf->onTimelineMutated(edited);
    };
    return LumethBasicTimingGuideConfig(makeTimingGuideConfig(), std::move(access));
}

void LumethInspectorView::commitCode(const std::string& code, std::optional<std::vector<QVCodeTab>> tabs) {
    QVTimeline edited = timeline();
    // The key carries the selected rack entry, so each entry's code has its own lane. A missing
    // lane is created below with that key.
    const std::string key = LumethRackLaneKey(selectedRackEntryID_, kLumethCodeLaneKey);
    auto lane = std::find_if(edited.lanes.begin(), edited.lanes.end(), [&](const QVLane& l) { return l.key == key; });
    if (lane == edited.lanes.end()) {
        QVLane made = QVLane::laneWithKey(key, std::string(kLumethCodeLaneKey));
        made.valueType = kQVValueTypeCode;
        made.animatable = false;
        edited.lanes.push_back(std::move(made));
        // push_back may have moved the lanes, so the iterator is taken anew.
        lane = std::prev(edited.lanes.end());
    }
    lane->codeString = code;
    // Absent tabs leave the lane's tabs as they are, an empty list removes them, and a filled list
    // replaces them.
    if (tabs) lane->codeTabs = tabs->empty() ? std::nullopt : std::move(tabs);
    applyTimeline(edited);
    // The host gets the timeline as the view now holds it, merged with the schema, and not the
    // local copy.
    if (onTimelineMutated) onTimelineMutated(timeline());
}

QVCodeEditorView* LumethInspectorView::openCodeEditor() {
    // The schema's code lane brings the editor's hooks and save settings; the timeline's the code.
    const std::string key = LumethRackLaneKey(selectedRackEntryID_, kLumethCodeLaneKey);
    // The built-in code lane is the fallback when the schema has none for this entry.
    QVLane lane = LumethCodeLane();
    for (const QVLane& schemaLane : availableLanes_) {
        if (schemaLane.key == key) lane = schemaLane;
    }
    for (const QVLane& shown : timeline().lanes) {
        if (shown.key != key) continue;
        lane.codeString = shown.codeString;
        lane.codeTabs = shown.codeTabs;
        lane.codeSaveName = shown.codeSaveName;
    }
    // The editor open before keeps its text for the one that replaces it.
    if (codeEditor_) codeDrafts_[codeEditorKey_] = codeEditor_->draft();
    // Looked up after the open editor's draft was stored, so reopening the same entry gets its
    // latest text back. A draft is kept per lane key and is passed along with the lane's committed
    // code.
    const auto kept = codeDrafts_.find(key);
    auto* editor = new QVCodeEditorView(lane, kept != codeDrafts_.end() ? std::optional(kept->second) : std::nullopt);
    QPointer<LumethInspectorView> weakView(this);
    editor->onCommit = [weakView](const std::string& image, const std::vector<QVCodeTab>& tabs) {
        if (!weakView.isNull()) weakView->commitCode(image, tabs);
    };
    // The old popover may go now that its editor's draft has been taken; deleting a null pointer
    // does nothing.
    delete codePopover_;
    codeEditor_ = editor;
    codeEditorKey_ = key;
    codePopover_ = new Popover(this);
    codePopover_->setObjectName("LumethCodePopover");
    codePopover_->setContent(editor);
    // Closing the popover (a click beside it, Escape) keeps what was typed for the next opening.
    QObject::connect(codePopover_, &Popover::dismissed, this, [this, editor = QPointer<QVCodeEditorView>(editor), key] {
        // The editor is held by a guarded pointer because the popover can report its dismissal
        // after the editor is gone; there is then no text left to keep.
        if (editor) codeDrafts_[key] = editor->draft();
    });
    codePopover_->showAnchored(codeButton_, Popover::ArrowEdge::top);
    return editor;
}

void LumethInspectorView::setMotionBlurEnabled(bool enabled) {
    QVTimelineInspectorView::setMotionBlurEnabled(enabled);
    // Blocking the signal keeps the toggled handler from running, so this method changes the view
    // and the renderer but stores nothing. A caller that wants the setting stored calls
    // onMotionBlurChanged itself.
    const QSignalBlocker quiet(motionBlurToggle_);
    motionBlurToggle_->setChecked(enabled);
    pushMotionBlur();
}

}  // namespace vantrel
