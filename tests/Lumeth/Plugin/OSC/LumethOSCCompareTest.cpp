/*
 * Checks the before/after comparison controls and the picking of points in the viewer. Shader text
 * decides whether a selection preview exists, that flag helps to choose the toolbar items, and the
 * frame corners turn pointer positions into divider hits, split fractions or picks. These are
 * plain functions without shared state, so each expectation stands alone. Without a frame there is
 * no divider position, no split fraction and no pick.
 */
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(LumethOSCCompare, FindsASelectionPreviewOnlyBeforeABoolUniform) {
    struct Case {
        const char* source;
        bool expected;
    };
    const Case cases[] = {
        {"// #bool preview=selection\nuniform bool uSel;\n", true},
        {"// #Bool Preview=Selection label=\"S\"\nuniform bool uSel;\n", false},  // the key is case-sensitive
        {"// #bool preview=SELECTION\nuniform bool uSel;\n", true},
        {"// #bool preview=selection\nuniform float uAmount;\nuniform bool uSel;\n", false},
        {"// #bool preview=selection\n// #float\nuniform bool uSel;\n", false},  // another directive first
        {"// #float preview=selection\nuniform bool uSel;\n", false},
        {"// #bool\nuniform bool uSel;\n// #bool preview=selection\nuniform bool uOther;\n", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LumethShaderDeclaresSelectionPreview(c.source), c.expected) << c.source;
}

TEST(LumethOSCCompare, BuildsTheToolbarForTheSourceAndTheSelection) {
    EXPECT_TRUE(LumethCompareToolbarItems(false, false).empty());
    const auto all = LumethCompareToolbarItems(true, true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].tag, kLumethCompareBeforeTag);
    EXPECT_STREQ(all[1].icon, "rectangle.split.2x1");
    EXPECT_EQ(all[2].tag, kLumethCompareSelectionTag);
    EXPECT_EQ(LumethCompareToolbarItems(false, true).size(), 1u);
    EXPECT_EQ(LumethCompareToolbarSignature(true, false), "1:0");
    // Each item is 18 wide with a gap of 9 between neighbours, plus 16 twice: three items give 54
    // + 18 + 32 = 104, and a single item, having no gap, gives 50. The height is 38 below the
    // given one, 1080 to 1042 and 500 to 462.
    EXPECT_EQ(LumethCompareToolbarAnchor(3, 1080), (FxOSCPoint{18 * 3 + 9 * 2 + 16 + 16, 1042}));
    EXPECT_EQ(LumethCompareToolbarAnchor(1, 500), (FxOSCPoint{18 + 16 + 16, 462}));
    EXPECT_EQ(LumethCompareActiveTags(true, false, true),
              (std::vector<std::int32_t>{kLumethCompareBeforeTag, kLumethCompareSelectionTag}));
}

TEST(LumethOSCCompare, PlacesHitsAndDragsTheDivider) {
    const std::optional<LumethCanvasCorners> frame = LumethCanvasCorners{{1000, 600}, {0, 0}};
    // Half of the 1000-wide frame is 500, and the divider sits half a unit further at 500.5. The
    // hit range is 10 to either side with its end included, so 510.5 still hits and 511 does not.
    // Without a frame the position is -1.
    EXPECT_DOUBLE_EQ(LumethCompareDividerX(frame, 0.5), 500.5);
    EXPECT_DOUBLE_EQ(LumethCompareDividerX(std::nullopt, 0.5), -1);
    EXPECT_TRUE(LumethCompareDividerContains(510.5, 300, frame, 0.5, true, false));
    EXPECT_FALSE(LumethCompareDividerContains(511, 300, frame, 0.5, true, false));
    EXPECT_FALSE(LumethCompareDividerContains(500, 601, frame, 0.5, true, false));
    EXPECT_TRUE(LumethCompareDividerContains(500, 600, frame, 0.5, true, false));
    EXPECT_FALSE(LumethCompareDividerContains(500, 300, frame, 0.5, true, true));   // bypassing
    EXPECT_FALSE(LumethCompareDividerContains(500, 300, frame, 0.5, false, false));  // split off
    // The split stays between 0.02 and 0.98, so the divider cannot be dragged quite to the frame's
    // edge.
    EXPECT_EQ(LumethCompareSplitFractionForX(-50, frame), 0.02);
    EXPECT_EQ(LumethCompareSplitFractionForX(5000, frame), 0.98);
    EXPECT_EQ(LumethCompareSplitFractionForX(250, frame), 0.25);
    EXPECT_FALSE(LumethCompareSplitFractionForX(250, std::nullopt));
    // A frame only one unit in size gives no fraction, even though 0.5 lies inside it.
    EXPECT_FALSE(LumethCompareSplitFractionForX(0.5, LumethCanvasCorners{{1, 1}, {0, 0}}));
}

TEST(LumethOSCCompare, ClaimsViewerPicksInsideTheFrameAndClampsTheirPoint) {
    const std::optional<LumethCanvasCorners> frame = LumethCanvasCorners{{1000, 600}, {0, 0}};
    // Points on the frame's edge count as inside. With a last argument of 0 nothing is claimed,
    // even in the middle of the frame.
    EXPECT_TRUE(LumethViewerPickContains(1000, 0, frame, 2));
    EXPECT_FALSE(LumethViewerPickContains(1001, 10, frame, 2));
    EXPECT_FALSE(LumethViewerPickContains(500, 300, frame, 0));
    EXPECT_FALSE(LumethViewerPickContains(500, 300, std::nullopt, 2));
    // Each coordinate is clamped to 0..1 on its own, so the valid 0.4 survives next to an x of
    // -0.2.
    EXPECT_EQ(LumethViewerPickCoordinates({-0.2, 0.4}), (FxOSCPoint{0, 0.4}));
    EXPECT_EQ(LumethViewerPickCoordinates({1.5, 2}), (FxOSCPoint{1, 1}));
}

}  // namespace
}  // namespace vantrel
