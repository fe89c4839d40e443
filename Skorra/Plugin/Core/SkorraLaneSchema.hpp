#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Skorra/Plugin/Core/SkorraStyleGlyphs.hpp"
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
// Whether one element shows by those defaults. They name the rotation rings' axes only: the rings
// as a whole ("Rotation") show when one of their axes does. Keys they do not know show.
bool SkorraDefaultOSCElementVisible(bool vector, const std::string& key);

// The icon names of the choices of "Line Cap", "Line Join", the marker lanes (the start or the
// finish end) and "Fill Style", one per choice in value order; the inspector shows their pictures.
std::vector<std::string> SkorraLineCapGlyphNames();
std::vector<std::string> SkorraLineJoinGlyphNames();
std::vector<std::string> SkorraMarkerGlyphNames(bool isStart);
std::vector<std::string> SkorraFillStyleGlyphNames();
// The picture (SkorraStyleGlyphs.hpp) a choice icon name of the lane schema stands for, drawn at
// `pixelsPerPoint`; nothing for a name the schema does not use.
std::optional<SkorraGlyphImage> SkorraChoiceIconNamed(const std::string& name, double pixelsPerPoint = 2.0);

}  // namespace vantrel
