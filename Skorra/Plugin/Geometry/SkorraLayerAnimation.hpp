#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVColorLanes.hpp"
#include "VantrelKit/QVLinkResolve.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// Per-layer animation. A layer's `animationJSON` is the JSON of its own timeline; its lanes carry
// the keys of the lane schema. These functions build a layer's full timeline from the lane
// templates, tell which timeline a reader uses for a layer, and resolve lane values at a clip
// fraction (0 at the effect's start, 1 at its end), following links to other instances' lanes
// inside a link scope.
//
// Threads: the value functions run on render threads at once. Parsed timelines are shared
// read-only through one process-wide cache of 512 entries; the link scope is per thread. The
// timeline-building functions return new objects and run on the main thread.

// Scope mask bits of a lane template: which layers it applies to.
inline constexpr std::uint32_t kSkorraScopeNotImageOrGroup = 1;
inline constexpr std::uint32_t kSkorraScopeNotGroup = 2;
inline constexpr std::uint32_t kSkorraScopeImageOnly = 4;
inline constexpr std::uint32_t kSkorraScopeOpenSingleContour = 8;

// The live timeline of one layer that replaces its stored one (an editor's unsaved changes). It
// applies only when both are given and `layerID` is not empty.
struct SkorraTimelineOverride {
    std::string layerID;
    std::shared_ptr<const QVTimeline> timeline;
};

// The layer whose `layerID` is `selectedID` (when that is not empty), else the first layer; null
// for an empty list.
const QVBezierPath* SkorraSelectedLayerForPaths(std::span<const QVBezierPath> layers, std::string_view selectedID);

// Whether a lane template applies to the layer, by the template's scope mask.
bool SkorraLaneAppliesToPath(const QVLane& laneTemplate, const QVBezierPath& layer);

// The layer's complete timeline: for each template that applies, in template order, the layer's
// stored lane of that key (else the template, seeded from the layer's static values) with the
// template's canonical settings and the layer's metadata. Stored lanes without an applicable
// template are dropped. Without a layer, a locked copy of every template that is not edited on the
// on-screen controls only.
QVTimeline SkorraLayerTimelineForPath(const QVBezierPath* layer, std::span<const QVLane> templates);

// Stores the timeline as the layer's `animationJSON` (a null timeline clears it); nothing without
// a layer.
void SkorraApplyTimelineToPath(const QVTimeline* timeline, QVBezierPath* layer);

// Whether some property of the layer is left unanimated: no stored timeline, or fewer enabled lanes
// than templates. False for a null layer.
bool SkorraLayerHasConstant(const QVBezierPath* layer, std::span<const QVLane> templates);
bool SkorraAnyLayerHasConstant(std::span<const QVBezierPath> layers, std::span<const QVLane> templates);

// A layer timeline read from its JSON through the process-wide cache. Text that does not parse, or
// that holds a number that is not finite, gives null (logged once per parse) and is not cached.
std::shared_ptr<const QVTimeline> SkorraCachedLayerTimeline(std::string_view animationJSON);

// The timeline the readers use for the layer: the override's when it names this layer, else the
// cached parse of its `animationJSON`, else null (the readers then keep the static values).
std::shared_ptr<const QVTimeline> SkorraLayerEffectiveTimeline(const QVBezierPath& layer,
                                                               const SkorraTimelineOverride* timelineOverride);

// The calling thread's link scope: while it is open, lanes with a link expression resolve through
// the kit's link resolver at project time fraction x duration + clip start (seconds). A push
// replaces the previous scope (scopes do not nest); a pop closes it.
void SkorraLinkScopePushWithOverride(QVLinkOverrideProvider provider, double clipStartSeconds, double durationSeconds);
void SkorraLinkScopePush(double clipStartSeconds, double durationSeconds);
void SkorraLinkScopePop();

// The lane's values at the fraction, one number per component; a linked lane inside a link scope
// takes its source's value. Empty for a lane without keyposes.
std::vector<double> SkorraResolvedLaneValue(const QVLane& lane, double fraction);
// The same for discrete lanes (toggles and choices).
std::vector<double> SkorraResolvedDiscreteLaneValue(const QVLane& lane, double fraction);

// Whether a lane of a layer's timeline replaces the layer's static value: it has keyposes, or,
// for settings that may follow a link, a link expression.
enum class SkorraLaneLinks { ignored, count };
bool SkorraLaneOverridesStatic(const QVLane& lane, SkorraLaneLinks links);

// The first component of a resolved lane value, or nothing for an empty value (the static value
// then stays).
std::optional<double> SkorraLaneComponent(const std::vector<double>& values, std::size_t component = 0);

// A layer's on/off setting decided by the first lane keyed `key` of its effective timeline (on at
// 0.5 and above); `staticValue` when that lane has neither keyposes nor a link, or no value.
bool SkorraLayerToggleAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                 std::string_view key, bool staticValue, double fraction);

// The colour of a colour-lane group ("Stroke", "Fill") of the layer's effective timeline, or
// nothing when the timeline has neither the group's mode nor its solid lane (the layer's static
// colour then applies).
std::optional<QVColorRecord> SkorraLayerColorLanesAtFraction(const QVBezierPath& layer,
                                                             const SkorraTimelineOverride* timelineOverride,
                                                             std::string_view group, double fraction);

}  // namespace vantrel
