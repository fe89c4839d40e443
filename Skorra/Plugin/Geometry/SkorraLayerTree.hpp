#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// The tree questions of the flat layer list. Groups are layers with `isGroup` and a `groupID`;
// members name their group in `parentGroupID`. The list keeps one invariant that these functions
// rely on: a group comes before every layer nested in it. Index sets are ascending list positions.
// Pure functions over the caller's list; any thread.

// The image file extensions a layer can be made from, lower case, without the dot.
const std::set<std::string>& SkorraLayerImageExtensions();

// The layers nested (at any depth) in the group at `index`, the group itself not included. Empty
// when `index` is outside the list or the layer there has no `groupID`.
std::vector<std::size_t> SkorraLayerDescendantIndices(std::size_t index, std::span<const QVBezierPath> layers);

// The groups that enclose a layer whose `parentGroupID` is `parentID`, following the chain at most
// 32 levels (which also ends a cycle of group IDs). Empty for an empty parent ID.
std::vector<std::size_t> SkorraLayerAncestorIndicesForParentID(std::string_view parentID,
                                                               std::span<const QVBezierPath> layers);
// The same for the layer at `index`; empty when `index` is outside the list.
std::vector<std::size_t> SkorraLayerAncestorIndices(std::size_t index, std::span<const QVBezierPath> layers);

// The enclosing groups in list order (outermost first), then the layer itself; the layer alone when
// nothing encloses it; empty for a null layer. Pointers into `layers`, except the last, which is
// `layer`.
std::vector<const QVBezierPath*> SkorraLayerPathWithAncestors(const QVBezierPath* layer,
                                                             std::span<const QVBezierPath> layers);

// Removes every layer whose `layerID` is in `layerIDs`, and everything nested in each removed
// group. Returns the ID of the layer to select afterwards: the one that moved into the first removed
// slot, else the new last layer; nothing when nothing was removed or the list became empty.
std::optional<std::string> SkorraDeleteLayersByID(std::vector<QVBezierPath>& layers,
                                                  const std::set<std::string>& layerIDs);

// The files of an instance's mini-viewer feed (descriptor and frame requests).
std::string SkorraMiniViewerDescriptorPathForUUID(std::string_view instanceUUID);
std::string SkorraMiniViewerRequestPathForUUID(std::string_view instanceUUID);

}  // namespace vantrel
