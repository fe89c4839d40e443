#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"

#include <QCheckBox>
#include <QPointer>
#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Core/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Core/Shell/LumethSchemaQueries.hpp"
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorLibrary.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/Render/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/QVCustomParams.hpp"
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
        if (onMotionBlurChanged) {
            onMotionBlurChanged(enabled, kMotionBlurDefaultSamples, 0, kMotionBlurDefaultShutterAngle);
        }
    });

    selectedRackEntryID_ = "0";
    setMiniViewerDelegate(std::make_shared<LumethMiniViewerRenderer>());

    colorPanel_ = std::make_unique<LumethColorPanelController>(basicLanesView());
    column->addWidget(colorPanel_->panel());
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
}

void LumethInspectorView::applyTimeline(QVTimeline timeline) {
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
    // The base constructor shows the first timeline before the strip exists.
    if (rackLayout_ != nullptr) rebuildRackStrip();
    // During a puck drag the panel places its own puck; it reads the lanes again afterwards.
    if (colorPanel_ && !colorPanel_->gestureInFlight()) colorPanel_->timelineDidChange();
}

LumethInspectorView::~LumethInspectorView() {
    if (colorPanel_) colorPanel_->invalidate();
}

void LumethInspectorView::setAvailableLanes(std::vector<QVLane> lanes) {
    availableLanes_ = std::move(lanes);
    if (auto* renderer = dynamic_cast<LumethMiniViewerRenderer*>(miniViewerDelegate())) {
        renderer->laneTemplates = availableLanes_;
    }
    setHidesLanesWithoutTemplate(hidesLanesWithoutTemplate_);
    applyTimeline(timeline());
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

void LumethInspectorView::commitCode(const std::string& code) {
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
    applyTimeline(edited);
    refreshAvailableLanes(code);
    if (onTimelineMutated) onTimelineMutated(timeline());
    if (onCodeCommitted) onCodeCommitted(code);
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
    HelpContent content = helpContentProvider();
    auto* panel = new QVHelpPanel(QString::fromStdString(content.title), QString::fromStdString(content.icon),
                                  std::move(content.guides), std::move(content.sections));
    // Wrapped texts need the panel's height at its width, which the popover's own sizing misses.
    panel->setMinimumHeight(panel->heightForWidth(QVHelpPanel::kWidth));
    delete helpPopover_;
    helpPopover_ = new Popover(this);
    helpPopover_->setObjectName("LumethHelpPopover");
    helpPopover_->setContent(panel);
    // The notification may come from any thread; the panel is asked on the main thread while it exists.
    QPointer<QVHelpPanel> weakPanel(panel);
    helpRefresh_.reset();
    if (!content.refreshNotificationName.empty()) {
        auto& center = NotificationCenter::defaultCenter();
        helpRefresh_ = NotificationObservation(
            center, center.addObserver(content.refreshNotificationName, nullptr, [weakPanel](const Notification&) {
                DispatchQueue::main().async([weakPanel] {
                    if (!weakPanel.isNull()) weakPanel->refreshGuides();
                });
            }));
    }
    helpPopover_->showAnchored(helpButton_, Popover::ArrowEdge::top);
    return panel;
}

void LumethInspectorView::setMotionBlurEnabled(bool enabled) {
    const QSignalBlocker quiet(motionBlurToggle_);
    motionBlurToggle_->setChecked(enabled);
}

bool LumethInspectorView::motionBlurEnabled() const { return motionBlurToggle_->isChecked(); }

}  // namespace vantrel
