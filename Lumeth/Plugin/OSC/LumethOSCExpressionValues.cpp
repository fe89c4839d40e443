/*
 * Looks up the lanes behind a handle, turns a dragged point back into a value, and builds the
 * timeline a write produces. Lookups try the timeline first, under the rack-scoped key, and only
 * then the declaration or template that comes with the source or block. A write works on a copy
 * and returns it, so nothing changes until the caller stores the result. The small geometry and
 * visibility helpers depend on their arguments alone, while snapping goes through the engine the
 * caller passes in and leaves its result there too.
 */
#include "Lumeth/Plugin/OSC/LumethOSCExpressionValues.hpp"

#include <cmath>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCBlockTables.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kSmallestZoom = 0.001;

// Mirrors negative input around zero, so 2.5 gives 3 and -2.5 gives -3. A NaN fails the sign test
// and comes out of floor still NaN, so callers have to reject it themselves.
double roundHalfAway(double value) { return value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5); }

bool isUnscopedEntry(std::string_view entry) { return entry.empty() || entry == "0"; }

}  // namespace

LumethRackLaneKeyParts LumethSplitRackLaneKey(std::string_view key) {
    if (!key.empty()) {
        // A key that parses as a slot key of some other scope is not split: it falls through and
        // is returned whole as the bare key of entry "0".
        if (auto parts = QVSlotParseLaneKey(key); parts && parts->scope == kLumethRackScope) {
            return {parts->instanceID, parts->key};
        }
    }
    return {"0", std::string(key)};
}

std::string LumethOSCScopedKey(std::string_view key, std::string_view rackEntryID) {
    if (key.empty()) return "";
    // A key that already names a rack entry keeps it, even when rackEntryID names another, so
    // scoping a key twice does no harm.
    if (LumethSplitRackLaneKey(key).entryID != "0") return std::string(key);
    return LumethRackLaneKey(isUnscopedEntry(rackEntryID) ? "0" : rackEntryID, key);
}

std::optional<std::vector<double>> LumethOSCRawLaneValues(const QVTimeline* timeline,
                                                          const std::vector<QVLane>& availableLanes,
                                                          std::string_view label, std::string_view rackEntryID,
                                                          double fraction) {
    const std::string scoped = LumethOSCScopedKey(label, rackEntryID);
    if (timeline) {
        if (const QVLane* lane = timeline->laneWithKey(scoped)) return QVTimelineLaneValueAtFraction(*lane, fraction);
    }
    const std::string bare = LumethSplitRackLaneKey(label).bareKey;
    // The view may point into `bare`, which therefore has to live until the loop ends. A label
    // with no bare part is looked up as it stands.
    const std::string_view lookup = bare.empty() ? label : std::string_view(bare);
    // A later declaration of the same key replaces an earlier one.
    for (auto lane = availableLanes.rbegin(); lane != availableLanes.rend(); ++lane) {
        // Lanes without a key are passed over, so an empty label cannot match one of them.
        if (!lane->key.empty() && lane->key == lookup) return QVTimelineLaneValueAtFraction(*lane, fraction);
    }
    return std::nullopt;
}

std::optional<QVLane> LumethOSCLaneForBlock(const QVTimeline* timeline, const LumethOSCBlockRuntime& block) {
    if (timeline) {
        if (const QVLane* lane = timeline->laneWithKey(block.laneKey)) return *lane;
    }
    return block.templateLane;
}

std::vector<double> LumethOSCEffectiveValues(std::vector<double> values, const QVLane& lane,
                                             const std::optional<std::vector<double>>& controllerValues) {
    if (values.empty() || lane.maxControllerKey.empty() || lane.maxValuesPerController.empty() || !controllerValues ||
        controllerValues->empty()) {
        return values;
    }
    // The controller's first value is used as an index: 1.5 rounds to 2 and selects the third
    // maximum, and -0.4 rounds to zero and selects the first.
    const double index = roundHalfAway(controllerValues->front());
    // Written as a negated comparison so that NaN is turned away as well. The cast to size_t below
    // is only defined for a number in range, so this test has to come first.
    if (!(index >= 0) || index >= static_cast<double>(lane.maxValuesPerController.size())) return values;
    double maximum = lane.maxValuesPerController[static_cast<std::size_t>(index)];
    // Keeps the cap from pushing the value below the lane's own minimum: a selected maximum of 5
    // with a minimum of 6 caps at 6, so a value of 8 becomes 6.
    if (!lane.componentMin.empty()) maximum = std::max(maximum, lane.componentMin.front());
    // The negated test also replaces a NaN first component with the maximum. Later components are
    // left alone.
    if (!(values.front() <= maximum)) values.front() = maximum;
    return values;
}

double LumethOSCAspect(FxOSCPoint topRight, FxOSCPoint bottomLeft) {
    const double width = topRight.x - bottomLeft.x, height = topRight.y - bottomLeft.y;
    if (height == 0 || std::isnan(height) || std::isnan(width)) return 1;
    // The absolute value makes a flipped rectangle give the same ratio: 1600 by -900 still yields
    // about 1.78.
    return std::fabs(width / height);
}

QVSize LumethOSCMediaSize(FxOSCPoint topRight, FxOSCPoint bottomLeft, double canvasZoom) {
    // A NaN zoom fails the comparison and counts as 1 too. A rectangle 960 wide at zoom 0.5 gives
    // a media width of 1920.
    const double zoom = canvasZoom >= kSmallestZoom ? canvasZoom : 1;
    return {std::fabs(topRight.x - bottomLeft.x) / zoom, std::fabs(topRight.y - bottomLeft.y) / zoom};
}

std::array<std::array<float, 3>, 3> LumethOSCBaseRotation(double a, double b, double c) {
    const float fa = static_cast<float>(a * kDegreesToRadians), fb = static_cast<float>(b * kDegreesToRadians),
                fc = static_cast<float>(c * kDegreesToRadians);
    const float sa = std::sin(fa), ca = std::cos(fa), sb = std::sin(fb), cb = std::cos(fb), sc = std::sin(fc),
                cc = std::cos(fc);
    // Each inner array is a column, so the first index picks the column and the second the row;
    // reading it as rows would give the inverse rotation. With b at 90 and the others 0, the third
    // column is about (1, 0, 0), which is the z axis turned onto x.
    return {{{cb * cc + sa * sb * sc, ca * sc, sa * cb * sc - sb * cc},
             {sa * sb * cc - cb * sc, ca * cc, sa * cb * cc + sb * sc},
             {ca * sb, -sa, ca * cb}}};
}

std::optional<std::string> LumethOSCCurrentShaderSource(const QVTimeline* timeline, std::string_view rackEntryID) {
    const std::string_view entry = isUnscopedEntry(rackEntryID) ? std::string_view("0") : rackEntryID;
    const std::string codeKey = LumethRackLaneKey(entry, kLumethCodeLaneKey);
    bool sawCodeLane = false;
    if (timeline) {
        for (const auto& lane : timeline->lanes) {
            if (lane.key != codeKey) continue;
            // Several lanes may share the key: the first one with code wins, and empty ones are
            // only remembered.
            if (!lane.codeString.empty()) return lane.codeString;
            sawCodeLane = true;
        }
    }
    // A code lane that exists but is empty blocks the default shader, so this test has to stay
    // ahead of the one for entry "0".
    if (sawCodeLane) return std::nullopt;
    if (entry == "0") return std::string(LumethCustomDefaultShaderSource());
    return std::nullopt;
}

QVTimeline LumethOSCTimelineWritingValues(const QVTimeline* timeline, const LumethOSCBlockRuntime& block,
                                          const std::vector<double>& values, double fraction) {
    if (timeline) {
        // The usual path edits a keypose of the existing lane. An empty result, or no timeline at
        // all, leads to the code below, which adds a lane.
        if (auto written = QVTimelineSettingValuesNearestFraction(*timeline, block.laneKey, fraction, values)) {
            return *written;
        }
    }
    QVTimeline result = timeline ? *timeline : QVTimeline::timeline();
    QVLane lane = LumethOSCScopedTemplateLane(block).value_or(QVLane::laneWithKey(block.laneKey, block.binds));
    // Replaces whatever keyposes the template brought along. With a single keypose at time 0, the
    // fraction plays no part on this path.
    lane.keyposes = {QVKeyPose::keyposeAtTime(0, values)};
    result.lanes.push_back(std::move(lane));
    return result;
}

LumethOSCBound LumethOSCBoundForObjectMouse(const LumethOSCBlockRuntime& block, LumethOSCPoint objectMouse,
                                            const LumethOSCBound& boundNow, double aspect) {
    // Only the inverse expression takes the current value; the searched inverse works from the
    // point and the aspect alone.
    return block.hasInverse() ? block.inverseBoundForObjectMouse(objectMouse, boundNow, aspect)
                              : block.invertBoundForObjectPoint(objectMouse, aspect);
}

LumethOSCPoint LumethOSCSnapObjectMouse(QVSnapEngine& engine, LumethOSCPoint objectMouse,
                                        const std::vector<LumethOSCPoint>& targets, std::optional<QVSize> canvasSize) {
    static constexpr double kQuarterLines[] = {0, 0.25, 0.5, 0.75, 1};
    std::vector<FxOSCPoint> objectTargets;
    objectTargets.reserve(targets.size());
    for (const auto& target : targets) objectTargets.push_back({target.x, target.y});
    double thresholdX = 0.01, thresholdY = 0.01;
    if (canvasSize) {
        // Dividing by each side separately gives both axes the same reach on the canvas: a
        // threshold of 8 is 0.005 across 1600 units and 0.01 down 800. The floor of 1 keeps a
        // collapsed canvas from dividing by zero.
        thresholdX = engine.threshold() / std::max(1.0, static_cast<double>(static_cast<float>(canvasSize->width)));
        thresholdY = engine.threshold() / std::max(1.0, static_cast<double>(static_cast<float>(canvasSize->height)));
    }
    const FxOSCPoint snapped =
        engine.snapPoint({objectMouse.x, objectMouse.y}, kQuarterLines, kQuarterLines, objectTargets, thresholdX, thresholdY);
    return {static_cast<float>(snapped.x), static_cast<float>(snapped.y)};
}

LumethOSCVisibility LumethOSCHandleVisibility(bool dragging, bool laneVisible, bool elementVisible,
                                              bool optionRevealActive, bool revealEligible) {
    const bool laneShown = dragging || laneVisible;
    // Dragging stands in for the lane's visibility only. With the element toggle off, a dragged
    // handle is still not visible and can at most be revealed.
    if (laneShown && elementVisible) return {true, false};
    return {false, optionRevealActive && laneShown && revealEligible};
}

}  // namespace vantrel
