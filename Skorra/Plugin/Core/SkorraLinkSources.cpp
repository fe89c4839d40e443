/*
 * Turns layers into link sources, republishes their lanes under layer-qualified keys, and gathers
 * the names their link expressions refer to. Those names can then be cut down to the ones of other
 * instances and folded with their change stamps into one number, which a caller can compare with
 * an earlier one. No state is kept between calls.
 */
#include "Skorra/Plugin/Core/SkorraLinkSources.hpp"

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVLinkResolve.hpp"

namespace vantrel {

std::vector<SkorraLinkLayerSource> SkorraLinkLayerSourcesForLayers(std::span<const QVBezierPath> layers,
                                                                   std::span<const QVLane> templates) {
    std::vector<SkorraLinkLayerSource> sources;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const QVBezierPath& layer = layers[i];
        if (layer.layerID.empty()) continue;
        SkorraLinkLayerSource source;
        source.layerID = layer.layerID;
        // The number counts skipped layers too: a nameless third layer is "Layer 3" even when the
        // first has no ID.
        source.displayName = layer.name.empty() ? "Layer " + std::to_string(i + 1) : layer.name;
        source.lanes = SkorraLayerTimelineForPath(&layer, templates).lanes;
        sources.push_back(std::move(source));
    }
    return sources;
}

std::vector<QVLane> SkorraLinkManifestLanes(std::span<const SkorraLinkLayerSource> sources) {
    std::vector<QVLane> lanes;
    for (const SkorraLinkLayerSource& source : sources) {
        for (QVLane lane : source.lanes) {
            // An existing qualifier is cut off first, so "Position" and "Position<US>old" both
            // become "Position<US>layerID"; without a separator find gives npos and the whole key
            // stays.
            lane.key = lane.key.substr(0, lane.key.find('\x1f')) + '\x1f' + source.layerID;
            lane.layerKey = source.layerID;
            lane.layerLabel = source.displayName;
            lanes.push_back(std::move(lane));
        }
    }
    return lanes;
}

std::set<std::string> SkorraLinkSourceNames(std::span<const SkorraLinkLayerSource> sources) {
    std::set<std::string> names;
    for (const SkorraLinkLayerSource& source : sources) {
        for (const QVLane& lane : source.lanes) {
            if (lane.linkExpression.empty()) continue;
            for (std::string& name : QVLinkExpressionSourceNames(lane.linkExpression)) names.insert(std::move(name));
        }
    }
    return names;
}

std::set<std::string> SkorraExternalLinkSourceNames(const std::set<std::string>& names, std::string_view ownUUID) {
    if (ownUUID.empty()) return names;
    // The dot keeps the UUID "A1" from claiming "A12.Position".
    const std::string ownPrefix = std::string(ownUUID) + ".";
    std::set<std::string> external;
    for (const std::string& name : names) {
        if (!name.starts_with(ownPrefix)) external.insert(name);
    }
    return external;
}

std::uint64_t SkorraLinkHash(const std::set<std::string>& names,
                             const std::function<std::uint64_t(std::string_view)>& changeStamp) {
    std::uint64_t hash = 0;
    // The set is sorted, so equal names with equal stamps give the same hash whatever order they
    // were added in.
    for (const std::string& name : names) hash = (hash * 0x100000001b3ull) ^ changeStamp(name);
    return hash;
}

}  // namespace vantrel
