#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// Slots: a group of lanes that the user can instance several times (a slot group of a shader, or
// the rack of shader entries under the scope "~Rack"). The timeline's `slotGroups` registry lists
// each scope's instance IDs in order; every lane of an instance carries a key scoped to its
// instance with QVSlotLaneKey. Instance IDs are decimal numbers minted per scope, never "0".
// Pure functions over the timeline given; call them where you own the timeline.

inline constexpr char kQVSlotKeySeparator = '\x1E';

struct QVSlotLaneKeyParts {
    std::string scope;
    std::string instanceID;
    std::string key;
    friend bool operator==(const QVSlotLaneKeyParts&, const QVSlotLaneKeyParts&) = default;
};

// The key of `key` inside one instance of a scope. Deterministic, and never equal to the bare key.
// Scoping composes: the key of a slot lane scoped to a rack entry equals the rack-scoped key of the
// slot lane's key.
std::string QVSlotLaneKey(std::string_view scope, std::string_view instanceID, std::string_view key);

// Splits a slot lane key at its outermost scope: QVSlotLaneKey(s, i, k) gives back (s, i, k) for a
// scope and instance ID without the separator. Nothing for a key that is not a slot lane key.
std::optional<QVSlotLaneKeyParts> QVSlotParseLaneKey(std::string_view key);

// The label of instance n (counted from 1): "{n}" and "{N}" in the label become the number; a
// label without them gets " n" appended.
std::string QVSlotRenderedLabel(std::string_view label, long n);

// The instance IDs of a scope, in order; empty when the registry has no entry for it.
std::vector<std::string> QVTimelineSlotInstanceIDs(const QVTimeline& timeline, std::string_view scope);

// Adds one instance to the scope (creating its registry entry) with a copy of every prototype lane:
// key scoped to the new instance (the prototype's label stands in for an empty key), label numbered
// with QVSlotRenderedLabel, group key and palette group scoped, and visibility and controller keys
// that name another prototype scoped too. The new lanes follow the scope's last lane, or go at the
// end. Returns the new ID; empty (nothing added) for an empty scope or one that already lists
// kQVSlotRegistryMaxInstances instances.
std::string QVTimelineStampSlotInstance(QVTimeline& timeline, std::string_view scope,
                                        const std::vector<QVLane>& prototypes);

// Makes sure the scope has a registry entry and at least `count` instances (never more than
// kQVSlotRegistryMaxInstances), stamping the missing ones from the prototypes. Existing instances
// are never removed.
void QVTimelineEnsureSlotCount(QVTimeline& timeline, std::string_view scope, long count,
                               const std::vector<QVLane>& prototypes);

// Removes the instance from the scope and every lane scoped to it (nested scopes included). False,
// with nothing changed, when the scope does not list the instance.
bool QVTimelineRemoveSlotInstance(QVTimeline& timeline, std::string_view scope, std::string_view instanceID);

// Renumbers the labels of the scope's instance lanes by their place in the registry, from the
// prototypes' labels. Lanes whose inner key matches no prototype keep their label.
void QVTimelineRestampSlotLabels(QVTimeline& timeline, std::string_view scope, const std::vector<QVLane>& prototypes);

// A text that changes whenever the slot registry changes; equal registries give equal texts.
std::string QVSlotRegistrySignature(const QVTimeline& timeline);

// The first instance that `newSignature` lists and `oldSignature` does not, with its scope; nothing
// when no instance was added or a signature cannot be read. Scopes are searched in text order.
struct QVSlotInstanceRef {
    std::string scope;
    std::string instanceID;
};
std::optional<QVSlotInstanceRef> QVSlotFirstAddedInstance(std::string_view oldSignature,
                                                          std::string_view newSignature);

}  // namespace vantrel
