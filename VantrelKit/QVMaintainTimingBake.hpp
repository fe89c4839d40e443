#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVRenderCache.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// Baking retimed animation into the timeline parameter once a clip was trimmed or its duration
// changed, so the stored keyposes match the clip again:
// - with maintain timing on and a layout reference in the UI state, the timeline is retimed from
//   the reference (source in-point and duration) to the clip's current ones, keeping the
//   animation on the same moments of the source media, and the reference becomes the current one;
// - otherwise, when lanes carry duration locks, locked keyposes keep their seconds from the clip's
//   edges: the timeline is rebalanced from the duration those lanes were laid out for (the last
//   lane that records one) to the current duration, unless they differ by less than 0.0001 s.
// Until the bake lands, QVMaintainTimingRemappedFraction keeps renders on the same moments.

struct QVMaintainTimingBakePlan {
    enum class Kind { maintainTiming, durationLocks };
    Kind kind = Kind::durationLocks;
    double fromSourceIn = 0.0;
    double fromDuration = 0.0;
    double toSourceIn = 0.0;
    double toDuration = 0.0;
};

// What the bake has to do for the timeline now, or nothing. `hasDurationLocks` is whether some lane
// of the timeline has duration locks. Pure; any thread.
std::optional<QVMaintainTimingBakePlan> QVMaintainTimingBakePlanFor(const QVRenderCache& cache, const QVTimeline& timeline,
                                                                    bool hasDurationLocks);
// The timeline the plan asks for. `edgeEpsilon` is the fraction within which a retimed keypose
// snaps onto a clip edge.
QVTimeline QVMaintainTimingBakeApply(const QVTimeline& timeline, const QVMaintainTimingBakePlan& plan,
                                     double edgeEpsilon);

// How a plug-in whose timeline parameter is not timeline JSON retimes it (the drawing plug-in keeps
// each layer's own timeline in its layer parameter): called on the main queue inside the bake's
// host action, it reads the parameter, retimes it by the plan and writes it back when something
// moved. For a duration-lock plan, `plan.toDuration` is the clip's duration and each timeline
// rebalances from the duration its own locked lanes were laid out for.
using QVMaintainTimingParameterRetimer =
    std::function<void(FxParameterID parameterID, FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting,
                       const QVMaintainTimingBakePlan& plan, double edgeEpsilon)>;

// One instance's baker. The plug-in calls bake from its state requests (any thread); when the
// timeline needs retiming, one write is posted to the main queue, where it reads the parameters
// afresh, retimes and writes the timeline (and, for maintain timing, the UI state's reference) as
// one host action. No second write is posted while one is pending. After invalidate() nothing is
// written; the plug-in invalidates the baker before the API manager goes away.
class QVMaintainTimingBaker : public std::enable_shared_from_this<QVMaintainTimingBaker> {
public:
    QVMaintainTimingBaker(FxAPIManager* apiManager, const void* actionTarget);

    void bakeMaintainTimingForCache(const QVRenderCache& cache, const QVTimeline* timeline,
                                    FxParameterID timelineParamID, FxParameterID uiStateParamID,
                                    bool hasDurationLocks);
    // The same for a parameter that `retimer` rewrites itself. `hasDurationLocks` is whether some
    // timeline in it has duration locks; a duration that such a retime already settled is not
    // baked again.
    void bakeMaintainTimingForCache(const QVRenderCache& cache, FxParameterID parameterID, FxParameterID uiStateParamID,
                                    bool hasDurationLocks, QVMaintainTimingParameterRetimer retimer);
    void invalidate();

private:
    void bakeOnMainQueue(const QVRenderCache& cache, FxParameterID timelineParamID, FxParameterID uiStateParamID);
    void retimeOnMainQueue(const QVRenderCache& cache, const QVMaintainTimingBakePlan& plan, FxParameterID parameterID,
                           FxParameterID uiStateParamID, const QVMaintainTimingParameterRetimer& retimer);
    // Claims the one pending write; false while one is pending or after invalidate().
    bool claimPending();

    FxAPIManager* apiManager_;
    const void* actionTarget_;
    std::mutex mutex_;  // held by the main-queue write, so invalidate() waits for it
    bool valid_ = true;
    bool pending_ = false;
    std::optional<double> settledLockDuration_;  // the last duration a duration-lock retime ran for
};

}  // namespace vantrel
