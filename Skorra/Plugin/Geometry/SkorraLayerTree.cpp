/*
 * Answers nesting questions over a flat list of layers, where a layer names its group by ID, and
 * deletes layers together with what their groups hold. Descendants are found in one forward pass
 * and ancestors by following parent IDs upwards; both return list positions, which go stale once
 * the list is edited. Deletion uses the descendant search to mark what has to go before it erases
 * anything. Apart from a constant set of extensions, no state is kept between calls.
 */
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"

#include <algorithm>

#include "VantrelKit/QVSourceRequests.hpp"

namespace vantrel {
namespace {

// Deep enough for any real nesting; it also ends a cycle of group IDs.
constexpr int kMaxAncestorDepth = 32;
constexpr std::string_view kMiniViewerTag = "skorra";

}  // namespace

const std::set<std::string>& SkorraLayerImageExtensions() {
    static const std::set<std::string> extensions{"png", "jpg", "jpeg", "webp", "heic", "tiff", "tif", "gif", "bmp"};
    return extensions;
}

std::vector<std::size_t> SkorraLayerDescendantIndices(std::size_t index, std::span<const QVBezierPath> layers) {
    std::vector<std::size_t> result;
    if (index >= layers.size() || layers[index].groupID.empty()) return result;
    std::set<std::string_view> groups{layers[index].groupID};
    // A group precedes its members, so one pass finds nested groups before their own members.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Without this, a group whose parentGroupID equals its own groupID would be listed as its
        // own descendant.
        if (i == index) continue;
        const QVBezierPath& layer = layers[i];
        // Only non-empty IDs enter the set, so a top-level layer with an empty parentGroupID never
        // matches.
        if (!groups.contains(layer.parentGroupID)) continue;
        result.push_back(i);
        if (layer.isGroup && !layer.groupID.empty()) groups.insert(layer.groupID);
    }
    return result;
}

std::vector<std::size_t> SkorraLayerAncestorIndicesForParentID(std::string_view parentID,
                                                               std::span<const QVBezierPath> layers) {
    // The walk goes from the innermost group outwards; the set puts the positions in ascending
    // order and keeps a position once when a cycle visits it again.
    std::set<std::size_t> found;
    std::string wanted(parentID);
    for (int depth = 0; depth < kMaxAncestorDepth && !wanted.empty(); ++depth) {
        const auto group = std::find_if(layers.begin(), layers.end(), [&](const QVBezierPath& layer) {
            return layer.isGroup && layer.groupID == wanted;
        });
        if (group == layers.end()) break;
        found.insert(static_cast<std::size_t>(group - layers.begin()));
        wanted = group->parentGroupID;
    }
    return {found.begin(), found.end()};
}

std::vector<std::size_t> SkorraLayerAncestorIndices(std::size_t index, std::span<const QVBezierPath> layers) {
    if (index >= layers.size()) return {};
    return SkorraLayerAncestorIndicesForParentID(layers[index].parentGroupID, layers);
}

std::vector<const QVBezierPath*> SkorraLayerPathWithAncestors(const QVBezierPath* layer,
                                                             std::span<const QVBezierPath> layers) {
    if (!layer) return {};
    std::vector<const QVBezierPath*> path;
    for (std::size_t index : SkorraLayerAncestorIndicesForParentID(layer->parentGroupID, layers)) {
        path.push_back(&layers[index]);
    }
    path.push_back(layer);
    return path;
}

std::optional<std::string> SkorraDeleteLayersByID(std::vector<QVBezierPath>& layers,
                                                  const std::set<std::string>& layerIDs) {
    if (layers.empty() || layerIDs.empty()) return std::nullopt;
    // Positions are marked first and erased later, because erasing during the search would shift
    // the positions still to be visited.
    std::vector<bool> marked(layers.size(), false);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!layerIDs.contains(layers[i].layerID)) continue;
        marked[i] = true;
        if (layers[i].isGroup) {
            for (std::size_t nested : SkorraLayerDescendantIndices(i, layers)) marked[nested] = true;
        }
    }
    const auto first = std::find(marked.begin(), marked.end(), true);
    if (first == marked.end()) return std::nullopt;
    const auto firstIndex = static_cast<std::size_t>(first - marked.begin());
    // From back to front, so an erase shifts only positions already handled.
    for (std::size_t i = layers.size(); i-- > 0;) {
        if (marked[i]) layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (layers.empty()) return std::nullopt;
    // With five layers and 1 and 2 removed, three remain and slot 1 holds the former layer 3. With
    // 3 and 4 removed, slot 3 is gone and the new last layer, 2, is chosen.
    return layers[std::min(firstIndex, layers.size() - 1)].layerID;
}

std::string SkorraMiniViewerDescriptorPathForUUID(std::string_view instanceUUID) {
    return QVMiniViewerFeedDescriptorPath(kMiniViewerTag, instanceUUID);
}

std::string SkorraMiniViewerRequestPathForUUID(std::string_view instanceUUID) {
    return QVMiniViewerFeedRequestPath(kMiniViewerTag, instanceUUID);
}

}  // namespace vantrel
