#pragma once

#include <cstdint>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVColorLanes.hpp"

namespace vantrel {

// A layer's stroke settings at a clip fraction: the layer's static property unless a lane of its
// effective timeline (the override's, else its own) overrides it. Widths are the layer's units;
// callers multiply them by their pixel scale. Caps, joins and styles use the tessellator's values. Any thread (the
// timelines come from the shared read-only cache; links resolve in the calling thread's link scope).

struct SkorraStrokeWidths {
    float start = 0.0f;
    float end = 0.0f;
};

struct SkorraStrokeCapJoin {
    std::uint8_t cap = 0;
    std::uint8_t join = 0;
};

struct SkorraStrokeStyle {
    std::uint8_t style = 0;
    float dashLength = 0.0f;
    float dashGap = 0.0f;
    float dotGap = 0.0f;
    float marchingAntsSpeed = 0.0f;
};

// The draw-on window: start and end fractions (0..1) and the offset's fractional part.
struct SkorraDrawOnState {
    float offset = 0.0f;
    bool offsetActive = false;
    float start = 0.0f;
    float end = 1.0f;
};

bool SkorraStrokeEnabledAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                   double fraction);
// The end width is the start width when the layer has no end width of its own.
SkorraStrokeWidths SkorraStrokeWidthAtFraction(const QVBezierPath& layer,
                                               const SkorraTimelineOverride* timelineOverride, double fraction);
// The stroke colour lanes' colour when the layer has them, else the layer's solid colour (mode 1
// when its colour mode is gradient).
QVColorRecord SkorraStrokeColorAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                          double fraction);
SkorraStrokeCapJoin SkorraStrokeCapJoinAtFraction(const QVBezierPath& layer,
                                                  const SkorraTimelineOverride* timelineOverride, double fraction);
SkorraStrokeStyle SkorraStrokeStyleAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                              double fraction);
SkorraDrawOnState SkorraStrokeDrawOnAtFraction(const QVBezierPath& layer,
                                               const SkorraTimelineOverride* timelineOverride, double fraction);

}  // namespace vantrel
