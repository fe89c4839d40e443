/*
 * Checks the order in which layers are painted and the depth and facing keys that decide it. Keys
 * with clearly different depths go far to near; those within the tolerance form a run, in which
 * back-facing layers come first in list order and front-facing ones follow in reverse. The second
 * test derives keys from layer transforms instead of writing them by hand.
 */
#include "Skorra/Plugin/Geometry/SkorraDrawOrder.hpp"

#include <gtest/gtest.h>

#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

namespace vantrel {
namespace {

std::vector<std::int64_t> order(const std::vector<SkorraDrawKey>& keys, float tolerance = 20.0f) {
    std::vector<std::int64_t> indices(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        indices[i] = static_cast<std::int64_t>(i);
    // Filled with -7, which is no valid index, so a slot the ordering fails to write shows up as a
    // mismatch.
    std::vector<std::int64_t> out(keys.size(), -7);
    SkorraOrderDrawablesBackToFront(indices, keys, out, tolerance);
    return out;
}

TEST(SkorraDrawOrder, BackToFront) {
    struct Case {
        const char* name;
        std::vector<SkorraDrawKey> keys;
        float tolerance;
        std::vector<std::int64_t> expected;
    };
    // Keys are written as {depth, facing}, and a larger depth is farther away: depths -100, 300
    // and 0 are painted as 300, 0, -100, which is the order 1, 2, 0.
    const Case cases[] = {
        {"flat layers: the list reversed, the first ends on top", {{0, 1}, {0, 1}, {0, 1}}, 20, {2, 1, 0}},
        {"far before near", {{-100, 1}, {300, 1}, {0, 1}}, 20, {1, 2, 0}},
        {"back-facing first in list order, then front-facing reversed",
         {{0, 1}, {0, -1}, {0, 1}, {0, -1}},
         20,
         {1, 3, 2, 0}},
        {"runs chain past the tolerance", {{0, 1}, {10, 1}, {20, 1}, {30, 1}}, 20, {3, 2, 1, 0}},
        {"apart beyond the tolerance keep depth order", {{0, 1}, {25, 1}}, 20, {1, 0}},
        {"zero tolerance acts as a tiny one", {{0, 1}, {0, 1}}, 0, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order(c.keys, c.tolerance), c.expected);
    }
    std::vector<std::int64_t> untouched{5};
    SkorraOrderDrawablesBackToFront({}, {}, untouched, 1.0f);
    EXPECT_EQ(untouched, std::vector<std::int64_t>{5}) << "no drawables leave the order alone";
}

TEST(SkorraDrawOrder, KeysComeFromTheComposedTransform) {
    std::vector<QVBezierPath> layers(2);
    for (QVBezierPath& layer : layers) {
        layer.setLinearPositions(std::vector<QVFloat2>{{0.4f, 0.4f}, {0.6f, 0.4f}, {0.6f, 0.6f}}, true);
    }
    // Both layers have the same outline, so the rotation alone accounts for the different sign of
    // facing.
    SkorraTestSetLayerLanes(layers[1], {SkorraTestKeyedLane("Rotation", {180, 0, 0})});
    const SkorraDrawKey flat = SkorraLayerComposedDrawKey(layers, 0, nullptr, 0.5, {1920, 1080}, {0, 0});
    const SkorraDrawKey flipped = SkorraLayerComposedDrawKey(layers, 1, nullptr, 0.5, {1920, 1080}, {0, 0});
    EXPECT_GT(flat.facing, 0.0f);
    EXPECT_LT(flipped.facing, 0.0f) << "turned 180 degrees about x, it shows its back";
    // Index 9 is past the two layers and yields a neutral front-facing key at depth 0.
    const SkorraDrawKey outside = SkorraLayerComposedDrawKey(layers, 9, nullptr, 0.5, {1920, 1080}, {0, 0});
    EXPECT_EQ(outside.depth, 0.0f);
    EXPECT_EQ(outside.facing, 1.0f);
}

}  // namespace
}  // namespace vantrel
