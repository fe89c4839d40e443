#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"

#include <QCheckBox>
#include <QPointer>
#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Core/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Core/Shell/LumethSchemaQueries.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Symbols.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"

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
    rebuildRackStrip();
}

void LumethInspectorView::applyTimeline(QVTimeline timeline) {
    QVTimelineInspectorView::applyTimeline(std::move(timeline));
    // The base constructor shows the first timeline before the strip exists.
    if (rackLayout_ != nullptr) rebuildRackStrip();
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
    if (onTimelineMutated) onTimelineMutated(edited);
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
