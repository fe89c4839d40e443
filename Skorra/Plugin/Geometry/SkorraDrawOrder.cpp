/*
 * Gives a layer a depth and a facing from its model matrix, and sorts layer indices for painting
 * from back to front. Sorting works in two stages: an exact sort by depth, then a reordering
 * inside each run of nearly equal depths.
 */
#include "Skorra/Plugin/Geometry/SkorraDrawOrder.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace vantrel {

SkorraDrawKey SkorraLayerComposedDrawKey(std::span<const QVBezierPath> layers, std::size_t index,
                                         const SkorraTimelineOverride* timelineOverride, double fraction,
                                         simd::float2 size, simd::float2 offset) {
    if (index >= layers.size())
        return {};
    const QVBezierPath& layer = layers[index];
    const simd::float2 centre = SkorraLayerObjectCenter(&layer);
    const simd::float4x4 model =
        SkorraLayerModelMatrixAtFraction(layers, index, layer, timelineOverride, centre, fraction, size, offset);
    // The centre moves from 0..1 units to pixels around the image centre: x = 0.75 in an image 200
    // wide becomes 50.
    const simd::float4 q = model * simd::float4{(centre.x - 0.5f) * size.x, (centre.y - 0.5f) * size.y, 0.0f, 1.0f};
    return {q.z, model.columns[2].z};
}

void SkorraOrderDrawablesBackToFront(std::span<const std::int64_t> layerIndices, std::span<const SkorraDrawKey> keys,
                                     std::span<std::int64_t> order, float tolerance) {
    const std::size_t count = std::min({layerIndices.size(), keys.size(), order.size()});
    if (count == 0)
        return;
    tolerance = std::max(tolerance, 0.0001f);  // NaN becomes the floor too
    std::vector<std::size_t> positions(count);
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    // Depths are compared exactly here. A tolerance inside the comparison would not be transitive,
    // which a sort requires, so closeness is handled afterwards.
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a].depth != keys[b].depth)
            return keys[a].depth > keys[b].depth;
        return layerIndices[a] < layerIndices[b];
    });
    // Runs chain while neighbours are closer than the tolerance; inside a run, layers showing their
    // back come first in list order, then the front-facing ones in reverse list order.
    for (std::size_t begin = 0; begin < count;) {
        std::size_t end = begin + 1;
        // Each depth is compared with the one before it, not with the start of the run: with
        // tolerance 1, depths 10, 9.5 and 8.8 form one run although its ends are 1.2 apart.
        while (end < count && std::abs(keys[positions[end]].depth - keys[positions[end - 1]].depth) < tolerance)
            ++end;
        if (end - begin >= 2) {
            std::sort(positions.begin() + static_cast<std::ptrdiff_t>(begin),
                      positions.begin() + static_cast<std::ptrdiff_t>(end), [&](std::size_t a, std::size_t b) {
                          const bool backA = keys[a].facing < 0.0f;
                          const bool backB = keys[b].facing < 0.0f;
                          if (backA != backB)
                              return backA;
                          // For a run of layers 0, 1 and 2 all facing the viewer the order is 2,
                          // 1, 0, so layer 0 is painted last. If layer 1 shows its back, it
                          // becomes 1, 2, 0.
                          return backA ? layerIndices[a] < layerIndices[b] : layerIndices[a] > layerIndices[b];
                      });
        }
        begin = end;
    }
    for (std::size_t k = 0; k < count; ++k)
        order[k] = layerIndices[positions[k]];
}

}  // namespace vantrel
