#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VantrelKit/QVLane.hpp"

namespace vantrel {

// The keyframe timeline of one effect instance (or one drawing layer): its lanes in display order
// and its slot registry, which maps a slot scope (a slot group, or "~Rack" for the rack of shader
// entries) to the ordered IDs of its instances. A timeline is a value; copies are independent.
//
// The JSON form is what the timeline parameter stores and what the AI agent reads: a root object
// with "lanes" (each with "key", "label" and "keyposes"; each keypose with "time" as a clip
// fraction, "values" and "outgoing", null on the last keypose or an object with "curve",
// "endpoints_linked", "intensity", "frequency" and, for a modulated hold, "modulation",
// "modulation_intensity", "modulation_frequency" and "modulation_linked"), "slot_groups" and
// "param_order". Lane properties at their default value are left out.
// The most instances one scope of the slot registry lists: reading keeps the first of a longer list,
// and no instance is stamped beyond it. A shader's slot group holds at most 16 and a rack at most 32,
// so a file that lists more (a damaged one, or one written to make the host build lanes by the
// hundred thousand) costs what 32 cost.
inline constexpr std::size_t kQVSlotRegistryMaxInstances = 32;

struct QVTimeline {
    std::vector<QVLane> lanes;
    std::map<std::string, std::vector<std::string>> slotGroups;
    std::vector<std::string> paramOrder;

    static QVTimeline timeline() { return {}; }
    // Nothing when the text is not a JSON object, or "lanes" is present but not an array of objects.
    // Malformed keyposes are skipped; keyposes are put in time order.
    static std::optional<QVTimeline> timelineFromJSON(std::string_view json);
    // Compact JSON text; never fails (non-finite numbers are written as 0).
    static std::string jsonFromTimeline(const QVTimeline& timeline);

    // The first lane with exactly this key, or null.
    QVLane* laneWithKey(std::string_view key);
    const QVLane* laneWithKey(std::string_view key) const;
};

// The JSON object of an interval, as stored under "outgoing", and back. Reading is lenient: members
// that are missing or of the wrong type keep their defaults.
nlohmann::json QVIntervalToJSON(const QVInterval& interval);
QVInterval QVIntervalFromJSON(const nlohmann::json& object);

// Whether the inspector's basic tab can show the timeline: every enabled lane has at most two
// keyposes, the first at the start (time 0) and the second at the end (at `endFraction` or at 1),
// with no hold modulation. Lanes that are not enabled do not count.
bool QVTimelineIsBasicCompatible(const QVTimeline& timeline, double endFraction);

// A copy of the timeline in which the keypose of lane `laneKey` nearest the fraction holds the
// values; nothing when the timeline has no lane with that key.
std::optional<QVTimeline> QVTimelineSettingValuesNearestFraction(const QVTimeline& timeline, std::string_view laneKey,
                                                                 double fraction, std::vector<double> values);

}  // namespace vantrel
