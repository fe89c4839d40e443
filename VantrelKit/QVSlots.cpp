/*
 * Adds, removes, labels and compares instances of lane groups in a timeline. The slotGroups
 * registry and the key prefixes of the lanes describe the same instances and must change together:
 * stamping writes both, and removal clears both by matching the prefix. An instance keeps its ID,
 * while its label number is its place in the list, so after a removal the labels follow the new
 * places only once QVTimelineRestampSlotLabels has run. Signatures are the registry as JSON text,
 * and two of them can be compared to find an added instance.
 */
#include "VantrelKit/QVSlots.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// One more than the highest ID that is wholly a decimal number; others, such as "3a", are ignored.
// "1" and "3" give "4", so gaps are not filled, but the number of a removed highest instance is
// given out again.
std::string nextInstanceID(const std::vector<std::string>& ids) {
    long highest = 0;
    for (const std::string& id : ids) {
        long value = 0;
        auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
        if (error == std::errc{} && end == id.data() + id.size()) {
            highest = std::max(highest, value);
        }
    }
    return std::to_string(highest + 1);
}

// Stamping and relabelling must use the same fallback, or a lane stamped from a prototype without
// a key would not be matched to it again.
std::string keyOrLabel(const QVLane& lane) { return lane.key.empty() ? lane.label : lane.key; }

std::optional<std::map<std::string, std::vector<std::string>>> readSignature(std::string_view signature) {
    // An empty signature reads as an empty registry, so every instance in the newer signature
    // counts as added.
    if (signature.empty()) {
        return std::map<std::string, std::vector<std::string>>{};
    }
    // With exceptions turned off, malformed text gives a discarded value, which is checked below.
    auto root = nlohmann::json::parse(signature.begin(), signature.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& [scope, ids] : root.items()) {
        if (!ids.is_array()) {
            return std::nullopt;
        }
        for (const auto& id : ids) {
            if (id.is_string()) {
                groups[scope].push_back(id.get<std::string>());
            }
        }
    }
    return groups;
}

}  // namespace

std::string QVSlotLaneKey(std::string_view scope, std::string_view instanceID, std::string_view key) {
    std::string scoped;
    scoped.reserve(scope.size() + instanceID.size() + key.size() + 2);
    scoped.append(scope).push_back(kQVSlotKeySeparator);
    scoped.append(instanceID).push_back(kQVSlotKeySeparator);
    scoped.append(key);
    return scoped;
}

std::optional<QVSlotLaneKeyParts> QVSlotParseLaneKey(std::string_view key) {
    const auto first = key.find(kQVSlotKeySeparator);
    // An empty scope or instance ID is refused, but the last part may be empty or hold more
    // separators. Writing the separator as |, "A|1|B|2|k" splits into "A", "1" and "B|2|k".
    if (first == std::string_view::npos || first == 0) {
        return std::nullopt;
    }
    const auto second = key.find(kQVSlotKeySeparator, first + 1);
    if (second == std::string_view::npos || second == first + 1) {
        return std::nullopt;
    }
    return QVSlotLaneKeyParts{std::string(key.substr(0, first)), std::string(key.substr(first + 1, second - first - 1)),
                              std::string(key.substr(second + 1))};
}

std::string QVSlotRenderedLabel(std::string_view label, long n) {
    const std::string number = std::to_string(n);
    std::string rendered;
    bool replaced = false;
    for (std::size_t i = 0; i < label.size();) {
        // Near the end of the label substr returns fewer than three characters, which simply fail
        // to match.
        if (label.substr(i, 3) == "{n}" || label.substr(i, 3) == "{N}") {
            rendered += number;
            i += 3;
            replaced = true;
        } else {
            rendered.push_back(label[i]);
            ++i;
        }
    }
    if (!replaced) {
        rendered += " " + number;
    }
    return rendered;
}

std::vector<std::string> QVTimelineSlotInstanceIDs(const QVTimeline& timeline, std::string_view scope) {
    auto found = timeline.slotGroups.find(std::string(scope));
    return found == timeline.slotGroups.end() ? std::vector<std::string>{} : found->second;
}

std::string QVTimelineStampSlotInstance(QVTimeline& timeline, std::string_view scope,
                                        const std::vector<QVLane>& prototypes) {
    if (scope.empty()) {
        return {};
    }
    auto& ids = timeline.slotGroups[std::string(scope)];
    if (ids.size() >= kQVSlotRegistryMaxInstances) {
        return {};
    }
    const std::string id = nextInstanceID(ids);
    ids.push_back(id);
    // The label number is the place in the list, not the ID: stamping after "1" and "3" mints "4"
    // but numbers it 3.
    const long number = static_cast<long>(ids.size());

    std::vector<std::string> memberKeys;
    for (const QVLane& prototype : prototypes) {
        if (!prototype.key.empty()) {
            memberKeys.push_back(prototype.key);
        }
    }
    // A reference is scoped only when it names a prototype's key, so each instance follows its own
    // copy of that lane. A reference to a lane outside the group stays as it is.
    auto scopeMemberReference = [&](std::string& reference) {
        if (!reference.empty() && std::find(memberKeys.begin(), memberKeys.end(), reference) != memberKeys.end()) {
            reference = QVSlotLaneKey(scope, id, reference);
        }
    };
    // The copies are built aside, so the prototypes are read in full before the timeline's lanes
    // change.
    std::vector<QVLane> stamped;
    for (const QVLane& prototype : prototypes) {
        QVLane lane = prototype;
        lane.key = QVSlotLaneKey(scope, id, keyOrLabel(prototype));
        lane.label = QVSlotRenderedLabel(prototype.label, number);
        if (!lane.groupKey.empty()) {
            lane.groupKey = QVSlotLaneKey(scope, id, lane.groupKey);
        }
        if (!lane.paletteGroup.empty()) {
            lane.paletteGroup = QVSlotLaneKey(scope, id, lane.paletteGroup);
        }
        scopeMemberReference(lane.visibleWhenKey);
        scopeMemberReference(lane.visibleWhenOrKey);
        scopeMemberReference(lane.maxControllerKey);
        stamped.push_back(std::move(lane));
    }
    // Keep a scope's instances together: after the last lane already scoped to it.
    const std::string prefix = std::string(scope) + kQVSlotKeySeparator;
    auto last = std::find_if(timeline.lanes.rbegin(), timeline.lanes.rend(),
                             [&prefix](const QVLane& lane) { return startsWith(lane.key, prefix); });
    // base() of a reverse iterator points just past the lane it found. The case without a match
    // needs end() spelled out, since rend().base() would be the front.
    auto position = last == timeline.lanes.rend() ? timeline.lanes.end() : last.base();
    timeline.lanes.insert(position, std::make_move_iterator(stamped.begin()), std::make_move_iterator(stamped.end()));
    return id;
}

void QVTimelineEnsureSlotCount(QVTimeline& timeline, std::string_view scope, long count,
                               const std::vector<QVLane>& prototypes) {
    if (scope.empty()) {
        return;
    }
    // try_emplace leaves an existing list alone and creates an empty one even for a count of 0.
    // The loop watches this list through the reference as stamping grows it.
    const auto& ids = timeline.slotGroups.try_emplace(std::string(scope)).first->second;
    // Stamping refuses at this same maximum, so a higher count would keep the loop from ending.
    const long wanted = std::min(count, static_cast<long>(kQVSlotRegistryMaxInstances));
    while (static_cast<long>(ids.size()) < wanted) {
        QVTimelineStampSlotInstance(timeline, scope, prototypes);
    }
}

bool QVTimelineRemoveSlotInstance(QVTimeline& timeline, std::string_view scope, std::string_view instanceID) {
    auto group = timeline.slotGroups.find(std::string(scope));
    if (group == timeline.slotGroups.end()) {
        return false;
    }
    auto& ids = group->second;
    auto found = std::find(ids.begin(), ids.end(), instanceID);
    if (found == ids.end()) {
        return false;
    }
    ids.erase(found);
    // An empty key leaves the prefix ending in a separator, which keeps instance "1" from matching
    // the lanes of "10".
    const std::string prefix = QVSlotLaneKey(scope, instanceID, "");
    std::erase_if(timeline.lanes, [&prefix](const QVLane& lane) { return startsWith(lane.key, prefix); });
    // Slot groups nested inside the removed instance go with it.
    std::erase_if(timeline.slotGroups, [&prefix](const auto& entry) { return startsWith(entry.first, prefix); });
    return true;
}

void QVTimelineRestampSlotLabels(QVTimeline& timeline, std::string_view scope, const std::vector<QVLane>& prototypes) {
    const auto ids = QVTimelineSlotInstanceIDs(timeline, scope);
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const std::string prefix = QVSlotLaneKey(scope, ids[index], "");
        for (QVLane& lane : timeline.lanes) {
            if (!startsWith(lane.key, prefix)) {
                continue;
            }
            const std::string_view inner = std::string_view(lane.key).substr(prefix.size());
            auto prototype = std::find_if(prototypes.begin(), prototypes.end(),
                                          [inner](const QVLane& p) { return keyOrLabel(p) == inner; });
            if (prototype != prototypes.end()) {
                // With "1" and "3" left in the registry, a prototype label "Light {n}" makes the
                // lanes of "3" read "Light 2".
                lane.label = QVSlotRenderedLabel(prototype->label, static_cast<long>(index + 1));
            }
        }
    }
}

std::string QVSlotRegistrySignature(const QVTimeline& timeline) {
    // The replace handler substitutes invalid UTF-8 in a scope or ID, where the default handler
    // would throw.
    return nlohmann::json(timeline.slotGroups).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<QVSlotInstanceRef> QVSlotFirstAddedInstance(std::string_view oldSignature,
                                                          std::string_view newSignature) {
    const auto before = readSignature(oldSignature);
    const auto after = readSignature(newSignature);
    if (!before || !after) {
        return std::nullopt;
    }
    for (const auto& [scope, ids] : *after) {
        auto old = before->find(scope);
        for (const std::string& id : ids) {
            // A scope the old signature lacks makes its first ID count as added. Reordered or
            // removed IDs alone give no result.
            if (old == before->end() || std::find(old->second.begin(), old->second.end(), id) == old->second.end()) {
                return QVSlotInstanceRef{scope, id};
            }
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
