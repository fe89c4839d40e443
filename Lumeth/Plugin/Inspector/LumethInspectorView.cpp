#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"

#include <QCheckBox>
#include <QPointer>
#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Core/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Core/Shell/LumethSchemaQueries.hpp"
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorLibrary.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorThumbnails.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/Render/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/ShaderModel/Language/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/UI/QVCodeEditorView.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

LumethInspectorView::LumethInspectorView(FxAPIManager* apiManager, bool loopEnabled, bool maintainTimingEnabled,
                                         int activeTab, std::vector<QVLane> availableLanes, QVTimeline timeline,
                                         QWidget* parent)
    : QVTimelineInspectorView(std::move(timeline), activeTab, parent),
      apiManager_(apiManager),
      loopEnabled_(loopEnabled),
      maintainTimingEnabled_(maintainTimingEnabled),
      availableLanes_(std::move(availableLanes)) {
    setObjectName("LumethInspectorView");
    auto* column = static_cast<QVBoxLayout*>(layout());

    rackStrip_ = new QWidget(this);
    rackStrip_->setObjectName("LumethRackStrip");
    rackLayout_ = new QHBoxLayout(rackStrip_);
    rackLayout_->setContentsMargins(8, 0, 8, 0);
    rackLayout_->setSpacing(4);
    column->insertWidget(column->indexOf(tabBar()), rackStrip_);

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
    helpButton_ = new QToolButton(options);
    helpButton_->setObjectName("LumethHelpButton");
    helpButton_->setIcon(Symbols::icon("questionmark.circle", palette().color(QPalette::WindowText), 16));
    helpButton_->setToolTip(tr("Help"));
    helpButton_->setAutoRaise(true);
    optionsRow_->addWidget(helpButton_);
    QObject::connect(helpButton_, &QToolButton::clicked, this, [this] { openHelpPanel(); });
    column->insertWidget(column->indexOf(tabBar()), options);

    // The kit's own handler: the switch is stored in the kit's motion-blur parameter.
    onMotionBlurChanged = [this](bool enabled, int samples, int technique, double shutterAngle) {
        const nlohmann::json settings = {
            {"enabled", enabled}, {"samples", samples}, {"technique", technique}, {"shutterAngle", shutterAngle}};
        QVPerformUndoable(apiManager_, this, std::nullopt, [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
            QVWriteCustomParamString(setting, settings.dump(), kQVMotionBlurParameterID);
        });
    };
    QObject::connect(motionBlurToggle_, &QCheckBox::toggled, this, [this](bool enabled) {
        setMotionBlurEnabled(enabled);
        if (onMotionBlurChanged) {
            onMotionBlurChanged(enabled, kMotionBlurDefaultSamples, 0, kMotionBlurDefaultShutterAngle);
        }
    });

    selectedRackEntryID_ = "0";
    // The preview belongs to this instance; its times stay unset until the host places the clip.
    renderer_ = std::make_shared<LumethMiniViewerRenderer>();
    renderer_->setLinkSelfUUID(QVInstanceUUIDForAPI(apiManager));
    renderer_->audioTimelineTimeSec = -1;
    renderer_->setLinkTimelineSec(-1);
    renderer_->setClipTimelineStartSec(-1);
    setMiniViewerDelegate(renderer_);
    // The plug-in replaces these with its instance's own feed files.
    setMiniViewerDescriptorPath("/tmp/mesh-miniviewer.json");
    setMiniViewerRequestPath("/tmp/mesh-miniviewer-request.json");
    thumbnails_ = std::make_unique<LumethInspectorThumbnails>(*this, apiManager);

    colorPanel_ = std::make_unique<LumethColorPanelController>(basicLanesView(), apiManager_);
    colorPanel_->setMiniViewer(miniViewer());
    colorPanel_->onCodeCommitted = [this](const std::string& source) { refreshAvailableLanes(source); };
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
    // The base constructor showed the timeline before the schema was known.
    applyTimeline(QVTimelineInspectorView::timeline());
    library_ = std::make_unique<LumethInspectorLibrary>(*this, LumethLocalCatalog::shared());
    LumethInspectorThumbnails::bakeBuiltinThumbnails(LumethLocalCatalog::shared());
}

LumethMiniViewerRenderer& LumethInspectorView::miniViewerRenderer() const { return *renderer_; }

void LumethInspectorView::showEvent(QShowEvent* event) {
    QVTimelineInspectorView::showEvent(event);
    if (isDetachedCopy()) return;
    autostartIntroGuideOnceWithSeenKey("LumethIntroSeen");
    thumbnails_->scheduleLinkThumbnailBake();
}

void LumethInspectorView::applyTimeline(QVTimeline timeline) {
    const std::string source = LumethShaderSourceFromTimeline(&timeline, selectedRackEntryID_);
    const bool sourceChanged = source != lastEffectiveShaderSource_.value_or("");
    std::optional<std::string> addedSlot;
    if (sourceChanged) {
        if (availableLanesProvider) installAvailableLanes(availableLanesProvider(source, &timeline));
    } else {
        addedSlot = slotInstanceAddedBy(timeline, source);
    }
    showMergedTimeline(std::move(timeline));
    if (thumbnails_) {
        thumbnails_->syncCurveDefaultsScope(QVTimelineInspectorView::timeline());
        thumbnails_->scheduleLinkThumbnailBake();
    }
    if (colorPanel_) {
        colorPanel_->setSelectedRackEntryID(selectedRackEntryID_);
        // An invalid declaration offers no surface; the code validator tells the user why.
        colorPanel_->setSurfaceEnabled(LumethColorSurfaceAvailable(utf16FromUTF8(source)));
        // During a puck drag the panel places its own puck; it reads the lanes again afterwards.
        if (!colorPanel_->gestureInFlight()) colorPanel_->timelineDidChange();
        if (addedSlot) colorPanel_->selectSlotInstance(*addedSlot);
    }
    // The base constructor shows the first timeline before the strip exists.
    if (rackLayout_ != nullptr) rebuildRackStrip();
    if (sourceChanged) {
        lastEffectiveShaderSource_ = source;
        if (onCodeCommitted) onCodeCommitted(source);
        lastSlotSignature_ = QVSlotRegistrySignature(QVTimelineInspectorView::timeline());
        releasePathDrivenLinks();
    }
    // A stored selection that arrived before its entry is taken once the rack holds it (last, as
    // selecting shows the timeline again for the entry).
    if (!pendingRackSelectionID_.empty()) {
        const auto ids = LumethRackEntryIDs(&QVTimelineInspectorView::timeline());
        if (std::find(ids.begin(), ids.end(), pendingRackSelectionID_) != ids.end()) {
            setSelectedRackEntryID(std::exchange(pendingRackSelectionID_, std::string()));
        }
    }
}

void LumethInspectorView::showMergedTimeline(QVTimeline timeline) {
    // The schema's lanes come first, in schema order, each with the timeline's lane (keyposes,
    // link, code) where it has one; then the timeline's other lanes as they were.
    QVTimeline shown = timeline;
    shown.lanes.clear();
    std::vector<bool> used(timeline.lanes.size(), false);
    for (const QVLane& lane : availableLanes_) {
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
        if (!used[i]) shown.lanes.push_back(std::move(timeline.lanes[i]));
    }
    QVTimelineInspectorView::applyTimeline(std::move(shown));
}

std::optional<std::string> LumethInspectorView::slotInstanceAddedBy(const QVTimeline& timeline,
                                                                    const std::string& source) {
    const std::string signature = QVSlotRegistrySignature(timeline);
    if (signature == lastSlotSignature_ || !availableLanesProvider) return std::nullopt;
    installAvailableLanes(availableLanesProvider(source, &timeline));
    const auto added = QVSlotFirstAddedInstance(lastSlotSignature_, signature);
    lastSlotSignature_ = signature;
    // A new rack entry is no slot of the grading panel.
    if (!added || added->scope == kLumethRackScope) return std::nullopt;
    return added->instanceID;
}

void LumethInspectorView::releasePathDrivenLinks() {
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
    renderer_->setTimeline(released);
    onTimelineMutated(released);
}

void LumethInspectorView::setPlayheadFraction(double fraction) {
    QVTimelineInspectorView::setPlayheadFraction(fraction);
    playheadFraction_ = fraction;
    renderer_->setPlayheadFraction(fraction);
    renderer_->setClipDurationSeconds(clipDurationSeconds());
    pushAudioTime();
    if (colorPanel_) colorPanel_->reassertPreviewOverrides();
}

void LumethInspectorView::refreshColorReferencePickerAvailability() {
    if (colorPanel_) colorPanel_->presentationContextDidChange();
}

void LumethInspectorView::setClipProjectStartSec(double seconds) {
    QVTimelineInspectorView::setClipProjectStartSec(seconds);
    if (seconds == clipTimelineStartSec_) return;
    clipTimelineStartSec_ = seconds;
    pushAudioTime();
}

void LumethInspectorView::pushAudioTime() {
    if (clipTimelineStartSec_ < 0) {
        renderer_->audioTimelineTimeSec = -1;
        renderer_->setLinkTimelineSec(-1);
        renderer_->setClipTimelineStartSec(-1);
        return;
    }
    const double time = clipTimelineStartSec_ + playheadFraction_ * std::max(clipDurationSeconds(), 0.0);
    renderer_->audioTimelineTimeSec = time;
    renderer_->setLinkTimelineSec(time);
    renderer_->setClipTimelineStartSec(clipTimelineStartSec_);
}

void LumethInspectorView::setMotionBlurShutterAngle(double degrees, std::int64_t samples) {
    QVTimelineInspectorView::setMotionBlurShutterAngle(degrees, samples);
    pushMotionBlur();
}

void LumethInspectorView::pushMotionBlur() {
    renderer_->motionBlurShutterFraction =
        motionBlurEnabled() ? static_cast<float>(motionBlurShutterAngle() / 360.0) : 0.0f;
    renderer_->motionBlurSamples = static_cast<std::int32_t>(motionBlurSamples());
}

LumethInspectorView::~LumethInspectorView() {
    // The browser goes first, then the colour panel.
    library_.reset();
    if (colorPanel_) colorPanel_->invalidate();
}

void LumethInspectorView::setAvailableLanes(std::vector<QVLane> lanes) {
    installAvailableLanes(std::move(lanes));
    applyTimeline(timeline());
}

void LumethInspectorView::installAvailableLanes(std::vector<QVLane> lanes) {
    availableLanes_ = std::move(lanes);
    renderer_->laneTemplates = availableLanes_;
    setHidesLanesWithoutTemplate(hidesLanesWithoutTemplate_);
}

void LumethInspectorView::setHidesLanesWithoutTemplate(bool hides) {
    hidesLanesWithoutTemplate_ = hides;
    std::function<bool(const QVLane&)> filter;
    if (hides) {
        std::set<std::string> keys;
        for (const QVLane& lane : availableLanes_) keys.insert(lane.key);
        filter = [keys = std::move(keys)](const QVLane& lane) { return keys.contains(lane.key); };
    }
    basicLanesView()->model().setRowFilter(std::move(filter));
    basicLanesView()->update();
}

void LumethInspectorView::refreshAvailableLanes(const std::string& source) {
    if (availableLanesProvider) setAvailableLanes(availableLanesProvider(source, nullptr));
}

void LumethInspectorView::rebuildRackStrip() {
    for (auto& [id, chip] : rackChips_) delete chip;
    rackChips_.clear();
    const auto ids = LumethRackEntryIDs(&timeline());
    const auto labels = LumethRackEntryLabels(&timeline());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto* chip = new QToolButton(rackStrip_);
        chip->setObjectName(QString::fromStdString("LumethRackChip-" + ids[i]));
        chip->setText(QString::fromStdString(i < labels.size() ? labels[i] : ids[i]));
        chip->setCheckable(true);
        chip->setChecked(ids[i] == selectedRackEntryID_);
        chip->setAutoRaise(true);
        QObject::connect(chip, &QToolButton::clicked, this, [this, id = ids[i]] { chooseRackEntry(id); });
        rackLayout_->addWidget(chip);
        rackChips_.emplace_back(ids[i], chip);
    }
    rackStrip_->setVisible(ids.size() >= 2);
}

QToolButton* LumethInspectorView::rackChip(const std::string& entryID) const {
    for (const auto& [id, chip] : rackChips_) {
        if (id == entryID) return chip;
    }
    return nullptr;
}

void LumethInspectorView::setSelectedRackEntryID(std::string entryID) {
    selectedRackEntryID_ = std::move(entryID);
    for (const auto& [id, chip] : rackChips_) chip->setChecked(id == selectedRackEntryID_);
    refreshAvailableLanes(LumethShaderSourceFromTimeline(&timeline(), selectedRackEntryID_));
    if (colorPanel_) colorPanel_->setSelectedRackEntryID(selectedRackEntryID_);
    if (onRackSelectionChanged) onRackSelectionChanged(selectedRackEntryID_);
}

void LumethInspectorView::chooseRackEntry(const std::string& entryID) {
    setSelectedRackEntryID(entryID);
    if (onRackSelectionPersist) onRackSelectionPersist(entryID);
}

void LumethInspectorView::applyPersistedRackSelection(const std::optional<std::string>& entryID) {
    const auto ids = LumethRackEntryIDs(&timeline());
    std::string candidate = entryID.value_or("");
    if (candidate.empty() && !ids.empty()) candidate = ids.front();
    if (candidate.empty() || candidate == selectedRackEntryID_) {
        pendingRackSelectionID_.clear();
        return;
    }
    if (std::find(ids.begin(), ids.end(), candidate) == ids.end()) {
        pendingRackSelectionID_ = std::move(candidate);
        return;
    }
    pendingRackSelectionID_.clear();
    setSelectedRackEntryID(std::move(candidate));
}

void LumethInspectorView::guidePrepareDefaultRackSelection() {
    if (guideSavedRackEntryID_) return;  // once per run
    guideSavedRackEntryID_ = selectedRackEntryID_;
    setSelectedRackEntryID("0");
}

void LumethInspectorView::guideRestoreRackSelection() {
    std::string saved = guideSavedRackEntryID_.value_or("0");
    guideSavedRackEntryID_.reset();
    setSelectedRackEntryID(saved.empty() ? "0" : std::move(saved));
}

void LumethInspectorView::commitCode(const std::string& code, std::optional<std::vector<QVCodeTab>> tabs) {
    QVTimeline edited = timeline();
    const std::string key = LumethRackLaneKey(selectedRackEntryID_, kLumethCodeLaneKey);
    auto lane = std::find_if(edited.lanes.begin(), edited.lanes.end(), [&](const QVLane& l) { return l.key == key; });
    if (lane == edited.lanes.end()) {
        QVLane made = QVLane::laneWithKey(key, std::string(kLumethCodeLaneKey));
        made.valueType = kQVValueTypeCode;
        made.animatable = false;
        edited.lanes.push_back(std::move(made));
        lane = std::prev(edited.lanes.end());
    }
    lane->codeString = code;
    if (tabs) lane->codeTabs = tabs->empty() ? std::nullopt : std::move(tabs);
    applyTimeline(edited);
    if (onTimelineMutated) onTimelineMutated(timeline());
}

QVCodeEditorView* LumethInspectorView::openCodeEditor() {
    // The schema's code lane brings the editor's hooks and save settings; the timeline's the code.
    const std::string key = LumethRackLaneKey(selectedRackEntryID_, kLumethCodeLaneKey);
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
    auto* editor = new QVCodeEditorView(lane);
    QPointer<LumethInspectorView> weakView(this);
    editor->onCommit = [weakView](const std::string& image, const std::vector<QVCodeTab>& tabs) {
        if (!weakView.isNull()) weakView->commitCode(image, tabs);
    };
    delete codePopover_;
    codePopover_ = new Popover(this);
    codePopover_->setObjectName("LumethCodePopover");
    codePopover_->setContent(editor);
    codePopover_->showAnchored(codeButton_, Popover::ArrowEdge::top);
    return editor;
}

void LumethInspectorView::setAIAccessoryView(QWidget* view) {
    delete aiAccessory_;
    aiAccessory_ = view;
    if (view != nullptr) {
        view->setParent(optionsRow_->parentWidget());
        optionsRow_->addWidget(view);
    }
}

QVHelpPanel* LumethInspectorView::openHelpPanel() {
    if (!helpContentProvider) return nullptr;
    return helpPopover_.show(*helpButton_, helpContentProvider());
}

void LumethInspectorView::setMotionBlurEnabled(bool enabled) {
    QVTimelineInspectorView::setMotionBlurEnabled(enabled);
    const QSignalBlocker quiet(motionBlurToggle_);
    motionBlurToggle_->setChecked(enabled);
    pushMotionBlur();
}

}  // namespace vantrel
