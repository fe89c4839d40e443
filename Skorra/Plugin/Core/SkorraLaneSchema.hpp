#pragma once

#include <map>
#include <string>
#include <vector>

#include "VantrelKit/QVLane.hpp"

namespace vantrel {

// The drawing plug-in's lane schema: one lane template per animatable property of a layer, in the
// order the inspector lists them. A layer's own timeline holds lanes with these keys; the layer
// timeline (SkorraLayerTimelineForPath) completes it from the templates, whose scope mask says
// which layers a lane applies to and whose seed provider reads a layer's static starting values.
// Pure functions; any thread.

// The 39 templates, new on every call (callers may change them).
std::vector<QVLane> SkorraAvailableLanes();

// The groups of on-screen-control element keys that one inspector row switches together.
const std::vector<std::vector<std::string>>& SkorraOSCCompounds();
// The compounds the on-screen-control checklist lists for a layer: all for a vector layer; for any
// other, those without its shape handles ("Points", "Corners").
std::vector<std::vector<std::string>> SkorraOSCChecklistCompounds(bool vector);

// Which on-screen-control elements show by default: for a vector layer only "Points" and
// "Corners"; for any other layer every element but those two.
const std::map<std::string, bool>& SkorraDefaultOSCElementsForVector(bool vector);

// The icon names of the choices of "Line Cap", "Line Join", the marker lanes (the start or the
// finish end) and "Fill Style", one per choice in value order; the inspector draws them.
std::vector<std::string> SkorraLineCapGlyphs();
std::vector<std::string> SkorraLineJoinGlyphs();
std::vector<std::string> SkorraMarkerGlyphs(bool isStart);
std::vector<std::string> SkorraFillStyleGlyphs();

}  // namespace vantrel
