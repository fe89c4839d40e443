#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {

// What a drawing instance offers other instances to link to, and what its own layers link to.
// Every layer with an ID is one link source: its completed timeline's lanes. In the link manifest
// a layer's lane is published under "<lane key>" U+001F "<layer ID>", so lanes of equal keys on
// different layers stay apart ("${UUID.Position<US>layerID}" names one). Pure; any thread.

struct SkorraLinkLayerSource {
    std::string layerID;
    std::string displayName;  // the layer's name, else "Layer <1-based position in the list>"
    std::vector<QVLane> lanes;
};

std::vector<SkorraLinkLayerSource> SkorraLinkLayerSourcesForLayers(std::span<const QVBezierPath> layers,
                                                                   std::span<const QVLane> templates);

// The sources' lanes as the manifest publishes them: qualified keys, layer key and label set.
std::vector<QVLane> SkorraLinkManifestLanes(std::span<const SkorraLinkLayerSource> sources);

// The link sources ("UUID.laneKey") the sources' lanes refer to.
std::set<std::string> SkorraLinkSourceNames(std::span<const SkorraLinkLayerSource> sources);

// The names to watch: all of them but the instance's own ("<ownUUID>." prefix); all when the
// UUID is empty.
std::set<std::string> SkorraExternalLinkSourceNames(const std::set<std::string>& names, std::string_view ownUUID);

// Changes whenever a source's manifest is rewritten: 0, then for each name in order
// hash = hash x 0x100000001b3 XOR stamp(name), with 64-bit wrap.
std::uint64_t SkorraLinkHash(const std::set<std::string>& names,
                             const std::function<std::uint64_t(std::string_view)>& changeStamp);

}  // namespace vantrel
