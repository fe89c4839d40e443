#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Grading/LumethGradingDeclarations.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The mathematics between a puck on a grading ring and the lanes it drives, through the responses
// the shader declares: the forward map (a puck position to new keypose values, once per drag tick),
// the inverse map (the lanes' values back to a puck position) and the recentre (every driven lane
// back to its default). Positions are in the unit disc of the ring's circle: origin at the centre,
// x to the right, y up. Pure; main thread.

struct LumethPuckPoint {
    double x = 0, y = 0;
    bool operator==(const LumethPuckPoint&) const = default;
};

// The distinct directions along which a puck drives lanes on a cartesian ring (parallel and
// opposite directions share one axis), at most 32.
struct LumethPuckAxes {
    static constexpr int kMaxAxes = 32;
    std::array<double, kMaxAxes> x{};
    std::array<double, kMaxAxes> y{};
    int count = 0;
};

// Values per full lane key.
using LumethLaneValues = std::map<std::string, std::vector<double>>;

// A response without a puck name belongs to the unnamed puck.
bool LumethResponseBelongsToPuck(const LumethSurfaceResponse& response, std::string_view puckName);
// A ring is polar when any of its responses has a radius or angle gain.
bool LumethRingIsPolar(const LumethGradingDeclarations::Responses& responses);
// The value offset from the default for a signed amount s in -1..1 along a gain: with a range, a
// curve that leaves the centre with slope |gain| and reaches the declared limit at |s| = 1 (when
// the room exceeds the gain), else a straight line.
double LumethResponseCurve(const LumethSurfaceResponse& response, double gain, double s);
// The amount whose curve gives the offset (bisection, 28 halvings); 0 for a gain below 1e-12.
double LumethInvertResponseCurve(const LumethSurfaceResponse& response, double gain, double offset);
LumethPuckAxes LumethAxesForPuck(std::string_view puckName, const LumethGradingDeclarations::Responses& responses,
                                 const std::set<std::string>& drivable);
// Cartesian rings map the disc onto the square of the axes, so the rim at 45 degrees drives two
// axis lanes to their limits; the inverse undoes it.
LumethPuckPoint LumethStretchToSquare(LumethPuckPoint position, const LumethPuckAxes& axes);
LumethPuckPoint LumethUndoStretch(LumethPuckPoint position, const LumethPuckAxes& axes);

// One puck of one ring, as the panel sees it now.
struct LumethPuckMapContext {
    const LumethGradingDeclarations::Responses* responses = nullptr;
    std::string puckName;
    std::set<std::string> drivable;  // the lane keys visible at the fraction
    bool polar = false;
    double fraction = 0;
    std::string selectedEntry = "0";
};

// The forward map: each lane the puck drives gets its value for the position, from its drag start
// values, written at its keypose nearest the fraction (a lane without keyposes is left alone).
// Returns the values written, by full lane key; the timeline's lanes are replaced in place.
LumethLaneValues LumethApplyPuckPosition(QVTimeline& timeline, const LumethPuckMapContext& context,
                                         LumethPuckPoint position, const LumethLaneValues& dragStartValues);
// The inverse map: where the puck sits for the lanes' shown values.
LumethPuckPoint LumethDerivePuckPosition(const QVTimeline& timeline, const LumethPuckMapContext& context,
                                         const std::function<std::vector<double>(const QVLane&)>& shownValues);
// Puts every lane the puck drives back to its default at its nearest keypose; a lane already at its
// default (or a grey colour) is left alone. Returns the values written.
LumethLaneValues LumethRecentrePuck(QVTimeline& timeline, const LumethPuckMapContext& context);

}  // namespace vantrel
