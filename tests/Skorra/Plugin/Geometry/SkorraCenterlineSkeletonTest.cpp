/*
 * Checks how ink on a raster becomes paths: thinning to a one-pixel skeleton, pruning of short
 * spurs, and tracing of the remaining line into chains of points in layer space. Masks are drawn
 * from text rows or painted pixel by pixel, and the helpers translate inner pixel coordinates to a
 * raster that has an empty one-pixel border. The tracing tests pass hand-drawn one-pixel lines
 * straight to the tracer, so their results do not depend on thinning or pruning. Chain ends are
 * mapped back to inner pixels where they are compared with a junction or with each other.
 */
#include "Skorra/Plugin/Geometry/SkorraCenterlineSkeleton.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// A mask drawn as text: '#' is ink; the empty border is added around the rows.
CenterlineMask maskFromRows(const std::vector<std::string>& rows) {
    CenterlineMask mask;
    mask.innerHeight = static_cast<int>(rows.size());
    // The first row sets the width, so there must be at least one row, and no later row may be
    // shorter than it.
    mask.innerWidth = static_cast<int>(rows.front().size());
    mask.width = mask.innerWidth + 2;
    mask.height = mask.innerHeight + 2;
    mask.pixels.assign(std::size_t(mask.width) * mask.height, 0);
    for (int r = 0; r < mask.innerHeight; ++r) {
        for (int c = 0; c < mask.innerWidth; ++c) {
            if (rows[r][c] == '#') {
                // The added ones skip the border row and column: with an inner width of 10 the
                // raster is 12 wide, and inner pixel (0, 0) lands at index 12 + 1 = 13.
                mask.pixels[std::size_t(r + 1) * mask.width + c + 1] = 1;
                ++mask.inkCount;
            }
        }
    }
    return mask;
}

// An empty mask of the inner size, and a way to paint its inner pixels.
CenterlineMask blankMask(int innerWidth, int innerHeight) {
    return maskFromRows(std::vector<std::string>(innerHeight, std::string(innerWidth, '.')));
}
// Takes inner coordinates without a bounds check; x and y must lie inside the inner size, or the
// ink lands in the border or outside the raster.
void paint(CenterlineMask& mask, int x, int y) {
    std::uint8_t& pixel = mask.pixels[std::size_t(y + 1) * mask.width + x + 1];
    // Must run before the pixel is set: only a pixel that was still empty raises the count, so
    // painting the same place twice leaves inkCount right.
    mask.inkCount += pixel == 0;
    pixel = 1;
}
bool inkAt(const CenterlineMask& mask, int x, int y) {
    return mask.pixels[std::size_t(y + 1) * mask.width + x + 1];
}
// Counts the raster as it is now. CenterlineThin and CenterlinePruneSpurs receive just the pixels
// and the size, so inkCount keeps its old value after them.
std::size_t countInk(const CenterlineMask& mask) {
    return CenterlineCountFg(mask.pixels, mask.width, mask.height);
}

// The inner pixel under a layer point of the mask's raster.
std::pair<double, double> pixelOf(const CenterlineMask& mask, QVFloat2 p) {
    // Undoes the pixel-centre mapping and flips y, which grows upward in layer space. In a 20 x 10
    // mask the point (0.225, 0.95) gives x = 4.5 - 0.5 = 4 and y = 0.5 - 0.5 = 0.
    return {p.x * mask.innerWidth - 0.5, (1.0 - p.y) * mask.innerHeight - 0.5};
}

// Traces the mask as drawn, without thinning it first, so callers pass lines that are already one
// pixel wide.
CenterlineTraceResult trace(const CenterlineMask& mask, double thickness = 4.0) {
    return CenterlineTrace(mask.pixels, mask.width, mask.height, mask.innerWidth, mask.innerHeight, thickness,
                           kCenterlineAttemptPresets[0]);
}

TEST(SkorraCenterlineSkeleton, ThinningLeavesOneLineAlongTheMiddleOfABar) {
    CenterlineMask mask = blankMask(40, 11);
    // The bar covers rows 2 to 8, seven in all, which makes row 5 its exact middle.
    for (int y = 2; y <= 8; ++y) {
        for (int x = 3; x <= 36; ++x)
            paint(mask, x, y);
    }
    CenterlineThin(mask.pixels, mask.width, mask.height);
    // Leaves out the five columns at each end of the bar, where thinning may shorten or bend the
    // line.
    for (int x = 8; x <= 31; ++x) {
        SCOPED_TRACE(x);
        int inkRows = 0;
        for (int y = 0; y < 11; ++y)
            inkRows += inkAt(mask, x, y);
        EXPECT_EQ(inkRows, 1);
        EXPECT_TRUE(inkAt(mask, x, 5)) << "on the middle row";
    }
    for (int x = 0; x < mask.width; ++x) {
        EXPECT_EQ(mask.pixels[x], 0) << "the border stays empty";
    }
}

TEST(SkorraCenterlineSkeleton, PruningRemovesSpursNoLongerThanTheLimit) {
    struct Case {
        const char* name;
        int spurLength;
        int longestSpur;
        bool spurSurvives;
    };
    // The limit is inclusive, so a spur of 5 goes at limit 5, and a limit of 0 turns pruning off.
    const Case cases[] = {
        {"short spur", 3, 5, false},
        {"spur as long as the limit", 5, 5, false},
        {"branch longer than the limit", 9, 5, true},
        {"no pruning without a limit", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 41-pixel line with a branch hanging from its middle.
        CenterlineMask mask = blankMask(45, 14);
        // The branch at column 22 splits the line into two arms of 20 pixels, far above the limits
        // used here, so neither arm can pass for a spur.
        for (int x = 2; x <= 42; ++x)
            paint(mask, x, 2);
        for (int y = 3; y < 3 + c.spurLength; ++y)
            paint(mask, 22, y);
        CenterlinePruneSpurs(mask.pixels, mask.width, mask.height, c.longestSpur);
        // Looks at the tip of the branch: with length 3 it fills rows 3 to 5 and the tip is at 2 +
        // 3 = 5. A branch that survives must therefore keep its full length.
        EXPECT_EQ(inkAt(mask, 22, 2 + c.spurLength), c.spurSurvives);
        for (int x = 2; x <= 42; ++x) {
            ASSERT_TRUE(inkAt(mask, x, 2)) << "the line itself stays, at " << x;
        }
    }
}

TEST(SkorraCenterlineSkeleton, SkeletonizeMeasuresTheInkThickness) {
    CenterlineMask mask = blankMask(120, 30);
    for (int y = 5; y < 17; ++y) {
        for (int x = 10; x < 110; ++x)
            paint(mask, x, y);
    }
    const double thickness = CenterlineSkeletonize(mask);
    // The mask now holds the skeleton, so this is the original ink, 12 x 100 = 1200 pixels,
    // divided by the skeleton's pixel count. A skeleton of 100 pixels would give exactly 12.
    EXPECT_NEAR(thickness, 12.0 * 100.0 / double(countInk(mask)), 1e-9);
    EXPECT_GT(thickness, 10.0);
    EXPECT_LT(thickness, 14.0);

    CenterlineMask empty = blankMask(10, 10);
    // Without ink there is no skeleton to divide by, and the result is the fixed value 4.
    EXPECT_EQ(CenterlineSkeletonize(empty), 4.0);
}

TEST(SkorraCenterlineSkeleton, ATShapeTracesIntoThreeChainsMeetingAtTheJunction) {
    CenterlineMask mask = blankMask(45, 25);
    for (int x = 2; x <= 42; ++x)
        paint(mask, x, 2);
    for (int y = 3; y <= 22; ++y)
        paint(mask, 22, y);
    const CenterlineTraceResult result = trace(mask);
    ASSERT_EQ(result.chains.size(), 3u);
    for (const auto& chain : result.chains) {
        const auto [fx, fy] = pixelOf(mask, chain.front().position);
        const auto [lx, ly] = pixelOf(mask, chain.back().position);
        // A radius of 1.5 accepts the junction pixel and its eight neighbours, the diagonal ones
        // being about 1.41 away.
        const bool startsAtJunction = std::hypot(fx - 22, fy - 2) < 1.5;
        const bool endsAtJunction = std::hypot(lx - 22, ly - 2) < 1.5;
        EXPECT_NE(startsAtJunction, endsAtJunction) << "each chain has one end at the junction";
    }
    // Two arms of 20 steps and a stem of 20 steps; the slack of 2 covers how the pixels around the
    // junction are joined.
    EXPECT_NEAR(result.tracedLength, 40.0 + 20.0, 2.0);
}

TEST(SkorraCenterlineSkeleton, AWalkLeavingAJunctionStaysOnItsOwnBranch) {
    // The branch going up from the junction at (6, 2) touches the east branch diagonally; a walk that
    // cut across to it would leave the upper branch to be picked up as loose scraps.
    const CenterlineMask mask = maskFromRows({
        "..####......",
        ".#....#.....",
        ".#....#####.",
        ".#....#.....",
        ".#....#.....",
        ".#....#.....",
        "......#.....",
    });
    const CenterlineTraceResult result = trace(mask);
    // The three branches run over the top and down the left side to (1, 5), east to (10, 2) and
    // down to (6, 6).
    ASSERT_EQ(result.chains.size(), 3u);
    for (const auto& chain : result.chains) {
        const auto [fx, fy] = pixelOf(mask, chain.front().position);
        const auto [lx, ly] = pixelOf(mask, chain.back().position);
        // The radius of 0.5 accepts the junction pixel alone, so a chain that starts on a
        // neighbour fails.
        EXPECT_NE(std::hypot(fx - 6, fy - 2) < 0.5, std::hypot(lx - 6, ly - 2) < 0.5)
            << "each branch has one end at the junction";
    }
}

TEST(SkorraCenterlineSkeleton, ClosedLoopsAndShortLinksAreTraced) {
    const CenterlineMask loop = maskFromRows({
        "..........",
        ".######...",
        ".#....#...",
        ".#....#...",
        ".######...",
        "..........",
    });
    const CenterlineTraceResult looped = trace(loop);
    ASSERT_EQ(looped.chains.size(), 1u) << "a loop has no node and is traced once";
    const auto [fx, fy] = pixelOf(loop, looped.chains[0].front().position);
    const auto [lx, ly] = pixelOf(loop, looped.chains[0].back().position);
    EXPECT_LE(std::hypot(fx - lx, fy - ly), 1.5) << "it ends next to where it began";

    const CenterlineMask pair = maskFromRows({"....", ".##.", "...."});
    const CenterlineTraceResult link = trace(pair);
    ASSERT_EQ(link.chains.size(), 1u) << "two adjacent ends give one link, not two";
    ASSERT_EQ(link.chains[0].size(), 2u);
    EXPECT_EQ(link.chains[0][0].type, kQVPointTypeCorner);
    // The length is measured in pixels: the centres of two side-by-side pixels are 1 apart.
    EXPECT_EQ(link.tracedLength, 1.0);

    EXPECT_TRUE(trace(maskFromRows({"...", ".#.", "..."})).chains.empty()) << "a lone dot is no chain";
}

TEST(SkorraCenterlineSkeleton, ChainPointsStandForTheirPixelCentresInLayerSpace) {
    CenterlineMask mask = blankMask(20, 10);
    for (int x = 4; x <= 15; ++x)
        paint(mask, x, 0);
    const CenterlineTraceResult result = trace(mask);
    ASSERT_EQ(result.chains.size(), 1u);
    const auto& chain = result.chains[0];
    // The first row is layer y = 1; pixel x is the layer x (x + 0.5) / width.
    for (const QVBezierPoint& end : {chain.front(), chain.back()}) {
        EXPECT_NEAR(end.position.y, 1.0 - 0.5 / 10.0, 1e-6);
        // The walk may start from either end, so both x values are accepted for both points: 4.5 /
        // 20 = 0.225 and 15.5 / 20 = 0.775.
        EXPECT_TRUE(std::fabs(end.position.x - 4.5f / 20.0f) < 1e-6 ||
                    std::fabs(end.position.x - 15.5f / 20.0f) < 1e-6);
    }
}

}  // namespace
}  // namespace vantrel
