#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <set>

#include "Lumeth/Plugin/Core/Shell/LumethSchemaQueries.hpp"
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "Lumeth/Plugin/ShaderModel/Language/LumethLocalization.hpp"
#include "Platform/UI/Palette.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

namespace {

constexpr std::size_t kMaxRings = 2;

}  // namespace

LumethColorPanelController::LumethColorPanelController(QVTimelineLanesView* lanesView) : lanesView_(lanesView) {
    panel_ = new QWidget;
    panel_->setObjectName("LumethColorPanel");
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* title = new QLabel(QString::fromStdString(LumethLocalized("Colour")), panel_);
    title->setFont(Palette::systemFont(Palette::kSystemFontSize, QFont::DemiBold));
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (std::size_t ring = 0; ring < kMaxRings; ++ring) {
        auto* circle = new LumethSurfaceCircleView(panel_);
        circle->setMinimumSize(170, 170);
        circle->onDragBegan = [this, ring](std::size_t puck) { puckDragBegan(ring, puck); };
        circle->onPuckMovedTo = [this, ring](std::size_t puck, LumethPuckPoint p) { puckMoved(ring, puck, p); };
        circle->onDragEnded = [this](std::size_t) { endPuckDrag(); };
        circle->onResetToCentre = [this, ring](std::size_t puck) { recentre(ring, puck); };
        row->addWidget(circle);
        circles_.push_back(circle);
    }
    column->addLayout(row);
    hint_ = new QLabel(panel_);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QString("color: %1;").arg(Palette::secondary().name()));
    column->addWidget(hint_);
    timelineDidChange();
}

LumethColorPanelController::~LumethColorPanelController() {
    invalidate();
    // A panel nobody placed goes with the controller.
    if (!panel_.isNull() && panel_->parent() == nullptr) delete panel_.data();
}

LumethSurfaceCircleView* LumethColorPanelController::circle(std::size_t ring) const {
    return ring < circles_.size() ? circles_[ring].data() : nullptr;
}

void LumethColorPanelController::invalidate() {
    if (invalidated_ || panel_.isNull()) {
        invalidated_ = true;
        return;
    }
    endPuckDrag();
    invalidated_ = true;
}

const QVTimeline* LumethColorPanelController::currentTimeline() const {
    return lanesView_ != nullptr ? &lanesView_->currentTimeline() : nullptr;
}

std::string LumethColorPanelController::entrySource() const {
    return LumethShaderSourceFromTimeline(currentTimeline(), selectedRackEntryID_);
}

double LumethColorPanelController::editFraction() const {
    return lanesView_ != nullptr ? lanesView_->model().playheadFraction() : 0.0;
}

std::optional<QVTimeline> LumethColorPanelController::registry() const {
    return LumethEntryScopedRegistry(currentTimeline(), selectedRackEntryID_);
}

void LumethColorPanelController::setUserVisible(bool visible) {
    userVisible_ = visible;
    if (!panel_.isNull()) panel_->setVisible(visible && surfaceEnabled_);
}

void LumethColorPanelController::setSelectedRackEntryID(std::string entryID) {
    if (entryID.empty()) entryID = "0";
    if (entryID == selectedRackEntryID_) return;
    endPuckDrag();
    selectedRackEntryID_ = std::move(entryID);
    lastSpecSource_.clear();  // the next resolve reads the new entry's surfaces
    timelineDidChange();
}

void LumethColorPanelController::timelineDidChange() {
    if (invalidated_ || panel_.isNull()) return;
    resolveRings();
    refreshPucks();
}

void LumethColorPanelController::resolveRings() {
    const std::string source = entrySource();
    const bool enabled = !LumethSurfaceRingKinds(utf16FromUTF8(source)).empty();
    if (source != lastSpecSource_) {
        lastSpecSource_ = source;
        ringKinds_ = LumethPanelRingKinds(ringKinds_, utf16FromUTF8(source));
        pushSurfaceSpec();
    }
    if (enabled != surfaceEnabled_) {
        surfaceEnabled_ = enabled;
        if (onSurfaceAvailabilityChanged) onSurfaceAvailabilityChanged(enabled);
    }
    panel_->setVisible(userVisible_ && surfaceEnabled_);
}

void LumethColorPanelController::pushSurfaceSpec() {
    const std::size_t rings = std::max<std::size_t>(1, std::min(ringKinds_.size(), kMaxRings));
    const auto attributes = LumethColorSurfaceDirectives(utf16FromUTF8(lastSpecSource_));
    for (std::size_t i = 0; i < circles_.size(); ++i) {
        LumethSurfaceCircleView* circle = circles_[i];
        circle->setVisible(i < rings);
        circle->setRing(i < ringKinds_.size() ? ringKinds_[i] : LumethRingKind::none);
        const auto labels = [&](const char16_t* key) -> std::optional<std::pair<QString, QString>> {
            if (i >= attributes.size()) return std::nullopt;
            const auto text = LumethAttributeQuoted(attributes[i], key);
            if (!text) return std::nullopt;
            const QStringList parts = QString::fromStdU16String(*text).split(',');
            if (parts.size() != 2) return std::nullopt;
            return std::pair{parts[0].trimmed(), parts[1].trimmed()};
        };
        circle->setXAxisLabels(labels(u"xaxis"));
        circle->setYAxisLabels(labels(u"yaxis"));
    }
    hint_->setText(QString::fromStdString(LumethLocalized("Drag a puck to grade; double-click it to reset.")));
}

LumethPuckMapContext LumethColorPanelController::contextFor(std::size_t ring, std::size_t puck,
                                                            const LumethGradingDeclarations& declarations,
                                                            const LumethGradingDeclarations::Responses& responses) const {
    LumethPuckMapContext context;
    context.responses = &responses;
    const auto pucks = declarations.pucksForRing(ring);
    context.puckName = puck < pucks.size() ? pucks[puck].name : std::string();
    if (const QVTimeline* timeline = currentTimeline()) {
        for (const QVLane& lane : timeline->lanes) {
            context.drivable.insert(lane.key);
            if (const auto bare = LumethBareKeyForLane(lane, selectedRackEntryID_)) context.drivable.insert(*bare);
        }
    }
    context.polar = LumethRingIsPolar(responses);
    context.fraction = editFraction();
    context.selectedEntry = selectedRackEntryID_;
    return context;
}

void LumethColorPanelController::refreshPucks() {
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr || dragActive_ || panel_.isNull()) return;
    const auto scoped = registry();
    const LumethGradingDeclarations declarations(entrySource(), ringKinds_, scoped ? &*scoped : nullptr);
    for (std::size_t ring = 0; ring < circles_.size(); ++ring) {
        const auto responses = declarations.responsesForRing(ring);
        const auto entries = declarations.pucksForRing(ring);
        std::vector<LumethSurfacePuck> pucks;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            LumethSurfacePuck puck;
            puck.name = entries[i].name;
            puck.textGlyph = entries[i].number ? std::to_string(*entries[i].number) : std::string();
            puck.trackRadius = entries[i].track.empty() ? 0.0 : std::stod(entries[i].track);
            const auto context = contextFor(ring, i, declarations, responses);
            puck.position = LumethDerivePuckPosition(*timeline, context, [&](const QVLane& lane) {
                return QVTimelineLaneValueAtFraction(lane, context.fraction);
            });
            pucks.push_back(std::move(puck));
        }
        circles_[ring]->polarAxes = LumethRingIsPolar(responses);
        circles_[ring]->setPucks(std::move(pucks));
    }
}

void LumethColorPanelController::beginWriteGroup() {
    if (writeGroupOpen_) return;
    writeGroupOpen_ = true;
    if (onDragBegin) onDragBegin();
}

void LumethColorPanelController::endWriteGroup() {
    if (!writeGroupOpen_) return;
    writeGroupOpen_ = false;
    if (onDragEnd) onDragEnd();
}

void LumethColorPanelController::publish(const QVTimeline& timeline) {
    if (onTimelineMutated) onTimelineMutated(timeline);
}

void LumethColorPanelController::puckDragBegan(std::size_t, std::size_t) {
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr || invalidated_) return;
    dragStartValues_.clear();
    const double fraction = editFraction();
    for (const QVLane& lane : timeline->lanes) dragStartValues_[lane.key] = QVTimelineLaneValueAtFraction(lane, fraction);
    dragActive_ = true;
    beginWriteGroup();
}

void LumethColorPanelController::puckMoved(std::size_t ring, std::size_t puck, LumethPuckPoint position) {
    const QVTimeline* current = currentTimeline();
    if (current == nullptr || !dragActive_ || dragStartValues_.empty()) return;
    const auto scoped = registry();
    const LumethGradingDeclarations declarations(entrySource(), ringKinds_, scoped ? &*scoped : nullptr);
    const auto responses = declarations.responsesForRing(ring);
    if (puck >= declarations.pucksForRing(ring).size()) return;
    QVTimeline edited = *current;
    auto changed = LumethApplyPuckPosition(edited, contextFor(ring, puck, declarations, responses), position,
                                           dragStartValues_);
    if (changed.empty()) return;
    liveDragValues_ = std::move(changed);
    publish(edited);
}

void LumethColorPanelController::endPuckDrag() {
    for (const auto& circle : circles_) {
        if (!circle.isNull()) circle->cancelDrag();
    }
    const bool wasDragging = dragActive_;
    dragActive_ = false;
    dragStartValues_.clear();
    liveDragValues_.clear();
    endWriteGroup();
    if (wasDragging) refreshPucks();
}

void LumethColorPanelController::recentre(std::size_t ring, std::size_t puck) {
    endPuckDrag();
    const QVTimeline* current = currentTimeline();
    if (current == nullptr) return;
    const auto scoped = registry();
    const LumethGradingDeclarations declarations(entrySource(), ringKinds_, scoped ? &*scoped : nullptr);
    const auto responses = declarations.responsesForRing(ring);
    if (responses.empty() || puck >= declarations.pucksForRing(ring).size()) return;
    QVTimeline edited = *current;
    if (LumethRecentrePuck(edited, contextFor(ring, puck, declarations, responses)).empty()) return;
    beginWriteGroup();
    publish(edited);
    endWriteGroup();
    refreshPucks();
}

}  // namespace vantrel
