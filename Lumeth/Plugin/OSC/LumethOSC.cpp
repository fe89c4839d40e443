#include "Lumeth/Plugin/OSC/LumethOSC.hpp"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCExpressionValues.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMiniViewerHandles.hpp"
#include "VantrelKit/QVOSCReveal.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVRenderCache.hpp"

namespace vantrel {

namespace {

constexpr double kPointPickRadius = 10;
constexpr double kHollowPointPickRadius = 12;
constexpr double kLeastRevealAlpha = 0.6;
constexpr double kBoxCommandGain = 0.2;
constexpr int kPathSamples = 33;
constexpr const char* kPickModeKey = "lumethViewerPickMode";
constexpr FxParameterID kRenderNudgeParameterID = 202;

FxOSCPoint toFx(LumethOSCPoint p) {
    return {p.x, p.y};
}
LumethOSCPoint toLumeth(FxOSCPoint p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// Whether the source names itself a generator in exactly one "#template" line: a generator has no
// source image to compare with.
bool isGeneratorSource(const std::string& source) {
    if (source.find("#template") == std::string::npos)
        return false;
    static const std::regex pattern(R"(^[ \t]*//[ \t]*#template(?![-\w:])(.*)$)", std::regex::multiline);
    auto it = std::sregex_iterator(source.begin(), source.end(), pattern);
    if (it == std::sregex_iterator())
        return false;
    std::string type = (*it)[1].str();
    if (++it != std::sregex_iterator())
        return false;
    const auto first = type.find_first_not_of(" \t\r\n");
    const auto last = type.find_last_not_of(" \t\r\n");
    type = first == std::string::npos ? "" : type.substr(first, last - first + 1);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "generator";
}

// The component of a rotate block's bound that an axis turns: the axes letters name the components
// in order; a block without letters turns its first component about z.
int componentForAxis(const LumethOSCBlockRuntime& block, std::int32_t axis) {
    std::string letters = block.axes;
    std::transform(letters.begin(), letters.end(), letters.begin(), [](unsigned char c) { return std::tolower(c); });
    const char wanted = axis == QVRotationOSC::x ? 'x' : axis == QVRotationOSC::y ? 'y' : 'z';
    const auto at = letters.find(wanted);
    return at == std::string::npos ? 0 : static_cast<int>(at);
}

}  // namespace

// The kit elements of the current tables, kept by key across rebuilds where their kind allows it.
struct LumethOSC::Elements {
    std::map<std::string, QVPositionOSC> positions;  // by lane key
    std::map<std::string, QVPointOSC> points;        // by element key: point, square, arc, hollow
    std::map<std::string, QVRingOSC> rings;
    std::map<std::string, QVBoxOSC> boxes;
    std::map<std::string, QVRotationOSC> rotations;
};

LumethOSC::LumethOSC(FxAPIManager& apiManager) : api_(apiManager), elements_(std::make_unique<Elements>()) {}

LumethOSC::~LumethOSC() {
    for (const auto& runtime : tables_.allRuntimes()) {
        runtime->laneValueProvider = nullptr;
        runtime->laneValuesAtFractionProvider = nullptr;
        runtime->mediaSizeProvider = nullptr;
    }
    endDragUndo();
}

const QVRotationOSC* LumethOSC::rotationForKey(const std::string& key) const {
    const auto it = elements_->rotations.find(key);
    return it == elements_->rotations.end() ? nullptr : &it->second;
}

QVOSCVisibilityHint LumethOSC::visibilityHintForKey(const std::string& key) const {
    if (const auto ring = elements_->rings.find(key); ring != elements_->rings.end())
        return ring->second.visibilityHint();
    if (const auto box = elements_->boxes.find(key); box != elements_->boxes.end())
        return box->second.visibilityHint();
    return QVOSCVisibilityHint::none;
}

QVOSCSpace LumethOSC::space() const {
    FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI();
    return onScreen ? QVOSCSpace::fromAPI(*onScreen) : QVOSCSpace{};
}

std::optional<LumethCanvasCorners> LumethOSC::corners() const {
    if (!api_.onScreenControlAPI())
        return std::nullopt;
    const QVOSCSpace s = space();
    return LumethCanvasCorners{s.topRight, s.bottomLeft};
}

double LumethOSC::fractionAtTime(FxTime time) {
    QVRenderCache cache;
    if (!QVRefreshRenderCache(&api_, cache) || cache.effectDurSec <= 0)
        return 0;
    const double fraction = (time.seconds() - cache.effectStartSec) / cache.effectDurSec;
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

// The instance's own timeline, parsed again only when its text changed.
const QVTimeline* LumethOSC::timeline() {
    const std::string json = QVReadCustomParamString(api_.parameterRetrievalAPI(), kQVTimelineParameterID);
    if (json != timelineJSON_ || (!timeline_ && !json.empty())) {
        timelineJSON_ = json;
        timeline_ = QVTimeline::timelineFromJSON(json);
    }
    return timeline_ ? &*timeline_ : nullptr;
}

void LumethOSC::syncControllers() {
    const QVTimeline* current = timeline();
    std::string entry = "0";
    if (auto state = QVInstanceStateForAPI(&api_); state && !state->selectedRackEntryID().empty()) {
        entry = state->selectedRackEntryID();
    }
    source_ = LumethOSCCurrentShaderSource(current, entry).value_or("");
    // The source's own lane declarations (unscoped), worked out again only for a new entry or source.
    std::string lanesSignature = entry + "\n" + source_;
    if (lanesSignature != lanesSignature_) {
        lanes_ = source_.empty() ? std::vector<QVLane>{} : LumethLaneSchemaForSource(source_, nullptr, nullptr, "");
        lanesSignature_ = std::move(lanesSignature);
    }
    if (!tables_.sync(entry, source_, lanes_))
        return;

    // Every runtime reads lane values from this control's own timeline.
    for (const auto& runtime : tables_.allRuntimes()) {
        runtime->laneValuesAtFractionProvider = [this](const std::string& label, double fraction) {
            return LumethOSCRawLaneValues(timeline_ ? &*timeline_ : nullptr, lanes_, label, tables_.rackEntryID(),
                                          fraction)
                .value_or(std::vector<double>{});
        };
        runtime->laneValueProvider = [this](const std::string& label) {
            return LumethOSCRawLaneValues(timeline_ ? &*timeline_ : nullptr, lanes_, label, tables_.rackEntryID(), 0)
                .value_or(std::vector<double>{});
        };
        runtime->mediaSizeProvider = [this] {
            const QVOSCSpace s = space();
            FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI();
            return onScreen ? LumethOSCMediaSize(s.topRight, s.bottomLeft, onScreen->canvasZoom() / 100) : QVSize{};
        };
    }

    // Rings, boxes, rotations and positions keep their state under the same key; points are new.
    auto previous = std::move(elements_);
    elements_ = std::make_unique<Elements>();
    for (const auto& position : tables_.positions()) {
        auto kept = previous->positions.find(position.laneKey);
        elements_->positions.emplace(position.laneKey, kept != previous->positions.end()
                                                           ? std::move(kept->second)
                                                           : QVPositionOSC(position.laneKey, position.pathLabel));
    }
    for (const auto& element : tables_.elements()) {
        const std::string& key = element.elementKey;
        switch (element.kind) {
            case LumethOSCElementKind::ring: {
                auto kept = previous->rings.find(key);
                elements_->rings[key] = kept != previous->rings.end() ? kept->second : QVRingOSC{};
                break;
            }
            case LumethOSCElementKind::crop: {
                auto kept = previous->boxes.find(key);
                QVBoxOSC box = kept != previous->boxes.end() ? kept->second : QVBoxOSC{};
                box.setHitPadding(6);
                box.setAllowsOutsideCanvas(true);
                box.setBodyMoves(element.block->bodyMove);
                elements_->boxes[key] = box;
                break;
            }
            case LumethOSCElementKind::rotation: {
                auto kept = previous->rotations.find(key);
                QVRotationOSC rotation = kept != previous->rotations.end() ? kept->second : QVRotationOSC{};
                rotation.setEnabledAxes(LumethOSCRotationAxesMask(element.block->axes));
                elements_->rotations[key] = rotation;
                break;
            }
            case LumethOSCElementKind::hollowRing:
                elements_->points.emplace(key, QVPointOSC(QVPointOSC::Style::hollow));
                break;
            case LumethOSCElementKind::arc:
                elements_->points.emplace(key, QVPointOSC(QVPointOSC::Style::arc));
                break;
            case LumethOSCElementKind::squarePoint:
                elements_->points.emplace(key, QVPointOSC(QVPointOSC::Style::square));
                break;
            default:
                elements_->points.emplace(key, QVPointOSC(QVPointOSC::Style::round));
                break;
        }
    }
}

std::vector<double> LumethOSC::laneValues(const LumethOSCBlockRuntime& block, double fraction) const {
    const QVTimeline* current = timeline_ ? &*timeline_ : nullptr;
    const std::optional<QVLane> lane = LumethOSCLaneForBlock(current, block);
    if (!lane)
        return {};
    std::vector<double> values = QVTimelineLaneValueAtFraction(*lane, fraction);
    std::optional<std::vector<double>> controller;
    if (!lane->maxControllerKey.empty()) {
        controller = LumethOSCRawLaneValues(current, lanes_, lane->maxControllerKey, tables_.rackEntryID(), fraction);
    }
    return LumethOSCEffectiveValues(std::move(values), *lane, controller);
}

LumethOSCBound LumethOSC::valueForBlock(const LumethOSCBlockRuntime& block, double fraction) const {
    return block.boundValueFromLaneValues(laneValues(block, fraction));
}

LumethOSCVisibility LumethOSC::visibility(const LumethOSCBlockRuntime& block, double fraction) const {
    const bool dragging = dragElementKey_ == block.elementKey;
    const QVTimeline* current = timeline_ ? &*timeline_ : nullptr;
    const std::optional<QVLane> lane = LumethOSCLaneForBlock(current, block);
    const bool laneVisible = !lane || QVLaneVisibleAtFraction(*lane, fraction, QVProcessFrameDurationSeconds());
    bool elementVisible = true;
    bool masterOn = true;
    if (auto state = QVInstanceStateForAPI(&api_)) {
        masterOn = state->oscMasterVisible();
        elementVisible = masterOn && !state->hiddenOSCElements().count(block.elementKey);
    }
    return LumethOSCHandleVisibility(dragging, laneVisible, elementVisible, optionReveal_, masterOn);
}

FxOSCPoint LumethOSC::handleCanvas(const LumethOSCBlockRuntime& block, double fraction) const {
    const QVOSCSpace s = space();
    const LumethOSCPoint object = block.objectPointForBound(valueForBlock(block, fraction), s.aspect());
    return s.canvasFromObject(toFx(object));
}

// Puts an element where its block's value at the fraction shows it.
void LumethOSC::placeElement(const LumethOSCBlockTables::Element& element, double fraction) {
    const LumethOSCBlockRuntime& block = *element.block;
    const double aspect = space().aspect();
    const LumethOSCBound value = valueForBlock(block, fraction);
    if (auto ring = elements_->rings.find(element.elementKey); ring != elements_->rings.end()) {
        const LumethOSCBound radii = block.ringRadiiForBound(value, aspect);
        ring->second.setCenter(toFx(block.centerObjectForBound(value, aspect)));
        ring->second.setRadii(radii.v[0], radii.n > 1 ? radii.v[1] : radii.v[0]);
    } else if (auto box = elements_->boxes.find(element.elementKey); box != elements_->boxes.end()) {
        const LumethOSCBound rect = block.boxRectForBound(value, aspect);
        box->second.setRect({rect.v[0], rect.v[1], rect.v[2], rect.v[3]});
    } else if (auto rotation = elements_->rotations.find(element.elementKey); rotation != elements_->rotations.end()) {
        rotation->second.setCenter(toFx(block.centerObjectForBound(value, aspect)));
        double angles[3] = {0, 0, 0};
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            const int component = componentForAxis(block, axis);
            angles[axis] = component < value.n ? value.v[component] : 0;
        }
        if (block.hasAngleOffset()) {
            double offsets[3] = {0, 0, 0};
            block.angleOffsetDegreesForBound(value, aspect, offsets);
            for (int i = 0; i < 3; ++i)
                angles[i] += offsets[i];
        }
        rotation->second.setAngles(angles[0], angles[1], angles[2]);
    }
}

void LumethOSC::placePosition(const LumethOSCBlockTables::PositionController& controller, double fraction) {
    QVPositionOSC& position = elements_->positions.at(controller.laneKey);
    const double aspect = space().aspect();
    position.setPosition(toFx(LumethOSCBlockRuntime::handleObjectPointForRuntime(
        controller.block.get(), laneValues(*controller.block, fraction), aspect)));
    std::vector<FxOSCPoint> samples;
    samples.reserve(kPathSamples);
    for (int i = 0; i < kPathSamples; ++i) {
        const double at = static_cast<double>(i) / (kPathSamples - 1);
        samples.push_back(toFx(LumethOSCBlockRuntime::handleObjectPointForRuntime(
            controller.block.get(), laneValues(*controller.block, at), aspect)));
    }
    position.setPath(std::move(samples));
}

std::vector<LumethOSCPoint> LumethOSC::snapTargets(const std::string& excludingBinds, double fraction) const {
    return LumethOSCBlockRuntime::snapTargetsForRuntimes(
        tables_.allRuntimes(), excludingBinds, space().aspect(), [&](const std::string& binds) {
            return LumethOSCRawLaneValues(timeline_ ? &*timeline_ : nullptr, lanes_, binds, tables_.rackEntryID(),
                                          fraction)
                .value_or(std::vector<double>{});
        });
}

bool LumethOSC::masterVisible() const {
    const auto state = QVInstanceStateForAPI(&api_);
    return !state || state->oscMasterVisible();
}

void LumethOSC::setCursor(FxCursor cursor) {
    if (FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI())
        onScreen->setCursor(cursor);
}

// ---- Drawing ---------------------------------------------------------------------------------

void LumethOSC::drawOSC(FxOSCDrawing& destination, std::int32_t activePart, FxTime time) {
    syncControllers();
    const double fraction = fractionAtTime(time);
    const QVOSCSpace s = space();
    const auto& elements = tables_.elements();

    // Rotation gizmos lie lowest, then the position paths and handles, then the other elements.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].kind != LumethOSCElementKind::rotation)
            continue;
        placeElement(elements[i], fraction);
        QVRotationOSC& rotation = elements_->rotations.at(elements[i].elementKey);
        const bool hovered = activePart == kLumethOSCExpressionPartBase + static_cast<std::int32_t>(i);
        const std::int32_t dragAxis = dragElementKey_ == elements[i].elementKey ? rotation.dragAxis() : -1;
        rotation.draw(destination, hovered ? hoveredRotationAxis_ : -1, dragAxis, s);
    }
    for (std::size_t i = 0; i < tables_.positions().size(); ++i) {
        const auto& controller = tables_.positions()[i];
        placePosition(controller, fraction);
        const std::int32_t base = kLumethOSCPositionPartBase + 2 * static_cast<std::int32_t>(i);
        const std::int32_t part = activePart == base       ? QVPositionOSC::kHandlePart
                                  : activePart == base + 1 ? QVPositionOSC::kPathPart
                                                           : 0;
        elements_->positions.at(controller.laneKey).draw(destination, part, s);
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        if (element.kind == LumethOSCElementKind::rotation)
            continue;
        const LumethOSCVisibility shown = visibility(*element.block, fraction);
        if (!shown.visible && !shown.reveal)
            continue;
        const bool active = dragElementKey_ == element.elementKey;
        const bool hovered = activePart == kLumethOSCExpressionPartBase + static_cast<std::int32_t>(i);
        double ghost = 1;
        if (!shown.visible)
            ghost = kLeastRevealAlpha;
        placeElement(element, fraction);
        if (auto ring = elements_->rings.find(element.elementKey); ring != elements_->rings.end()) {
            ring->second.setGhostAlpha(ghost);
            ring->second.draw(destination, hovered, active, s);
        } else if (auto box = elements_->boxes.find(element.elementKey); box != elements_->boxes.end()) {
            box->second.setGhostAlpha(ghost);
            std::string readout;
            const std::vector<double> values = laneValues(*element.block, fraction);
            if (element.block->bodyMove || (!element.block->boundComponentUnits.empty() && values.size() >= 2)) {
                FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI();
                const double zoom = onScreen ? onScreen->canvasZoom() / 100 : 1;
                readout = LumethOSCBlockRuntime::boxReadoutForValues(
                    values, element.block->boundComponentUnits, element.block->boundScalesWithMedia,
                    LumethOSCMediaSize(s.topRight, s.bottomLeft, zoom));
            }
            // A value the size readout cannot show (a box of one value) shows plain, as in the mini viewer.
            if (readout.empty())
                readout = QVBoxOSCReadoutString(values, element.block->divisor == 100, element.block->isInt);
            const std::int32_t activeBoxPart = active && boxDragPart_ >= 2 ? boxDragPart_ : 0;
            box->second.draw(destination, hovered ? std::max(boxHitPart_, 1) : 0, activeBoxPart, readout, s);
        } else if (auto point = elements_->points.find(element.elementKey); point != elements_->points.end()) {
            point->second.setGhostAlpha(ghost);
            point->second.drawAtCanvasPosition(destination, handleCanvas(*element.block, fraction), hovered, active, s);
            if (active && snapActive_) {
                FxColor canvasColor, objectColor;
                QVSnapGuideColors(canvasColor, objectColor);
                snap_.drawSnapGuides(destination, s, canvasColor, objectColor);
            }
        }
    }

    if (FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI()) {
        reportGuideDraw(*onScreen, s);
        drawCompare(destination, isGeneratorSource(source_));
    }
}

// Tells the guide where the frame and the guided handle are: the first position handle, else the
// frame's centre, and while a step runs the target it asks the user to drag to.
void LumethOSC::reportGuideDraw(const FxOnScreenControlAPI& onScreen, const QVOSCSpace& s) {
    QVOSCGuideBridge& bridge = LumethSharedOSCGuideBridge();
    bridge.noteViewerGeometry(s, onScreen);
    const double zoom = onScreen.canvasZoom() / 100;
    const double backing = onScreen.backingScaleFactor();
    QVGuideDrawTick tick;
    tick.canvasTopRight = s.topRight;
    tick.canvasBottomLeft = s.bottomLeft;
    tick.canvasScale = backing > 0 && zoom > 0 ? zoom / backing : 0;
    tick.handleCanvasPos = {(s.topRight.x + s.bottomLeft.x) / 2, (s.topRight.y + s.bottomLeft.y) / 2};
    if (!tables_.positions().empty()) {
        const auto found = elements_->positions.find(tables_.positions().front().laneKey);
        if (found != elements_->positions.end())
            tick.handleCanvasPos = s.canvasFromObject(found->second.position());
    }
    const int step = bridge.guideStep();
    tick.hasTarget = step > 0;
    if (step >= 1) {
        const FxOSCPoint target = LumethGuideTargetObjectPosition();
        onScreen.convertPoint(FxDrawingCoordinates::object, target.x, target.y, FxDrawingCoordinates::canvas,
                              tick.targetCanvasPos.x, tick.targetCanvasPos.y);
    }
    bridge.ingestDrawTick(tick);
    if (step >= 1) {
        const QVScreenRect handle = bridge.estimatedHandleScreenRect();
        QVLog::shared().logFlagValue(
            8, __FILE__, __func__, __LINE__,
            "[GuideOSC] step=%ld pts=%lu handleCanvas=(%.1f,%.1f) tr=(%.1f,%.1f) bl=(%.1f,%.1f) "
            "handleScreen=(%.0f,%.0f %.0fx%.0f)",
            static_cast<long>(step), static_cast<unsigned long>(tables_.positions().size()), tick.handleCanvasPos.x,
            tick.handleCanvasPos.y, tick.canvasTopRight.x, tick.canvasTopRight.y, tick.canvasBottomLeft.x,
            tick.canvasBottomLeft.y, handle.x, handle.y, handle.width, handle.height);
    }
}

// Tells the guide where the pointer is on the canvas and on screen, so it can place the frame.
void LumethOSC::reportGuideHit(double x, double y) {
    FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI();
    if (!onScreen)
        return;
    const QVOSCSpace s = space();
    const double backing = onScreen->backingScaleFactor();
    QVGuideHitTick tick;
    tick.canvasPos = {x, y};
    tick.canvasScale = backing != 0 ? onScreen->canvasZoom() / 100 / backing : 0;
    tick.canvasTopRight = s.topRight;
    tick.canvasBottomLeft = s.bottomLeft;
    tick.handleCanvasPos = {(s.topRight.x + s.bottomLeft.x) / 2, (s.topRight.y + s.bottomLeft.y) / 2};
    if (onScreen->screenPointFromCanvas(x, y, tick.screen.x, tick.screen.y))
        tick.screenPointsPerCanvasPixel = backing > 0 ? 1 / backing : 1;
    LumethSharedOSCGuideBridge().ingestHitTest(tick);
}

void LumethOSC::setToolTip(const std::string& text) {
    if (FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI())
        onScreen->setToolTip(text);
}

void LumethOSC::drawCompare(FxOSCDrawing& destination, bool isGenerator) {
    const bool hasSource = !isGenerator;
    const bool hasSelection = LumethShaderDeclaresSelectionPreview(source_);
    const bool bypassing = compareFlag(kLumethCompareBypassingKey);
    const bool split = compareFlag(kLumethCompareSplitEnabledKey);
    if (hasSource && split && !bypassing) {
        const auto frame = corners();
        const double x = LumethCompareDividerX(frame, currentSplitFraction());
        if (x >= 0) {
            const FxOSCPoint line[2] = {{x, frame->bottomLeft.y}, {x, frame->topRight.y}};
            destination.strokePath(line, false, FxColor{0, 0, 0, 0.5}, 3);
            destination.strokePath(line, false, FxColor{1, 1, 1, 0.95}, 1);
        }
    }
    const std::string signature = LumethCompareToolbarSignature(hasSource, hasSelection);
    if (!toolbar_ || signature != toolbarSignature_) {
        std::vector<QVToolbarItem> items;
        for (const auto& item : LumethCompareToolbarItems(hasSource, hasSelection)) {
            QVToolbarItem made = QVToolbarItem::itemWithIcon(item.icon, item.tag);
            made.tooltip = LumethLocalized(item.tooltip);
            items.push_back(std::move(made));
        }
        const std::int32_t hovered = toolbar_ ? toolbar_->hoveredTag() : 0;
        toolbar_ = std::make_unique<QVToolbar>(std::move(items));
        toolbar_->setHoveredTag(hovered);
        toolbar_->setUsesAnchorCenter(true);
        toolbar_->setCompactIconCapsuleStyle(true);
        toolbarSignature_ = signature;
    }
    if (toolbar_->items().empty())
        return;
    toolbar_->setUiScale(space().backingScale);
    toolbar_->setAnchorCenter(LumethCompareToolbarAnchor(toolbar_->items().size(), destination.height()));
    const auto active = LumethCompareActiveTags(bypassing, split, compareFlag(kLumethCompareSelectionKey));
    toolbar_->setActiveTags({active.begin(), active.end()});
    toolbar_->draw(destination);
}

// ---- Hit testing -----------------------------------------------------------------------------

std::int32_t LumethOSC::hitTestOSC(double x, double y, FxTime time) {
    if (pointCursorSet_) {
        setCursor(FxCursor::arrow);
        pointCursorSet_ = false;
    }
    std::string tip;
    const std::int32_t part = hitTestParts(x, y, time, tip);
    setToolTip(tip);
    return part;
}

std::int32_t LumethOSC::hitTestParts(double x, double y, FxTime time, std::string& toolTip) {
    const auto frame = corners();
    if (LumethCompareDividerContains(x, y, frame, currentSplitFraction(), compareFlag(kLumethCompareSplitEnabledKey),
                                     compareFlag(kLumethCompareBypassingKey)) &&
        !isGeneratorSource(source_)) {
        setCursor(FxCursor::resizeLeftRight);
        pointCursorSet_ = true;
        return kLumethOSCCompareDividerPart;
    }
    if (toolbar_) {
        const std::int32_t tag = toolbar_->hitTestAtX(x, y);
        toolbar_->setHoveredTag(tag > 0 ? tag : 0);
        if (tag != 0) {
            setCursor(FxCursor::arrow);
            toolTip = toolbar_->tooltipForTag(tag);
            return tag > 0 ? tag : kLumethOSCCompareToolbarPart;
        }
    }
    const auto state = QVInstanceStateForAPI(&api_);
    const std::int64_t pickMode =
        state ? state->value(kPickModeKey).is_number() ? state->value(kPickModeKey).get<std::int64_t>() : 0 : 0;
    if (LumethViewerPickContains(x, y, frame, pickMode)) {
        setCursor(FxCursor::crosshair);
        pointCursorSet_ = true;
        return kLumethOSCColorPickPart;
    }

    const std::int32_t part = hitTestElements(x, y, time);
    reportGuideHit(x, y);
    const bool insideFrame = frame && x >= std::min(frame->bottomLeft.x, frame->topRight.x) &&
                             x <= std::max(frame->bottomLeft.x, frame->topRight.x) &&
                             y >= std::min(frame->bottomLeft.y, frame->topRight.y) &&
                             y <= std::max(frame->bottomLeft.y, frame->topRight.y);
    return QVOSCBackgroundPartFallback(part, optionReveal_ && masterVisible(), insideFrame);
}

// The element under the point: position handles (with point handles in front of them), then the
// other elements in block order, box bodies last.
std::int32_t LumethOSC::hitTestElements(double x, double y, FxTime time) {
    syncControllers();
    const double fraction = fractionAtTime(time);
    const QVOSCSpace s = space();
    const FxOSCPoint mouse{x, y};
    const auto& elements = tables_.elements();

    auto pointHit = [&](const LumethOSCBlockTables::Element& element) {
        const double radius = element.block->styleName == "hollow" ? kHollowPointPickRadius : kPointPickRadius;
        return QVDistance(mouse, handleCanvas(*element.block, fraction)) <= radius;
    };
    auto hintFor = [&](const LumethOSCVisibility& shown) {
        if (!optionReveal_ || !masterVisible())
            return QVOSCVisibilityHint::none;
        return shown.visible ? QVOSCVisibilityHint::shown
                             : shown.reveal ? QVOSCVisibilityHint::revealed : QVOSCVisibilityHint::none;
    };
    // While Option is held a click toggles whether the element shows, and the pointer says so.
    auto pointCursor = [&](const LumethOSCBlockTables::Element& element, const LumethOSCVisibility& shown) {
        setCursor(QVOSCVisibilityHintCursor(hintFor(shown)).value_or(LumethOSCCursorForName(element.block->cursorName)));
        pointCursorSet_ = true;
    };
    auto elementPart = [](std::size_t i) { return kLumethOSCExpressionPartBase + static_cast<std::int32_t>(i); };

    std::int32_t part = kLumethOSCNoPart;
    for (std::size_t i = 0; i < tables_.positions().size() && part == kLumethOSCNoPart; ++i) {
        const auto& controller = tables_.positions()[i];
        placePosition(controller, fraction);
        const std::int32_t hit = elements_->positions.at(controller.laneKey).hitTest(mouse, s);
        if (hit == 0)
            continue;
        part =
            kLumethOSCPositionPartBase + 2 * static_cast<std::int32_t>(i) + (hit == QVPositionOSC::kPathPart ? 1 : 0);
        pointCursorSet_ = true;
        setCursor(FxCursor::move);
    }
    if (part != kLumethOSCNoPart) {
        // A point handle lying on a position handle takes the click.
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].block->primitive != "point")
                continue;
            const LumethOSCVisibility shown = visibility(*elements[i].block, fraction);
            if ((shown.visible || shown.reveal) && pointHit(elements[i])) {
                pointCursor(elements[i], shown);
                return elementPart(i);
            }
        }
        return part;
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        placeElement(element, fraction);
        if (element.kind == LumethOSCElementKind::rotation) {
            const std::int32_t axis = elements_->rotations.at(element.elementKey).hitTestRing(mouse, s);
            if (axis >= 0) {
                hoveredRotationAxis_ = axis;
                pointCursorSet_ = true;
                setCursor(FxCursor::rotate);
                return elementPart(i);
            }
            continue;
        }
        const LumethOSCVisibility shown = visibility(*element.block, fraction);
        const QVOSCVisibilityHint hint = hintFor(shown);
        if (auto ring = elements_->rings.find(element.elementKey); ring != elements_->rings.end()) {
            ring->second.setVisibilityHint(hint);
        } else if (auto box = elements_->boxes.find(element.elementKey); box != elements_->boxes.end()) {
            box->second.setVisibilityHint(hint);
        }
        if (!shown.visible && !shown.reveal)
            continue;
        if (element.kind == LumethOSCElementKind::ring) {
            const QVRingOSC& ring = elements_->rings.at(element.elementKey);
            if (ring.hitTest(mouse, s)) {
                pointCursorSet_ = true;
                setCursor(QVOSCVisibilityHintCursor(ring.visibilityHint())
                              .value_or(LumethOSCCursorForName(element.block->cursorName)));
                return elementPart(i);
            }
        } else if (element.kind == LumethOSCElementKind::crop) {
            const QVBoxOSC& box = elements_->boxes.at(element.elementKey);
            const std::int32_t hit = box.hitTest(mouse, s);
            if (hit >= 2) {
                boxHitPart_ = hit;
                pointCursorSet_ = true;
                setCursor(QVOSCVisibilityHintCursor(box.visibilityHint()).value_or(QVResizeCursorForBoxHandle(hit - 2)));
                return elementPart(i);
            }
        } else if (pointHit(element)) {
            pointCursor(element, shown);
            return elementPart(i);
        }
    }
    // Box bodies come last, so every handle inside a box wins over its body.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        if (element.kind != LumethOSCElementKind::crop || !element.block->bodyMove)
            continue;
        const LumethOSCVisibility shown = visibility(*element.block, fraction);
        if (!shown.visible && !shown.reveal)
            continue;
        const QVBoxOSC& box = elements_->boxes.at(element.elementKey);
        if (box.hitTest(mouse, s) == 1) {
            boxHitPart_ = 1;
            setCursor(QVOSCVisibilityHintCursor(box.visibilityHint()).value_or(FxCursor::move));
            pointCursorSet_ = true;
            return elementPart(i);
        }
    }
    return kLumethOSCNoPart;
}

// ---- Compare ---------------------------------------------------------------------------------

bool LumethOSC::compareFlag(const char* name) const {
    const auto state = QVInstanceStateForAPI(&api_);
    return state && state->boolValue(name);
}

void LumethOSC::setCompareFlag(const char* name, bool on) {
    if (auto state = QVInstanceStateEnsureForAPI(&api_))
        state->setValue(name, on);
}

double LumethOSC::currentSplitFraction() const {
    const auto state = QVInstanceStateForAPI(&api_);
    if (!state)
        return 0.5;
    const auto value = state->value(kLumethCompareSplitFractionKey);
    return value.is_number() ? value.get<double>() : 0.5;
}

void LumethOSC::setDividerFromX(double x) {
    const auto fraction = LumethCompareSplitFractionForX(x, corners());
    if (!fraction)
        return;
    if (auto state = QVInstanceStateEnsureForAPI(&api_))
        state->setValue(kLumethCompareSplitFractionKey, *fraction);
    compareChanged();
}

// The frame renders again with the new compare state: a fresh value of the render nudge.
void LumethOSC::compareChanged() {
    FxCustomParameterActionAPI* actions = api_.customParameterActionAPI();
    FxParameterSettingAPI* setting = api_.parameterSettingAPI();
    if (actions && setting && actions->startAction(this, std::nullopt)) {
        QVWriteCustomParamString(setting, newUUIDString(), kRenderNudgeParameterID);
        actions->endAction(this);
    }
    NotificationCenter::defaultCenter().post({kLumethCompareStateDidChangeNotification, nullptr, {}});
}

// ---- Input -----------------------------------------------------------------------------------

void LumethOSC::mouseMoved(double, double, std::int32_t, FxModifierKeys modifiers, bool& forceUpdate, FxTime) {
    const bool reveal = fxHasModifier(modifiers, FxModifierKeys::option);
    if (reveal != optionReveal_)
        forceUpdate = true;
    optionReveal_ = reveal;
}

void LumethOSC::mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                          FxTime time) {
    switch (activePart) {
        case kLumethOSCCompareDividerPart:
            dividerDragging_ = true;
            setDividerFromX(x);
            forceUpdate = true;
            return;
        case kLumethOSCCompareToolbarPart:
            forceUpdate = true;
            return;
        case kQVOSCBackgroundPart:
            return;
        case kLumethOSCColorPickPart: {
            const auto state = QVInstanceStateEnsureForAPI(&api_);
            const auto modeValue = state ? state->value(kPickModeKey) : nlohmann::json();
            const std::int64_t mode = modeValue.is_number() ? modeValue.get<std::int64_t>() : 0;
            const FxOSCPoint at = LumethViewerPickCoordinates(space().objectFromCanvas({x, y}));
            if (state)
                state->setValue(kPickModeKey, 0);
            NotificationCenter::defaultCenter().post(
                {kLumethViewerPickDidRequestNotification,
                 nullptr,
                 {{"uuid", QVInstanceUUIDForAPI(&api_)}, {"mode", static_cast<int>(mode)}, {"u", at.x}, {"v", at.y}}});
            forceUpdate = true;
            return;
        }
        case kLumethOSCCompareSplitPart:
            setCompareFlag(kLumethCompareSplitEnabledKey, !compareFlag(kLumethCompareSplitEnabledKey));
            // A first split starts half way, where the divider is drawn, not at the frame's edge.
            if (auto state = QVInstanceStateEnsureForAPI(&api_);
                state && !state->value(kLumethCompareSplitFractionKey).is_number()) {
                state->setValue(kLumethCompareSplitFractionKey, 0.5);
            }
            compareChanged();
            forceUpdate = true;
            return;
        case kLumethOSCCompareBeforePart:
            setCompareFlag(kLumethCompareBypassingKey, true);
            beforeHeld_ = true;
            compareChanged();
            forceUpdate = true;
            return;
        case kLumethOSCCompareSelectionPart:
            setCompareFlag(kLumethCompareSelectionKey, !compareFlag(kLumethCompareSelectionKey));
            compareChanged();
            forceUpdate = true;
            return;
        default:
            break;
    }
    if (fxHasModifier(modifiers, FxModifierKeys::option) && toggleHidden(activePart)) {
        forceUpdate = true;
        return;
    }
    if (startDrag(x, y, activePart, modifiers, time))
        forceUpdate = true;
    QVOSCGuideBridge& guide = LumethSharedOSCGuideBridge();
    if (guide.guideStep() == 1) {
        guide.setGuideStep(2);
        forceUpdate = true;
    }
}

void LumethOSC::mouseDragged(double x, double y, std::int32_t, FxModifierKeys modifiers, bool& forceUpdate,
                             FxTime time) {
    if (dividerDragging_) {
        setDividerFromX(x);
        forceUpdate = true;
        return;
    }
    if (dragStep(x, y, modifiers, time))
        forceUpdate = true;
}

void LumethOSC::mouseUp(double x, double, std::int32_t, FxModifierKeys, bool& forceUpdate, FxTime) {
    if (beforeHeld_) {
        beforeHeld_ = false;
        setCompareFlag(kLumethCompareBypassingKey, false);
        compareChanged();
        forceUpdate = true;
        return;
    }
    if (dividerDragging_) {
        dividerDragging_ = false;
        setDividerFromX(x);
        setCursor(FxCursor::arrow);
        pointCursorSet_ = false;
        forceUpdate = true;
        return;
    }
    const bool dragged = !dragElementKey_.empty() || dragPosition_.has_value();
    endDrag();
    QVOSCGuideBridge& guide = LumethSharedOSCGuideBridge();
    if (dragged && guide.guideStep() == 2)
        guide.setGuideStep(3);
    forceUpdate = true;
}

// Option-click hides the element under the mouse, or shows again one that Option revealed.
bool LumethOSC::toggleHidden(std::int32_t part) {
    std::int32_t axis = -1;
    if (const auto* element = tables_.elementForActivePart(part)) {
        if (const QVRotationOSC* rotation = rotationForKey(element->elementKey)) {
            axis = rotation->dragAxis() >= 0 ? rotation->dragAxis() : hoveredRotationAxis_;
        }
    }
    const std::optional<std::string> key = tables_.elementKeyForActivePart(part, axis);
    const auto state = QVInstanceStateEnsureForAPI(&api_);
    if (!key || !state) {
        return false;
    }
    // The click flips what the viewer shows; the user's other choices stay as they were, even
    // those a guide shows meanwhile.
    std::set<std::string> hidden = state->userHiddenOSCElements();
    if (state->hiddenOSCElements().contains(*key)) {
        hidden.erase(*key);
    } else {
        hidden.insert(*key);
    }
    state->setHiddenOSCElements(std::move(hidden));
    return true;
}

// A drag is one undo step: the host groups the write of every step under one name.
void LumethOSC::beginDragUndo() {
    if (undoGroupOpen_)
        return;
    if (FxCustomParameterActionAPI* actions = api_.customParameterActionAPI()) {
        undoGroupOpen_ = actions->beginUndoGroup(std::string("Adjust Lumeth"));
    }
}

void LumethOSC::endDragUndo() {
    if (!undoGroupOpen_)
        return;
    undoGroupOpen_ = false;
    if (FxCustomParameterActionAPI* actions = api_.customParameterActionAPI())
        actions->endUndoGroup();
}

bool LumethOSC::startDrag(double x, double y, std::int32_t part, FxModifierKeys, FxTime time) {
    syncControllers();
    const double fraction = fractionAtTime(time);
    const QVOSCSpace s = space();
    const FxOSCPoint mouse{x, y};
    if (const auto* element = tables_.elementForActivePart(part)) {
        const LumethOSCBlockRuntime& block = *element->block;
        dragElementKey_ = element->elementKey;
        pressBound_ = valueForBlock(block, fraction);
        placeElement(*element, fraction);
        if (element->kind == LumethOSCElementKind::ring) {
            const FxOSCPoint centre = s.canvasFromObject(toFx(block.centerObjectForBound(pressBound_, s.aspect())));
            const double m = std::max(s.canvasMinDimension(), 1.0);
            pressOffset_ = toLumeth({(x - centre.x) / m, (y - centre.y) / m});
        } else if (element->kind == LumethOSCElementKind::crop) {
            boxDragPart_ = boxHitPart_;
            QVBoxOSC& box = elements_->boxes.at(element->elementKey);
            if (block.bodyMove) {
                box.beginDrag(boxDragPart_ == 0 ? 1 : boxDragPart_, mouse, s);
            } else {
                const int k = boxDragPart_ - 2;
                const QVObjectRect& rect = box.rect();
                boxDragEffective_ = k >= 0 && k <= 7 ? s.canvasFromObject(QVBoxOSC::handlePositionForIndex(
                                                           k, {rect.maxX, rect.maxY}, {rect.minX, rect.minY}))
                                                     : mouse;
            }
            boxDragLast_ = mouse;
        } else if (element->kind == LumethOSCElementKind::rotation) {
            QVRotationOSC& rotation = elements_->rotations.at(element->elementKey);
            const std::int32_t axis = rotation.hitTestRing(mouse, s);
            const std::int32_t dragAxis = axis >= 0 ? axis : QVRotationOSC::z;
            const int component = componentForAxis(block, dragAxis);
            rotation.beginDrag(dragAxis, mouse, component < pressBound_.n ? pressBound_.v[component] : 0, s);
        }
        beginDragUndo();
        return true;
    }
    bool isPath = false;
    const auto* controller = tables_.positionForActivePart(part, &isPath);
    if (!controller)
        return false;
    const auto index = static_cast<std::size_t>(controller - tables_.positions().data());
    dragPosition_ = index;
    QVPositionOSC& position = elements_->positions.at(controller->laneKey);
    placePosition(*controller, fraction);
    position.handle().beginDrag(mouse, position.position(), s);
    beginDragUndo();
    return true;
}

bool LumethOSC::dragStep(double x, double y, FxModifierKeys modifiers, FxTime time) {
    const double fraction = fractionAtTime(time);
    const QVOSCSpace s = space();
    const double aspect = s.aspect();
    const FxOSCPoint mouse{x, y};
    const bool command = fxHasModifier(modifiers, FxModifierKeys::command);
    const bool shift = fxHasModifier(modifiers, FxModifierKeys::shift);
    timeline();

    if (!dragElementKey_.empty()) {
        const LumethOSCBlockTables::Element* element = nullptr;
        for (const auto& candidate : tables_.elements()) {
            if (candidate.elementKey == dragElementKey_)
                element = &candidate;
        }
        if (!element)
            return false;
        const LumethOSCBlockRuntime& block = *element->block;
        const std::optional<QVLane> lane = LumethOSCLaneForBlock(timeline_ ? &*timeline_ : nullptr, block);
        const bool laneLinked = block.linked && lane && lane->aspectLinked;
        const bool linkedEffective = laneLinked == shift ? false : block.linked;

        switch (element->kind) {
            case LumethOSCElementKind::ring: {
                const FxOSCPoint centre = s.canvasFromObject(toFx(block.centerObjectForBound(pressBound_, aspect)));
                const double m = std::max(s.canvasMinDimension(), 1.0);
                const LumethOSCPoint offset = toLumeth({(x - centre.x) / m, (y - centre.y) / m});
                writeValue(block.ringBoundForDragOffset(offset, pressOffset_, pressBound_, linkedEffective, aspect),
                           block, time);
                return true;
            }
            case LumethOSCElementKind::crop: {
                QVBoxOSC& box = elements_->boxes.at(dragElementKey_);
                if (block.bodyMove) {
                    const QVObjectRect rect = box.dragTo(mouse, modifiers, s);
                    LumethOSCBound asBound{};
                    asBound.v[0] = rect.minX, asBound.v[1] = rect.minY, asBound.v[2] = rect.maxX,
                    asBound.v[3] = rect.maxY, asBound.n = 4;
                    writeValue(block.boxBoundForRect(asBound, valueForBlock(block, fraction), aspect), block, time);
                    return true;
                }
                // Command slows the handle down; it follows from where it is, so it never jumps.
                const double gain = command ? kBoxCommandGain : 1;
                boxDragEffective_.x += (x - boxDragLast_.x) * gain;
                boxDragEffective_.y += (y - boxDragLast_.y) * gain;
                boxDragLast_ = mouse;
                const LumethOSCPoint object = toLumeth(s.objectFromCanvas(boxDragEffective_));
                // Handles count round the box from its bottom-left corner: even ones are corners,
                // the bottom and top edges (1 and 5) move the height, the side edges the width.
                const int k = boxDragPart_ - 2;
                const bool corner = k % 2 == 0;
                const bool controlsX = k != 1 && k != 5;
                writeValue(block.boxCenteredBoundForObjectMouse(object, corner, controlsX, pressBound_, linkedEffective,
                                                                aspect),
                           block, time);
                return true;
            }
            case LumethOSCElementKind::rotation: {
                placeElement(*element, fraction);
                QVRotationOSC& rotation = elements_->rotations.at(dragElementKey_);
                const std::int32_t axis = rotation.dragAxis();
                if (axis < 0)
                    return true;
                const double degrees = rotation.dragTo(mouse, modifiers, s);
                LumethOSCBound value = valueForBlock(block, fraction);
                const int component = componentForAxis(block, axis);
                value.v[component] = degrees;
                value.n = std::max(value.n, component + 1);
                writeValue(value, block, time);
                return true;
            }
            default: {
                snapActive_ = false;
                FxOSCPoint target = mouse;
                if (command && block.snaps) {
                    const LumethOSCPoint snapped = LumethOSCSnapObjectMouse(snap_, toLumeth(s.objectFromCanvas(mouse)),
                                                                            snapTargets(block.binds, fraction),
                                                                            QVSize{s.canvasWidth(), s.canvasHeight()});
                    snapActive_ = snap_.snappedX() || snap_.snappedY();
                    target = s.canvasFromObject(toFx(snapped));
                } else {
                    snap_.reset();
                }
                const LumethOSCBound value = LumethOSCBoundForObjectMouse(block, toLumeth(s.objectFromCanvas(target)),
                                                                          valueForBlock(block, fraction), aspect);
                setCursor(LumethOSCCursorForName(block.cursorName));
                writeValue(value, block, time);
                return true;
            }
        }
    }
    if (dragPosition_ && *dragPosition_ < tables_.positions().size()) {
        const auto& controller = tables_.positions()[*dragPosition_];
        const LumethOSCBlockRuntime& block = *controller.block;
        QVPositionOSC& position = elements_->positions.at(controller.laneKey);
        FxOSCPoint object = position.handle().dragTo(mouse, modifiers, s);
        if (!controller.snapDisabled && command) {
            const auto bare = LumethSplitRackLaneKey(controller.laneKey).bareKey;
            object = toFx(LumethOSCSnapObjectMouse(snap_, toLumeth(object), snapTargets(bare, fraction),
                                                   QVSize{s.canvasWidth(), s.canvasHeight()}));
            snapActive_ = snap_.snappedX() || snap_.snappedY();
        }
        LumethOSCBound value{};
        if (controller.warped) {
            value =
                block.inverseBoundForObjectMouse(toLumeth(object), valueForBlock(block, fraction), aspect, fraction);
        } else {
            value.v[0] = object.x, value.v[1] = object.y, value.n = 2;
        }
        writeValue(value, block, time);
        return true;
    }
    return false;
}

void LumethOSC::endDrag() {
    for (auto& [key, position] : elements_->positions)
        position.handle().endDrag();
    if (auto box = elements_->boxes.find(dragElementKey_); box != elements_->boxes.end())
        box->second.endDrag();
    if (auto rotation = elements_->rotations.find(dragElementKey_); rotation != elements_->rotations.end()) {
        rotation->second.endDrag();
    }
    if (!dragElementKey_.empty())
        setCursor(FxCursor::arrow);
    snap_.reset();
    snapActive_ = false;
    dragPosition_.reset();
    dragElementKey_.clear();
    boxDragPart_ = boxHitPart_ = 0;
    endDragUndo();
}

// ---- Writing ---------------------------------------------------------------------------------

bool LumethOSC::writeValue(const LumethOSCBound& value, const LumethOSCBlockRuntime& block, FxTime time) {
    if (value.n <= 0)
        return false;
    writeLaneValues(block.laneValuesFromBound(value), block, time);
    return true;
}

// Stores the values (capped as the lane's controller asks) in the block's lane of the instance's own
// timeline, as one host action; a write that re-enters through a change notification is refused.
void LumethOSC::writeLaneValues(std::vector<double> values, const LumethOSCBlockRuntime& block, FxTime time) {
    const double fraction = fractionAtTime(time);
    const QVTimeline* current = timeline();
    if (const std::optional<QVLane> lane = LumethOSCLaneForBlock(current, block)) {
        std::optional<std::vector<double>> controller;
        if (!lane->maxControllerKey.empty()) {
            controller =
                LumethOSCRawLaneValues(current, lanes_, lane->maxControllerKey, tables_.rackEntryID(), fraction);
        }
        values = LumethOSCEffectiveValues(std::move(values), *lane, controller);
    }
    QVNestedWriteGuard::Scope scope(writeGuard_, block.laneKey, block.elementKey);
    if (!scope.entered())
        return;
    const QVTimeline written = LumethOSCTimelineWritingValues(current, block, values, fraction);
    const std::string json = QVTimeline::jsonFromTimeline(written);
    QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
        if (setting)
            QVWriteCustomParamString(setting, json, kQVTimelineParameterID);
    });
}

}  // namespace vantrel
