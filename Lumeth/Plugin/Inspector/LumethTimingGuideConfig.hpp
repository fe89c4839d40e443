#pragma once

#include <functional>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "VantrelKit/QVTimingGuide.hpp"

namespace vantrel {

// What the kit's timing tours drive in the shader inspector: the built-in default shader's centre
// point "uCenter" (moved to the target in the viewer) and its scale "uScale". Main thread.

// Closer than this to the target counts as on it.
inline constexpr double kLumethGuideTargetReach = 0.04;

// The point's distance to the tour's target is under the reach.
bool LumethGuideValueOnTarget(FxOSCPoint point);
// The target for a point on it; any other point unchanged.
FxOSCPoint LumethGuideSnapValue(FxOSCPoint point);
// The first two values of the first keypose of the first "uCenter" lane that has one with two
// values or more; (0.5, 0.5) otherwise.
FxOSCPoint LumethGuideCurrentValue(const QVTimeline& timeline);
// The timeline with the "uCenter" keypose nearest the fraction holding the point; a timeline
// without the lane gets one (a single keypose at time 0), its other lanes kept.
QVTimeline LumethGuideTimelineApplying(const QVTimeline& timeline, double fraction, FxOSCPoint point);

// The inspector a configuration works on; each answer may be absent once the inspector is gone.
struct LumethGuideInspectorAccess {
    std::function<const QVTimeline*()> currentTimeline;
    std::function<double()> playheadFraction;
    // Shows and stores a timeline the tour wrote.
    std::function<void(const QVTimeline&)> applyTimeline;
};

// The kit's configuration `base` filled in for the default shader.
QVTimingGuideConfig LumethBasicTimingGuideConfig(QVTimingGuideConfig base, LumethGuideInspectorAccess inspector);

}  // namespace vantrel
