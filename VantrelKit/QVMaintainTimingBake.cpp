/*
 * Decides whether a clip's stored animation still fits its current in-point and duration, and
 * rewrites it on the main queue when it does not. A request plans on the calling thread, claims
 * the single pending slot and posts; the queued step frees the slot, checks that the baker is
 * still valid and writes inside one host action. The JSON route plans again from the parameters as
 * they then are, while the retimer route carries the plan made at request time. One mutex guards
 * the flags and is held for the whole queued write.
 */
#include "VantrelKit/QVMaintainTimingBake.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVTimelineRetiming.hpp"

namespace vantrel {
namespace {

constexpr double kDurationTolerance = 0.0001;  // seconds

bool differs(double a, double b) { return std::fabs(a - b) >= kDurationTolerance; }

// The fraction of half a frame: keyposes that land this close to a clip edge belong on it.
double edgeEpsilonFor(const QVRenderCache& cache) {
    // With 0.04 s frames and a 4 s clip this gives 0.5 * 0.04 / 4 = 0.005. The fixed value below
    // serves when either length is unknown.
    if (cache.frameDurSec > 0.0 && cache.effectDurSec > 0.0) return 0.5 * cache.frameDurSec / cache.effectDurSec;
    return 0.001;
}

// Stores the clip's current in-point and duration as the layout reference of maintain timing.
bool writeReference(FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting, FxParameterID uiStateParamID,
                    const QVMaintainTimingBakePlan& plan) {
    // Text that does not parse, or is not an object, gives way to an empty object; otherwise the
    // other keys of the UI state survive the rewrite.
    nlohmann::json state = nlohmann::json::parse(QVReadCustomParamString(retrieval, uiStateParamID), nullptr, false);
    if (!state.is_object()) state = nlohmann::json::object();
    state["maintainTimingReference"] = {{"sourceIn", plan.toSourceIn}, {"duration", plan.toDuration}};
    return QVWriteCustomParamString(setting, state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                    uiStateParamID);
}

}  // namespace

std::optional<QVMaintainTimingBakePlan> QVMaintainTimingBakePlanFor(const QVRenderCache& cache, const QVTimeline& timeline,
                                                                    bool hasDurationLocks) {
    // The negated comparison rejects a NaN duration along with zero and negative ones.
    if (!cache.timingKnown || !(cache.effectDurSec > 0.0)) return std::nullopt;
    QVMaintainTimingBakePlan plan;
    plan.toSourceIn = cache.clipSourceInSec;
    plan.toDuration = cache.effectDurSec;
    // Maintain timing excludes duration locks: once it is on, each path in this block returns,
    // even without a usable reference. A reference of in-point 2 s and duration 4 s, on a clip now
    // at 3 s and 3 s, gives a plan from (2, 4) to (3, 3).
    if (cache.maintainTimingEnabled) {
        if (!(cache.maintainTimingDurationSec > 0.0)) return std::nullopt;
        if (!differs(cache.maintainTimingSourceInSec, plan.toSourceIn) &&
            !differs(cache.maintainTimingDurationSec, plan.toDuration)) {
            return std::nullopt;
        }
        plan.kind = QVMaintainTimingBakePlan::Kind::maintainTiming;
        plan.fromSourceIn = cache.maintainTimingSourceInSec;
        plan.fromDuration = cache.maintainTimingDurationSec;
        return plan;
    }
    if (!hasDurationLocks) return std::nullopt;
    double reference = 0.0;
    for (const QVLane& lane : timeline.lanes) {
        if (QVLaneHasDurationLocks(lane) && lane.lastKnownClipDuration > 0.0) reference = lane.lastKnownClipDuration;
    }
    if (!(reference > 0.0) || !differs(reference, plan.toDuration)) return std::nullopt;
    plan.kind = QVMaintainTimingBakePlan::Kind::durationLocks;
    // Rebalancing uses durations alone, so the in-point is the same on both sides.
    plan.fromSourceIn = plan.toSourceIn;
    plan.fromDuration = reference;
    return plan;
}

QVTimeline QVMaintainTimingBakeApply(const QVTimeline& timeline, const QVMaintainTimingBakePlan& plan,
                                     double edgeEpsilon) {
    if (plan.kind == QVMaintainTimingBakePlan::Kind::durationLocks) {
        return QVTimelineRebalanced(timeline, plan.fromDuration, plan.toDuration);
    }
    return QVTimelineRetimedForMaintainTiming(
        timeline, [](const QVLane& lane, double fraction) { return QVLaneDisplayValueAtFraction(lane, fraction); },
        plan.fromSourceIn, plan.fromDuration, plan.toSourceIn, plan.toDuration, edgeEpsilon);
}

QVMaintainTimingBaker::QVMaintainTimingBaker(FxAPIManager* apiManager, const void* actionTarget)
    : apiManager_(apiManager), actionTarget_(actionTarget) {}

// Tests and sets the flag under one lock, so of several threads asking at once only one posts a
// write.
bool QVMaintainTimingBaker::claimPending() {
    std::lock_guard lock(mutex_);
    if (!valid_ || pending_) return false;
    pending_ = true;
    return true;
}

void QVMaintainTimingBaker::bakeMaintainTimingForCache(const QVRenderCache& cache, const QVTimeline* timeline,
                                                       FxParameterID timelineParamID, FxParameterID uiStateParamID,
                                                       bool hasDurationLocks) {
    // This plan only answers whether a bake is needed; it is dropped, and bakeOnMainQueue makes
    // the one that is applied.
    if (!timeline || !QVMaintainTimingBakePlanFor(cache, *timeline, hasDurationLocks)) return;
    if (!claimPending()) return;
    std::weak_ptr<QVMaintainTimingBaker> weak = weak_from_this();
    // The cache is copied because the caller's may be gone when the block runs. The weak pointer
    // lets the baker be destroyed meanwhile, and the block then does nothing.
    DispatchQueue::main().async([weak, cache, timelineParamID, uiStateParamID] {
        if (const auto self = weak.lock()) self->bakeOnMainQueue(cache, timelineParamID, uiStateParamID);
    });
}

void QVMaintainTimingBaker::bakeOnMainQueue(const QVRenderCache& cache, FxParameterID timelineParamID,
                                            FxParameterID uiStateParamID) {
    std::lock_guard lock(mutex_);
    // Freed before anything can return, so that an early exit does not block later requests.
    pending_ = false;
    if (!valid_) return;
    bool failed = false;
    const bool opened = QVPerformUndoable(
        apiManager_, actionTarget_, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
            // The parameter may have changed since the request that asked for the bake.
            const auto timeline = QVTimeline::timelineFromJSON(QVReadCustomParamString(retrieval, timelineParamID));
            if (!timeline) return;
            bool hasDurationLocks = false;
            for (const QVLane& lane : timeline->lanes) hasDurationLocks = hasDurationLocks || QVLaneHasDurationLocks(lane);
            const auto plan = QVMaintainTimingBakePlanFor(cache, *timeline, hasDurationLocks);
            if (!plan) return;
            const QVTimeline baked = QVMaintainTimingBakeApply(*timeline, *plan, edgeEpsilonFor(cache));
            failed = !QVWriteCustomParamString(setting, QVTimeline::jsonFromTimeline(baked), timelineParamID);
            // The reference moves only after the timeline was stored. Were it written first and
            // the timeline write then failed, the next plan would see no difference and the
            // animation would stay unretimed.
            if (failed || plan->kind != QVMaintainTimingBakePlan::Kind::maintainTiming) return;
            failed = !writeReference(retrieval, setting, uiStateParamID, *plan);
        });
    if (!opened || failed) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "Retimed animation could not be stored");
    }
}

void QVMaintainTimingBaker::bakeMaintainTimingForCache(const QVRenderCache& cache, FxParameterID parameterID,
                                                       FxParameterID uiStateParamID, bool hasDurationLocks,
                                                       QVMaintainTimingParameterRetimer retimer) {
    if (!retimer) return;
    // The plan without a timeline: each timeline in the parameter knows its own lock reference.
    const QVTimeline none;
    // An empty timeline without locks can only give a maintain-timing plan.
    auto plan = QVMaintainTimingBakePlanFor(cache, none, false);
    if (!plan && hasDurationLocks && cache.timingKnown && cache.effectDurSec > 0.0 && !cache.maintainTimingEnabled) {
        {
            std::lock_guard lock(mutex_);
            // With no recorded layout duration to compare against here, this is what stops
            // requests at an unchanged duration from posting again.
            if (settledLockDuration_ && !differs(*settledLockDuration_, cache.effectDurSec)) return;
        }
        // From equals to because the duration the lanes were laid out for is not known here; the
        // retimer finds it for each timeline.
        plan = QVMaintainTimingBakePlan{QVMaintainTimingBakePlan::Kind::durationLocks, cache.clipSourceInSec,
                                        cache.effectDurSec, cache.clipSourceInSec, cache.effectDurSec};
    }
    if (!plan || !claimPending()) return;
    std::weak_ptr<QVMaintainTimingBaker> weak = weak_from_this();
    DispatchQueue::main().async([weak, cache, plan = *plan, parameterID, uiStateParamID, retimer = std::move(retimer)] {
        if (const auto self = weak.lock()) self->retimeOnMainQueue(cache, plan, parameterID, uiStateParamID, retimer);
    });
}

void QVMaintainTimingBaker::retimeOnMainQueue(const QVRenderCache& cache, const QVMaintainTimingBakePlan& plan,
                                              FxParameterID parameterID, FxParameterID uiStateParamID,
                                              const QVMaintainTimingParameterRetimer& retimer) {
    std::lock_guard lock(mutex_);
    pending_ = false;
    if (!valid_) return;
    bool failed = false;
    const bool opened = QVPerformUndoable(
        apiManager_, actionTarget_, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
            // Runs with mutex_ held, and std::mutex is not recursive: a retimer must not call back
            // into this baker.
            retimer(parameterID, retrieval, setting, plan, edgeEpsilonFor(cache));
            if (plan.kind == QVMaintainTimingBakePlan::Kind::maintainTiming) {
                failed = !writeReference(retrieval, setting, uiStateParamID, plan);
            }
        });
    if (plan.kind == QVMaintainTimingBakePlan::Kind::durationLocks) settledLockDuration_ = plan.toDuration;
    if (!opened || failed) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "Retimed animation could not be stored");
    }
}

// A block still queued afterwards finds valid_ false and returns before it touches the API
// manager.
void QVMaintainTimingBaker::invalidate() {
    std::lock_guard lock(mutex_);
    valid_ = false;
}

}  // namespace vantrel
