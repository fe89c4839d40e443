/*
 * Runs a guided tour of the timing controls as a list of steps, some with a check that tells when
 * the user has done them. The constructor builds the steps for one kind of tour, and seedTimeline
 * keeps the user's timeline and returns a copy prepared for the exercise. evaluate holds the
 * current context against the checks and moves on, while a step without a check waits for advance.
 * Both set completed_ when they pass the last step.
 */
#include "VantrelKit/QVTimingGuide.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr double kEndFraction = 0.95;

std::string named(const char* text, const std::string& name) {
    std::string result = text;
    const std::string mark = "{P}";
    // The search resumes after the inserted name, so a name that itself contains the mark cannot
    // make the loop endless.
    for (std::size_t at = result.find(mark); at != std::string::npos; at = result.find(mark, at + name.size())) {
        result.replace(at, mark.size(), name);
    }
    return result;
}

// The reference points into timeline.lanes, so adding another lane can invalidate it; seedTimeline
// is done with the primary lane before it asks for the secondary. A lane that already exists keeps
// its value type.
QVLane& laneFor(QVTimeline& timeline, const std::string& key, int valueType) {
    if (QVLane* lane = timeline.laneWithKey(key)) return *lane;
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.valueType = valueType;
    timeline.lanes.push_back(std::move(lane));
    return timeline.lanes.back();
}

}  // namespace

// The checks capture this and read config_ and strategy_ when they run, so they depend on this
// object staying where it is. The texts are filled in once, here.
QVTimingGuideRun::QVTimingGuideRun(QVTimingGuideKind kind, QVTimingGuideConfig config)
    : kind_(kind), config_(std::move(config)) {
    const std::string& p = config_.primaryName();
    auto primaryOnTarget = [this](const QVTimingGuideContext& c) {
        return c.timeline && onTarget(primaryValues(*c.timeline, c.editFraction), config_.primaryTargetValues);
    };
    switch (kind_) {
    case QVTimingGuideKind::basicTiming:
        steps_ = {
            {named("Move {P}", p), named("Drag {P} onto the first mark, or type its values into its keypose.", p),
             "miniViewer", primaryOnTarget, config_.primaryTargetValues},
            {"Go to the end", "Click near the end of a track to move the playhead to the end of the clip.", "playhead",
             [](const QVTimingGuideContext& c) { return c.editFraction >= kEndFraction; }},
            {"Set the end",
             named("Double-click the {P} row at the playhead to add a keypose, then move {P} to the second mark.", p),
             "lanes",
             [this](const QVTimingGuideContext& c) {
                 const QVLane* lane = c.timeline ? c.timeline->laneWithKey(config_.primaryLabel) : nullptr;
                 // Two keyposes are required, so a single one dragged to the end does not pass.
                 return lane && lane->keyposes.size() >= 2 && lane->keyposes.back().time >= kEndFraction &&
                        onTarget(lane->keyposes.back().values, config_.keyposeTargetValues);
             },
             config_.keyposeTargetValues},
            {"Watch it travel", named("Drag the playhead back: {P} now travels between its two keyposes.", p),
             "playhead", [](const QVTimingGuideContext& c) { return c.editFraction <= 0.5; }},
        };
        break;
    case QVTimingGuideKind::advancedTiming:
        steps_ = {
            {"Open Advanced", named("Click the Advanced tab to see {P} as curves over the clip.", p), "tabs",
             [](const QVTimingGuideContext& c) { return c.activeTab == 1; }},
            {"Shape the interval",
             named("Back in Basic, click between the two keyposes of {P} and pick another curve, or hold the value.", p),
             "lanes",
             [this](const QVTimingGuideContext& c) {
                 const QVLane* lane = c.timeline ? c.timeline->laneWithKey(config_.primaryLabel) : nullptr;
                 if (!lane || lane->keyposes.size() < 2 || !lane->keyposes.front().outgoing) return false;
                 const QVInterval& interval = *lane->keyposes.front().outgoing;
                 // The seeded interval is a default QVInterval, so another curve or linked
                 // endpoints show that the user changed it.
                 return interval.curve != QVInterval{}.curve || interval.endpointsLinked;
             }},
        };
        break;
    case QVTimingGuideKind::miniViewer:
        steps_ = {
            {named("Drag {P} in the preview", p), named("Drag the {P} handle in the mini viewer onto the mark.", p),
             "miniViewer", primaryOnTarget, config_.primaryTargetValues},
            {"Hide a handle", "Alt-click a handle to hide it. Hold Alt to see hidden handles again.", "miniViewer",
             nullptr},
        };
        break;
    case QVTimingGuideKind::onScreenControl:
        steps_ = {
            {named("Drag {P} in the viewer", p), named("Drag {P} in the viewer onto the mark.", p), "viewer",
             [this, primaryOnTarget](const QVTimingGuideContext& c) {
                 // Without a strategy the timeline decides, as in the mini viewer tour. With one,
                 // its own test is preferred, and a strategy that has no currentValue is read as
                 // the centre (0.5, 0.5).
                 if (!strategy_) return primaryOnTarget(c);
                 const FxOSCPoint value = strategy_->currentValue ? strategy_->currentValue() : FxOSCPoint{0.5, 0.5};
                 return strategy_->valueOnTarget
                            ? strategy_->valueOnTarget(value)
                            : onTarget({value.x, value.y}, config_.primaryTargetValues);
             },
             config_.primaryTargetValues},
            {"All set", "Every control you drag in the viewer works this way.", "viewer", nullptr},
        };
        // Can come after the steps are built, since their check looks at strategy_ only when it
        // runs.
        if (config_.oscGuideStrategy) strategy_ = config_.oscGuideStrategy();
        break;
    }
}

QVTimeline QVTimingGuideRun::seedTimeline(const QVTimeline& user) {
    saved_ = user;
    QVTimeline seeded = user;
    if (!config_.primaryLabel.empty()) {
        QVLane& primary = laneFor(seeded, config_.primaryLabel, config_.primaryValueType);
        // The lanes model refuses edits on locked lanes and shows only enabled ones as rows, so
        // the exercise needs both flags set this way.
        primary.enabled = true;
        primary.locked = false;
        QVKeyPose start = QVKeyPose::keyposeAtTime(0, config_.primarySeedValues);
        if (kind_ == QVTimingGuideKind::advancedTiming) {
            // The curve tour needs an interval to shape.
            start.outgoing = QVInterval{};
            primary.keyposes = {start, QVKeyPose::keyposeAtTime(1, config_.keyposeTargetValues)};
        } else {
            primary.keyposes = {start};
        }
    }
    if (!config_.secondaryLabel.empty() && !config_.secondarySeedValues.empty()) {
        QVLane& secondary = laneFor(seeded, config_.secondaryLabel, config_.secondaryValueType);
        secondary.keyposes = {QVKeyPose::keyposeAtTime(0, config_.secondarySeedValues)};
    }
    return seeded;
}

std::vector<double> QVTimingGuideRun::primaryValues(const QVTimeline& timeline, double fraction) const {
    const QVLane* lane = timeline.laneWithKey(config_.primaryLabel);
    // An unknown lane gives no values, which onTarget counts as off target.
    return lane ? QVLaneDisplayValueAtFraction(*lane, fraction) : std::vector<double>{};
}

bool QVTimingGuideRun::onTarget(const std::vector<double>& values, const std::vector<double>& target) {
    if (values.size() < 2 || target.size() < 2) return false;
    // Straight-line distance in the first two components only: offsets of 0.03 and 0.04 count as
    // 0.05.
    return std::hypot(values[0] - target[0], values[1] - target[1]) < kTargetTolerance;
}

bool QVTimingGuideRun::evaluate(const QVTimingGuideContext& context) {
    // One call can pass several steps when their checks already hold, and a step once passed is
    // not checked again. The mini viewer tour stops at its second step, which has no check.
    const std::size_t before = current_;
    while (!finished() && steps_[current_].isDone && steps_[current_].isDone(context)) ++current_;
    if (finished() && current_ != before) completed_ = true;
    return current_ != before;
}

void QVTimingGuideRun::advance() {
    if (finished()) return;
    ++current_;
    if (finished()) completed_ = true;
}

FxOSCPoint QVGuideValueForScreenPoint(const QVOSCGuideBridge* bridge, double screenX, double screenY) {
    // Without a bridge, or when it finds no point, the result is the centre (0.5, 0.5).
    const auto point = bridge ? bridge->objectPointForScreenPoint(screenX, screenY) : std::nullopt;
    return point.value_or(FxOSCPoint{0.5, 0.5});
}

}  // namespace vantrel
