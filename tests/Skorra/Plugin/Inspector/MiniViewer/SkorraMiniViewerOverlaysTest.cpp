// The mini viewer's overlay pass, and the anchor selection it shares with the host viewer.

#include "Skorra/Plugin/Tools/SkorraAnchorSelectionSync.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVPointOSC.hpp"
#include "tests/Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerFixture.hpp"

namespace vantrel {
namespace {

using testing::rectangleLayer;

class SkorraMiniViewerOverlaysTest : public testing::SkorraMiniViewerTest {
protected:
    SkorraMiniViewerOverlaysTest() {
        QVBezierPath group;
        group.layerID = "g";
        group.isGroup = true;
        group.groupID = "g";
        QVBezierPath inner = rectangleLayer("inner", 0.6f, 0.2f, 0.9f, 0.6f);
        inner.parentGroupID = "g";
        QVBezierPath overlap = rectangleLayer("overlap", 0.2f, 0.3f, 0.7f, 0.7f);
        renderer.layers = {rectangleLayer("a", 0.1f, 0.2f, 0.4f, 0.6f), group, inner, overlap};
    }
    void overlay() {
        canvas.clearDrawing();
        renderer.drawToolOverlay(canvas, content());
    }
    std::size_t activeDots() const {
        return std::count_if(canvas.dots.begin(), canvas.dots.end(),
                             [](const auto& dot) { return dot.fill == QVOSCColors::accent; });
    }
};

TEST_F(SkorraMiniViewerOverlaysTest, TheSelectedPathShowsItsAnchorsAndASelectionItsGhosts) {
    select({"a"});
    overlay();
    EXPECT_EQ(canvas.dots.size(), 4u);
    EXPECT_FALSE(canvas.lines.empty());
    EXPECT_TRUE(canvas.fills.empty());
    // Several layers: ghost outlines of the movable ones, groups draw nothing of their own.
    select({"a", "g", "overlap"});
    overlay();
    EXPECT_EQ(canvas.dots.size(), 8u);
    EXPECT_EQ(activeDots(), 0u);
    // A group or a picture selected alone gets no path-edit overlay.
    select({"g"});
    overlay();
    EXPECT_TRUE(canvas.dots.empty());
}

TEST_F(SkorraMiniViewerOverlaysTest, HostViewerAnchorSelectionsShowOnceAndMiniSelectionsReachTheHost) {
    select({"a"});
    SkorraPublishAnchorSelection(renderer.instanceUUID, "osc", "a", {2, 3});
    overlay();
    EXPECT_EQ(renderer.pathEditController().selectedAnchors(), (SkorraAnchorIndexSet{2, 3}));
    EXPECT_EQ(activeDots(), 2u);
    // The publication is applied once: a later change here is not undone by it.
    renderer.pathEditController().setSelectedAnchorIndexes(SkorraAnchorIndexSet{0});
    overlay();
    EXPECT_EQ(activeDots(), 1u);
    // An anchor clicked in the mini viewer is published for the host viewer's next pass.
    ASSERT_TRUE(renderer.handleHitAtPoint(canvas, at(0.4, 0.6), content()));
    ASSERT_TRUE(renderer.beginHandleDragAtPoint(canvas, at(0.4, 0.6), content()));
    renderer.endHandleDrag(canvas);
    EXPECT_EQ(SkorraConsumeAnchorSelection(renderer.instanceUUID, "osc", "a"), (SkorraAnchorIndexSet{2}));
    EXPECT_EQ(SkorraConsumeAnchorSelection(renderer.instanceUUID, "osc", "a"), std::nullopt);
    // Switching to the pen empties the selection on both surfaces; pen to pen does not publish.
    renderer.setToolbarTool(SkorraToolTag::pen);
    EXPECT_EQ(SkorraConsumeAnchorSelection(renderer.instanceUUID, "osc", "a"), SkorraAnchorIndexSet{});
    renderer.setToolbarTool(SkorraToolTag::pen);
    EXPECT_EQ(SkorraConsumeAnchorSelection(renderer.instanceUUID, "osc", "a"), std::nullopt);
}

TEST_F(SkorraMiniViewerOverlaysTest, HoveringALayerOrGroupHighlightsItsLayers) {
    renderer.setHoveredLayerID("g");
    overlay();
    ASSERT_EQ(canvas.fills.size(), 1u);
    EXPECT_EQ(canvas.fills[0]->width(), 320u);
    renderer.setHoveredLayerID("nobody");
    overlay();
    EXPECT_TRUE(canvas.fills.empty());
}

TEST_F(SkorraMiniViewerOverlaysTest, HoveringAPathOperationPreviewsItButCenterlineDoesNot) {
    renderer.layers[0].fillEnabled = renderer.layers[3].fillEnabled = true;
    select({"a", "overlap"});
    renderer.toolbarHoverTag(canvas, SkorraToolTag::booleanSubtract);
    overlay();
    EXPECT_EQ(canvas.fills.size(), 1u);
    renderer.toolbarHoverTag(canvas, SkorraToolTag::centerline);
    overlay();
    EXPECT_TRUE(canvas.fills.empty());
}

TEST_F(SkorraMiniViewerOverlaysTest, APenMidPathHidesTheSelectionButNotTheHoverHighlight) {
    select({"a"});
    renderer.setToolbarTool(SkorraToolTag::pen);
    renderer.toolDownAtPoint(canvas, at(0.5, 0.9), content(), 0);
    renderer.toolUpAtPoint(canvas, at(0.5, 0.9), content());
    renderer.toolDownAtPoint(canvas, at(0.6, 0.95), content(), 0);
    renderer.toolUpAtPoint(canvas, at(0.6, 0.95), content());
    ASSERT_TRUE(renderer.penController().active());
    renderer.setHoveredLayerID("a");
    overlay();
    EXPECT_EQ(canvas.fills.size(), 1u);
    // Only the pen's own two anchors, none of layer a's four.
    EXPECT_LE(canvas.dots.size(), 3u);
}

TEST_F(SkorraMiniViewerOverlaysTest, ActiveAnchorsKeepTheAccentWhenGhosted) {
    renderer.setPenContentRect(content());
    renderer.penDrawDot({0.5f, 0.5f}, true, false, true);  // outside a pass: nothing
    EXPECT_TRUE(canvas.dots.empty());
    select({"a"});
    renderer.setHiddenHandleLabels({"Points"});
    renderer.setRevealHidden(true);
    renderer.pathEditController().setSelectedAnchorIndexes(SkorraAnchorIndexSet{1});
    overlay();
    EXPECT_EQ(activeDots(), 1u);
    EXPECT_EQ(canvas.dots.size(), 4u);
    EXPECT_EQ(canvas.dots[0].fill.alpha, 0.4);
}

}  // namespace
}  // namespace vantrel
