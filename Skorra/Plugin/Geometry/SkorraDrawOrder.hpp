#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"

namespace vantrel {

// The order layers are painted in: each drawable layer gets a depth key from its composed model
// matrix, and layers are drawn from the farthest to the nearest. Layers at about the same depth
// (flat layers are all at one depth) keep the list's order, the first layer ending on top, with
// layers that show their back drawn before those facing the viewer. Pure; any thread.

// Depth: z of the layer's content centre after its model matrix (larger is farther). Facing: z of
// the matrix's third column, negative when the layer shows its back.
struct SkorraDrawKey {
    float depth = 0.0f;
    float facing = 1.0f;
};

// The key of the layer at `index`; (0, 1) for an index outside the list. `size` is the image in
// pixels, `offset` the tile offset.
SkorraDrawKey SkorraLayerComposedDrawKey(std::span<const QVBezierPath> layers, std::size_t index,
                                         const SkorraTimelineOverride* timelineOverride, double fraction,
                                         simd::float2 size, simd::float2 offset);

// Writes the list indices back to front into `order` (as long as the inputs). `tolerance` (pixels,
// at least 0.0001) is how close depths must be to chain into one run. Empty input leaves `order`
// untouched.
void SkorraOrderDrawablesBackToFront(std::span<const std::int64_t> layerIndices, std::span<const SkorraDrawKey> keys,
                                     std::span<std::int64_t> order, float tolerance);

}  // namespace vantrel
