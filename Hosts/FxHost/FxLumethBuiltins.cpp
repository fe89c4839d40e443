/*
 * Turns a comma-separated list of built-in shader names into a timeline that holds each shader's
 * code and its thumbnail values as lanes. The names are looked up first, so an unknown one throws
 * before any lane is made. A single shader gets bare lane keys, while several become numbered
 * instances in the rack's slot group with keys scoped to each instance.
 */
#include "Hosts/FxHost/FxLumethBuiltins.hpp"

#include <string>
#include <vector>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Lumeth/Plugin/Core/LumethBuiltinEntries.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {

namespace {

// The plug-in's names for its code lane and for the rack's slot scope.
constexpr std::string_view kCodeLaneKey = "Lumeth";
constexpr std::string_view kRackScope = "~Rack";

// Keeps the order of the list and any repeats, and never returns a null entry.
std::vector<const LumethBuiltinEntry*> entriesNamed(std::string_view names) {
    std::vector<const LumethBuiltinEntry*> entries;
    std::size_t start = 0;
    // In "A, B" the second search finds no comma and yields the length 4, so start becomes 5 and
    // the loop ends. The <= means that a trailing comma gives one more, empty name to look up.
    while (start <= names.size()) {
        const std::size_t comma = std::min(names.find(',', start), names.size());
        std::string_view name = names.substr(start, comma - start);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        const LumethBuiltinEntry* entry = LumethBuiltinEntryNamed(name);
        if (!entry) {
            // Lists every known name in the message, so the user can correct the text without
            // looking elsewhere.
            std::string known;
            for (const auto& builtin : LumethBuiltinEntries()) known += (known.empty() ? "" : ", ") + std::string(builtin.name);
            throw FxHostError(FxHostError::Kind::project,
                              "There is no built-in shader '" + std::string(name) + "'; the built-ins are " + known + ".",
                              std::string(names));
        }
        entries.push_back(entry);
        start = comma + 1;
    }
    return entries;
}

// `scoped` turns a lane key into the entry's own key (the bare key for a single entry).
template <typename Scoped>
void appendEntryLanes(QVTimeline& timeline, const LumethBuiltinEntry& entry, Scoped scoped) {
    QVLane code;
    code.key = scoped(kCodeLaneKey);
    code.label = std::string(entry.name);
    code.valueType = kQVValueTypeCode;
    code.animatable = false;
    // The first section is the main code and must exist, as front() on an empty list is undefined.
    // The sections after it become named tabs.
    code.codeString = std::string(entry.sections.front().second);
    std::vector<QVCodeTab> tabs;
    for (std::size_t i = 1; i < entry.sections.size(); ++i) {
        tabs.push_back({std::string(entry.sections[i].first), std::string(entry.sections[i].second)});
    }
    if (!tabs.empty()) code.codeTabs = std::move(tabs);
    timeline.lanes.push_back(std::move(code));
    for (const auto& [uniform, values] : entry.thumbnailValues) {
        QVLane lane;
        // Only the key is scoped; the label stays the plain uniform name, so two shaders with the
        // same uniform get separate lanes that read alike.
        lane.key = scoped(uniform);
        lane.label = std::string(uniform);
        // One keypose at time 0 sets the lane's starting values.
        lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0, values));
        timeline.lanes.push_back(std::move(lane));
    }
}

}  // namespace

QVTimeline fxLumethBuiltinTimeline(std::string_view names) {
    const auto entries = entriesNamed(names);
    QVTimeline timeline;
    if (entries.size() == 1) {
        appendEntryLanes(timeline, *entries.front(), [](std::string_view key) { return std::string(key); });
        return timeline;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Rack instance IDs are decimal numbers from 1, as the plug-in mints them.
        const std::string instanceID = std::to_string(i + 1);
        // For two names the group lists "1" and "2" in the order given. The same ID goes into the
        // lane keys below, which ties the lanes to their instance.
        timeline.slotGroups[std::string(kRackScope)].push_back(instanceID);
        appendEntryLanes(timeline, *entries[i],
                         [&](std::string_view key) { return QVSlotLaneKey(kRackScope, instanceID, key); });
    }
    return timeline;
}

}  // namespace vantrel
