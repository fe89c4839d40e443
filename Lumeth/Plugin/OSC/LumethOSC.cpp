/*
 * Keeps a set of on-screen handles in step with the selected rack entry's shader and carries
 * values between them and the instance's timeline. syncControllers loads the timeline and source,
 * rebuilds the block tables and then the element objects; placeElement and placePosition put those
 * objects where the lane values at a fraction show them. Writing runs the other way, from a bound
 * value through lane values to timeline JSON in a host parameter. Value lookups use the cached
 * timeline_, lanes_ and tables_, so they show what the last load left there. The compare flags and
 * split live in the instance state instead.
 */
#include "Lumeth/Plugin/OSC/LumethOSC.hpp"

#include <algorithm>
#include <cmath>

#include "Lumeth/Plugin/OSC/LumethOSCShared.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVRenderCache.hpp"

namespace vantrel {

namespace {

using LumethOSCShared::componentForAxis;
using LumethOSCShared::toFx;

// The samples include both ends of the effect, so 33 of them make 32 equal steps: index 0 is
// fraction 0, 16 is 0.5 and 32 is 1.
constexpr int kPathSamples = 33;
constexpr FxParameterID kRenderNudgeParameterID = 202;

}  // namespace

// The empty element set exists from the start, so lookups made before the first sync find nothing
// instead of reading a null pointer.
LumethOSC::LumethOSC(FxAPIManager& apiManager) : api_(apiManager), elements_(std::make_unique<Elements>()) {}

LumethOSC::~LumethOSC() {
    // The providers set in syncControllers capture this control. A runtime that is still held
    // elsewhere would otherwise call into a destroyed object.
    for (const auto& runtime : tables_.allRuntimes()) {
        runtime->laneValueProvider = nullptr;
        runtime->laneValuesAtFractionProvider = nullptr;
        runtime->mediaSizeProvider = nullptr;
    }
    endDragUndo();
}

// The pointer leads into elements_, which the next effective sync replaces, so it must not be kept
// across syncControllers.
const QVRotationOSC* LumethOSC::rotationForKey(const std::string& key) const {
    const auto it = elements_->rotations.find(key);
    return it == elements_->rotations.end() ? nullptr : &it->second;
}

// Rings are searched before boxes. Keys of other kinds, and unknown keys, give no hint.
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
    // space() falls back to a default space when the host offers no on-screen API, so this check
    // keeps its corners from passing for real ones.
    if (!api_.onScreenControlAPI())
        return std::nullopt;
    const QVOSCSpace s = space();
    return LumethCanvasCorners{s.topRight, s.bottomLeft};
}

// Maps host time to a position within the effect: with a start of 10 s and a length of 4 s, 11 s
// gives 0.25 and 15 s is held at 1. An unreadable cache or a length that is not positive gives 0,
// which also avoids the division.
double LumethOSC::fractionAtTime(FxTime time) {
    QVRenderCache cache;
    if (!QVRefreshRenderCache(&api_, cache) || cache.effectDurSec <= 0)
        return 0;
    const double fraction = (time.seconds() - cache.effectStartSec) / cache.effectDurSec;
    // NaN compares false against both bounds, so clamp would pass it through; it needs its own
    // test.
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

// The instance's own timeline, parsed again only when its text changed.
const QVTimeline* LumethOSC::timeline() {
    // The parameter is read on every call, even when the parse is skipped. The returned pointer
    // leads into timeline_ and holds until a later call replaces its contents.
    const std::string json = QVReadCustomParamString(api_.parameterRetrievalAPI(), kQVTimelineParameterID);
    // Text that left timeline_ empty is parsed again on each call, except for empty text, which
    // counts as having no timeline.
    if (json != timelineJSON_ || (!timeline_ && !json.empty())) {
        timelineJSON_ = json;
        timeline_ = QVTimeline::timelineFromJSON(json);
    }
    return timeline_ ? &*timeline_ : nullptr;
}

void LumethOSC::syncControllers() {
    // The timeline is loaded first because the shader source is looked up in it, and the lanes are
    // then derived from that source.
    const QVTimeline* current = timeline();
    std::string entry = "0";
    if (auto state = QVInstanceStateForAPI(&api_); state && !state->selectedRackEntryID().empty()) {
        entry = state->selectedRackEntryID();
    }
    source_ = LumethOSCCurrentShaderSource(current, entry).value_or("");
    // The source's own lane declarations (unscoped), worked out again only for a new entry or source.
    std::string lanesSignature = entry + "\n" + source_;
    // The entry is part of the signature, so two entries with identical source still get their
    // lanes worked out separately.
    if (lanesSignature != lanesSignature_) {
        lanes_ = source_.empty() ? std::vector<QVLane>{} : LumethLaneSchemaForSource(source_, nullptr, nullptr, "");
        lanesSignature_ = std::move(lanesSignature);
    }
    // When the tables report no change, the providers and elements of the earlier sync stay in
    // use, along with the state the elements hold.
    if (!tables_.sync(entry, source_, lanes_))
        return;

    // Every runtime reads lane values from this control's own timeline.
    for (const auto& runtime : tables_.allRuntimes()) {
        // Members are read when the provider is called, not when it is set, so a timeline parsed
        // later is seen without setting it again. A lane without values gives an empty vector.
        runtime->laneValuesAtFractionProvider = [this](const std::string& label, double fraction) {
            return LumethOSCRawLaneValues(timeline_ ? &*timeline_ : nullptr, lanes_, label, tables_.rackEntryID(),
                                          fraction)
                .value_or(std::vector<double>{});
        };
        // The variant without a fraction reads the lane at the start of the effect.
        runtime->laneValueProvider = [this](const std::string& label) {
            return LumethOSCRawLaneValues(timeline_ ? &*timeline_ : nullptr, lanes_, label, tables_.rackEntryID(), 0)
                .value_or(std::vector<double>{});
        };
        runtime->mediaSizeProvider = [this] {
            const QVOSCSpace s = space();
            FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI();
            // The host gives its zoom in percent, so 200 becomes a scale of 2. Without the API the
            // size is a default one.
            return onScreen ? LumethOSCMediaSize(s.topRight, s.bottomLeft, onScreen->canvasZoom() / 100) : QVSize{};
        };
    }

    // Rings, boxes, rotations and positions keep their state under the same key; points are new.
    auto previous = std::move(elements_);
    // Elements are rebuilt from the new tables, so those whose key is gone are dropped together
    // with the previous set.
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
                // These settings are applied to kept boxes too, since the block under an unchanged
                // key can have a different body-move setting after a source edit.
                box.setHitPadding(6);
                box.setAllowsOutsideCanvas(true);
                box.setBodyMoves(element.block->bodyMove);
                elements_->boxes[key] = box;
                break;
            }
            case LumethOSCElementKind::rotation: {
                auto kept = previous->rotations.find(key);
                QVRotationOSC rotation = kept != previous->rotations.end() ? kept->second : QVRotationOSC{};
                // The enabled axes come from the current block, even when the gizmo's other state
                // is carried over.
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
            // Any kind without a case of its own becomes a round point.
            default:
                elements_->points.emplace(key, QVPointOSC(QVPointOSC::Style::round));
                break;
        }
    }
}

// Evaluates the block's lane at the fraction, then applies the limit of the lane named by
// maxControllerKey, read at the same fraction. It uses the cached timeline and does not read the
// parameter again. A block without a lane gives an empty vector.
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
    // A block without a lane counts as visible, since there is nothing to hide it at this
    // fraction. The frame duration goes into the test for lanes that do exist.
    const bool laneVisible = !lane || QVLaneVisibleAtFraction(*lane, fraction, QVProcessFrameDurationSeconds());
    bool elementVisible = true;
    bool masterOn = true;
    if (auto state = QVInstanceStateForAPI(&api_)) {
        masterOn = state->oscMasterVisible();
        // With the master switch off, no element counts as visible. The switch is also passed on
        // separately, so the decision can tell it from an element hidden by itself. Without
        // instance state both stay true.
        elementVisible = masterOn && !state->hiddenOSCElements().count(block.elementKey);
    }
    return LumethOSCHandleVisibility(dragging, laneVisible, elementVisible, optionReveal_, masterOn);
}

// Goes from lane values to a bound value, then to object coordinates, then to canvas coordinates,
// with the aspect and the final conversion taken from the same space.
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
        // A block with a single radius gets a circle: the one value serves both axes.
        ring->second.setRadii(radii.v[0], radii.n > 1 ? radii.v[1] : radii.v[0]);
    } else if (auto box = elements_->boxes.find(element.elementKey); box != elements_->boxes.end()) {
        const LumethOSCBound rect = block.boxRectForBound(value, aspect);
        box->second.setRect({rect.v[0], rect.v[1], rect.v[2], rect.v[3]});
    } else if (auto rotation = elements_->rotations.find(element.elementKey); rotation != elements_->rotations.end()) {
        rotation->second.setCenter(toFx(block.centerObjectForBound(value, aspect)));
        double angles[3] = {0, 0, 0};
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            const int component = componentForAxis(block, axis);
            // An axis whose component lies past the end of the bound value shows 0 degrees.
            angles[axis] = component < value.n ? value.v[component] : 0;
        }
        if (block.hasAngleOffset()) {
            double offsets[3] = {0, 0, 0};
            // The offset is added for display and the lane's value stays as it is: a value of 30
            // with an offset of 15 draws the gizmo at 45.
            block.angleOffsetDegreesForBound(value, aspect, offsets);
            for (int i = 0; i < 3; ++i)
                angles[i] += offsets[i];
        }
        rotation->second.setAngles(angles[0], angles[1], angles[2]);
    }
}

void LumethOSC::placePosition(const LumethOSCBlockTables::PositionController& controller, double fraction) {
    // The lookup throws for an unknown lane key, so the controller must come from the tables that
    // the last sync built the elements from.
    QVPositionOSC& position = elements_->positions.at(controller.laneKey);
    const double aspect = space().aspect();
    position.setPosition(toFx(LumethOSCBlockRuntime::handleObjectPointForRuntime(
        controller.block.get(), laneValues(*controller.block, fraction), aspect)));
    std::vector<FxOSCPoint> samples;
    samples.reserve(kPathSamples);
    // The path spans the whole effect whatever fraction the handle is at, and each sample
    // evaluates the lane anew, including its controller's limit.
    for (int i = 0; i < kPathSamples; ++i) {
        const double at = static_cast<double>(i) / (kPathSamples - 1);
        samples.push_back(toFx(LumethOSCBlockRuntime::handleObjectPointForRuntime(
            controller.block.get(), laneValues(*controller.block, at), aspect)));
    }
    position.setPath(std::move(samples));
}

std::vector<LumethOSCPoint> LumethOSC::snapTargets(const std::string& excludingBinds, double fraction) const {
    // Target values are read raw, without the controller limit that laneValues applies.
    return LumethOSCBlockRuntime::snapTargetsForRuntimes(
        tables_.allRuntimes(), excludingBinds, space().aspect(), [&](const std::string& binds) {
            return LumethOSCRawLaneValues(timeline_ ? &*timeline_ : nullptr, lanes_, binds, tables_.rackEntryID(),
                                          fraction)
                .value_or(std::vector<double>{});
        });
}

bool LumethOSC::masterVisible() const {
    const auto state = QVInstanceStateForAPI(&api_);
    // Missing instance state counts as visible, as it does in visibility().
    return !state || state->oscMasterVisible();
}

void LumethOSC::setCursor(FxCursor cursor) {
    if (FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI())
        onScreen->setCursor(cursor);
}

// ---- Compare ---------------------------------------------------------------------------------

bool LumethOSC::compareFlag(const char* name) const {
    const auto state = QVInstanceStateForAPI(&api_);
    return state && state->boolValue(name);
}

// Stores the flag and nothing more; the frame and the listeners learn of it through
// compareChanged.
void LumethOSC::setCompareFlag(const char* name, bool on) {
    if (auto state = QVInstanceStateEnsureForAPI(&api_))
        state->setValue(name, on);
}

// The split sits in the middle, at 0.5, until a number has been stored.
double LumethOSC::currentSplitFraction() const {
    const auto state = QVInstanceStateForAPI(&api_);
    if (!state)
        return 0.5;
    const auto value = state->value(kLumethCompareSplitFractionKey);
    return value.is_number() ? value.get<double>() : 0.5;
}

void LumethOSC::setDividerFromX(double x) {
    // Without a fraction for this x, the stored split stays and no new render is asked for.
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
    // The parameter is written inside a host action, and endAction is called just when startAction
    // succeeded. The notification below is posted even if the nudge could not be written.
    if (actions && setting && actions->startAction(this, std::nullopt)) {
        // A new UUID makes the text differ from the previous one, so that the host sees a changed
        // value; the text itself carries no meaning here.
        QVWriteCustomParamString(setting, newUUIDString(), kRenderNudgeParameterID);
        actions->endAction(this);
    }
    NotificationCenter::defaultCenter().post({kLumethCompareStateDidChangeNotification, nullptr, {}});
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
    // Reads the parameter again so that the edit builds on the timeline's present text. The
    // pointer is used until the new timeline is built, so timeline() must not be called again in
    // between.
    const QVTimeline* current = timeline();
    if (const std::optional<QVLane> lane = LumethOSCLaneForBlock(current, block)) {
        std::optional<std::vector<double>> controller;
        if (!lane->maxControllerKey.empty()) {
            controller =
                LumethOSCRawLaneValues(current, lanes_, lane->maxControllerKey, tables_.rackEntryID(), fraction);
        }
        values = LumethOSCEffectiveValues(std::move(values), *lane, controller);
    }
    // The scope lasts until the function returns and so covers the host write below, during which
    // a change notification can lead back here for the same lane and element.
    QVNestedWriteGuard::Scope scope(writeGuard_, block.laneKey, block.elementKey);
    if (!scope.entered())
        return;
    // The edit goes into a new timeline and leaves timeline_ alone; the next timeline() call finds
    // the changed text and parses it.
    const QVTimeline written = LumethOSCTimelineWritingValues(current, block, values, fraction);
    const std::string json = QVTimeline::jsonFromTimeline(written);
    // The host's own setting API is handed to the callback, and nothing is written when it is
    // null.
    QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
        if (setting)
            QVWriteCustomParamString(setting, json, kQVTimelineParameterID);
    });
}

}  // namespace vantrel
