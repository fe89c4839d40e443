#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// Per-instance timing and UI settings that rendering needs, refreshed from the host on each
// plug-in-state request. All times are seconds. The plug-in owns one cache per instance and
// updates it on the thread of the plug-in-state request; a reader on another thread takes a copy.
struct QVRenderCache {
    double clipProjectStartSec = 0.0;  // the clip's start on the project's time line
    double clipSourceInSec = 0.0;      // the clip's in-point in its source media
    double effectStartSec = 0.0;
    double effectDurSec = 0.0;         // 0 until the host reported a duration
    double frameDurSec = 0.0;          // 0 or less while unknown
    bool timingKnown = false;

    // From the UI state.
    bool loopEnabled = false;
    bool maintainTimingEnabled = false;
    // Where the animation was laid out: the clip's source in-point and duration at that time.
    // A duration of 0 means the animation has not been tied to the source yet.
    double maintainTimingSourceInSec = 0.0;
    double maintainTimingDurationSec = 0.0;

    // The mini viewer's pending boundary requests (times in seconds and as clip fractions) and
    // whether its feed shows several slots; handed on with every published feed.
    std::vector<double> boundaryReqSecs;
    std::vector<double> boundaryReqFracs;
    bool boundaryFeedActive = false;
};

// The fraction of the effect at a time on the host's time line: (seconds - effect start) / effect
// duration, clamped to 0..1; 0 while the duration is unknown or the time is not finite.
double QVRenderCacheClipFractionAtSeconds(const QVRenderCache& cache, double seconds);

// Applies the UI state object: "loopEnabled" and "maintainTimingEnabled" (booleans, numbers or
// texts such as "YES"/"1"; any other type reads as false) and, when present, "maintainTimingReference"
// {"sourceIn": seconds, "duration": seconds}. Anything that is not an object is ignored.
void QVRenderCacheApplyUIState(QVRenderCache& cache, const nlohmann::json& uiState);

// Refreshes the timing from the host's timing interface. True when the timing is known (the host
// answered with an effect duration above 0); false, leaving the old values, otherwise.
bool QVRefreshRenderCache(FxAPIManager* apiManager, QVRenderCache& cache);

// The clip fraction at which animation is read for `fraction` of the effect. With maintain timing
// on and a layout reference, a fraction keeps pointing at the same moment of the source media when
// the clip is trimmed: (source in + fraction x duration - reference in) / reference duration,
// clamped to 0..1. Otherwise the fraction itself (NaN reads as 0).
double QVMaintainTimingRemappedFraction(const QVRenderCache& cache, double fraction);

}  // namespace vantrel
