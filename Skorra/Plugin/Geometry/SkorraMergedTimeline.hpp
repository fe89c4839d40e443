#pragma once

#include <span>
#include <string>
#include <string_view>

#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The layers' own timelines as one timeline, for the inspector's timeline and the AI agent, and
// back. A merged lane's key is its base key, U+001F, then the layer's ID (empty when the layer has
// none); its visible-when key is qualified the same way. Merged lanes carry the layer's ID, name
// ("Layer" when it has none), a "folder" symbol for groups and the layer's lock. `templates` is the
// lane schema, in display order. Pure; main thread (the inspector and the AI flow).

inline constexpr char kSkorraLaneKeySeparator = '\x1f';

// The part of a key before the first U+001F (the whole key when it has none).
std::string_view SkorraLaneBaseKey(std::string_view key);

// The enabled lanes of every animated layer in template order, each followed by the disabled
// lanes that decide its visibility (once each).
QVTimeline SkorraMergedTimeline(std::span<const QVBezierPath> layers, std::span<const QVLane> templates);

// Every template lane of every layer (animated or not), for the AI agent.
QVTimeline SkorraAITimeline(std::span<const QVBezierPath> layers, std::span<const QVLane> templates);

// Writes the merged lanes back into their layers' timelines: each lane replaces the layer's lane
// of the same base key or is added; other lanes stay. Layers without lanes in the merged timeline
// keep their JSON; a rewritten timeline takes the templates' order as its parameter order.
void SkorraApplyMergedTimelineToPaths(const QVTimeline& merged, std::span<QVBezierPath> layers,
                                      std::span<const QVLane> templates);

}  // namespace vantrel
