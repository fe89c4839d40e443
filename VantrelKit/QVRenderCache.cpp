/*
 * Fills a per-instance cache from two sources, the UI state and the host's timing interface, and
 * turns times and fractions into clip fractions from it. The two fraction functions only read the
 * cache, so their answers are as fresh as the last refresh. Until a refresh has succeeded the
 * effect duration is 0 and they take their fallback paths.
 */
#include "VantrelKit/QVRenderCache.hpp"

#include "Platform/Foundation/TextBoolValue.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

void QVRenderCacheApplyUIState(QVRenderCache& cache, const nlohmann::json& uiState) {
    if (!uiState.is_object()) {
        return;
    }
    if (auto found = uiState.find("loopEnabled"); found != uiState.end()) {
        cache.loopEnabled = jsonFlagValue(*found);
    }
    if (auto found = uiState.find("maintainTimingEnabled"); found != uiState.end()) {
        cache.maintainTimingEnabled = jsonFlagValue(*found);
    }
    if (auto found = uiState.find("maintainTimingReference"); found != uiState.end() && found->is_object()) {
        const auto sourceIn = found->find("sourceIn");
        const auto duration = found->find("duration");
        // The reference is taken as a pair: if either number is missing, the old in-point and
        // duration both stay, so the two never come from different layouts.
        if (sourceIn != found->end() && sourceIn->is_number() && duration != found->end() && duration->is_number()) {
            cache.maintainTimingSourceInSec = sourceIn->get<double>();
            cache.maintainTimingDurationSec = duration->get<double>();
        }
    }
}

bool QVRefreshRenderCache(FxAPIManager* apiManager, QVRenderCache& cache) {
    FxTimingAPI* timing = apiManager != nullptr ? apiManager->timingAPI() : nullptr;
    if (timing == nullptr) {
        return false;
    }
    const double duration = timing->durationTimeForEffect().seconds();
    // Written as a negation so that NaN is refused too. Returning before the first write keeps the
    // previous timing whole.
    if (!(duration > 0.0)) {
        return false;
    }
    cache.effectDurSec = duration;
    cache.effectStartSec = timing->startTimeForEffect().seconds();
    cache.clipProjectStartSec = timing->clipStartInProject().seconds();
    cache.clipSourceInSec = timing->clipSourceIn().seconds();
    const FxTime frame = timing->frameDuration();
    cache.frameDurSec = frame.valid() ? frame.seconds() : 0.0;
    cache.timingKnown = true;
    return true;
}

double QVMaintainTimingRemappedFraction(const QVRenderCache& cache, double fraction) {
    if (std::isnan(fraction)) {
        fraction = 0.0;
    }
    if (!cache.maintainTimingEnabled || !(cache.maintainTimingDurationSec > 0.0) || !(cache.effectDurSec > 0.0)) {
        return fraction;
    }
    // With a reference in-point of 10 and duration of 4, and a clip now starting at 11 and lasting
    // 2, fraction 0.5 is source time 12 and gives (12 - 10) / 4 = 0.5, while fraction 0 gives
    // 0.25.
    const double sourceTime = cache.clipSourceInSec + fraction * cache.effectDurSec;
    const double remapped = (sourceTime - cache.maintainTimingSourceInSec) / cache.maintainTimingDurationSec;
    // NaN has to be caught first, as std::clamp would pass it through.
    return std::isnan(remapped) ? 0.0 : std::clamp(remapped, 0.0, 1.0);
}

double QVRenderCacheClipFractionAtSeconds(const QVRenderCache& cache, double seconds) {
    if (!(cache.effectDurSec > 0) || !std::isfinite(seconds)) return 0.0;
    return std::clamp((seconds - cache.effectStartSec) / cache.effectDurSec, 0.0, 1.0);
}

}  // namespace vantrel
