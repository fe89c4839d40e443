#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Path operations on the selected layers (by `layerID`; a layer without one matches an empty
// entry): boolean combinations of closed shapes into one layer, and outlines that turn strokes
// into filled shapes, through the kit's geometry engine. Image and group layers never take part;
// rounded corners take part as their real fillets. A preview computes either result without
// changing anything. Main thread (the editing toolbars).

// What a boolean operation does (the kit's values): 0 Union, 1 Subtract, 2 Intersect, 3 Exclude.
// The toolbar's tooltip for an operation; empty for an unknown value.
std::string SkorraBooleanOperationTooltip(int operation);

// Combines the selected closed shapes (at least two) into one layer: every shape is re-expressed in
// the frame of the target (the selected shape nearest the top of the list) at the fraction, the
// result takes the target's transform and name and replaces the shapes at the target's place.
// `aspect` is the drawing area's width over height. The new layer's ID in a one-element list (an
// empty ID when it has none); nothing when nothing was done (the list is untouched then).
std::optional<std::vector<std::string>> SkorraApplyBooleanOp(std::vector<QVBezierPath>& layers,
                                                             const std::set<std::string>& selectedIDs, int operation,
                                                             float aspect, double fraction);

// Turns the stroke of each selected stroked layer into a filled outline layer inserted directly
// after it, and switches the source's stroke off (its fill stays). Width and height are the output
// image's pixels. The IDs of the inserted layers; nothing when nothing was done (the list is
// untouched then, also when the engine cannot outline every collected layer).
std::optional<std::vector<std::string>> SkorraApplyOutlineOp(std::vector<QVBezierPath>& layers,
                                                             const std::set<std::string>& selectedIDs, float width,
                                                             float height);

// What an operation would give: the prepared source paths and the result paths. Nothing when it
// would produce no result.
struct SkorraPathOpPreviewResult {
    std::vector<QVBezierPath> sources;
    std::vector<QVBezierPath> results;
};
std::optional<SkorraPathOpPreviewResult> SkorraPathOpPreview(const std::vector<QVBezierPath>& layers,
                                                             const std::set<std::string>& selectedIDs, bool isOutline,
                                                             int operation, float width, float height,
                                                             double fraction);

}  // namespace vantrel
