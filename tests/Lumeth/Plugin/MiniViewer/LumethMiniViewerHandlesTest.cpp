// The shader mini viewer's handles: which blocks become which handles, how they are hit, and the
// lane values scripted drags commit.

#include <gtest/gtest.h>

#include "Lumeth/Plugin/OSC/LumethOSCExpressionValues.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"

namespace vantrel {
namespace {

class HandleCanvas : public QVMiniViewerCanvas {
public:
    bool livePlaybackActive() const override { return false; }
    QVSize sourceMediaSize() const override { return {1920, 1080}; }
    QVSize sourceRenderPixelSize() const override { return {1920, 1080}; }
    std::shared_ptr<GPUTexture> processedTexture() const override { return nullptr; }
    QVRect contentRectInViewPoints() const override { return kContent; }
    QVRect bounds() const override { return kContent; }
    bool pointerOverPicture() const override { return true; }
    void setNeedsDisplay() override {}
    void setHandlesNeedDisplay() override {}
    static constexpr QVRect kContent{0, 0, 320, 180};
};

// A ring about uCenter (0.3, 0.5) of radius uRadius (of the shorter side, 180 view units), a square
// and a hollow point, and a box about the middle resized from its centre.
constexpr const char* kShader = R"(// #point
uniform vec2 uCenter;
// #float min=0 max=1
uniform float uRadius;
// #point
uniform vec2 uTint;
// #point
uniform vec2 uHollow;
// #float min=0 max=0.5
uniform float uHalf;
// @osc Radius
//   primitive = ring
//   binds = uRadius
//   center = uCenter
//   toR = uRadius
//   fromR = r
// @osc Tint
//   primitive = point
//   binds = uTint
//   style = square
//   toPos = uTint
//   fromPos = mouse
// @osc Hollow
//   primitive = point
//   binds = uHollow
//   style = hollow
//   toPos = uHollow
//   fromPos = mouse
// @osc Box
//   primitive = box
//   binds = uHalf
//   body = none
//   toRect = rect(vec2(0.5) - vec2(uHalf), vec2(0.5) + vec2(uHalf))
//   fromRect = rect.width / 2
void mainImage(out vec4 c, in vec2 f) { c = vec4(0.0); }
)";

QVLane held(const std::string& key, std::vector<double> values) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = {QVKeyPose::keyposeAtTime(0, std::move(values))};
    return lane;
}

class LumethMiniViewerHandles : public testing::Test {
protected:
    void SetUp() override {
        QVLane code = QVLane::laneWithKey("Lumeth", "Lumeth");
        code.codeString = kShader;
        QVTimeline timeline;
        timeline.lanes = {code,
                          held("uCenter", {0.3, 0.5}),
                          held("uRadius", {0.2}),
                          held("uTint", {0.25, 0.75}),
                          held("uHollow", {0.75, 0.75}),
                          held("uHalf", {0.1})};
        renderer_.setTimeline(timeline);
        renderer_.setCanvas(&canvas_);
    }

    std::vector<double> valuesOf(const std::string& key) const {
        const QVLane* lane = renderer_.timeline().laneWithKey(key);
        return lane && !lane->keyposes.empty() ? lane->keyposes.front().values : std::vector<double>{};
    }

    bool hit(double x, double y) { return renderer_.handleHitAtPoint(canvas_, {x, y}, rect_); }

    void drag(FxOSCPoint from, FxOSCPoint to, std::uint64_t modifiers = 0) {
        ASSERT_TRUE(renderer_.beginHandleDragAtPoint(canvas_, from, rect_));
        renderer_.dragHandleToPoint(canvas_, {(from.x + to.x) / 2, (from.y + to.y) / 2}, rect_, modifiers);
        renderer_.dragHandleToPoint(canvas_, to, rect_, modifiers);
        renderer_.endHandleDrag(canvas_);
    }

    HandleCanvas canvas_;
    QVRect rect_ = HandleCanvas::kContent;
    LumethMiniViewerRenderer renderer_;
};

TEST_F(LumethMiniViewerHandles, SyncFollowsTheEntryAndSourceSignature) {
    LumethExprMiniSet& set = renderer_.exprSet();
    set.syncWithSource(kShader, {}, "");
    ASSERT_EQ(set.runtimes().size(), 4u);
    const LumethOSCBlockRuntime* first = set.runtimes().front().get();
    set.syncWithSource(kShader, {}, "0");  // "" and "0" are the same entry
    EXPECT_EQ(set.runtimes().front().get(), first);
    set.syncWithSource(kShader, {}, "2");
    EXPECT_NE(set.runtimes().front().get(), first);
    EXPECT_EQ(set.runtimes().front()->laneKey, LumethOSCScopedKey("uRadius", "2"));
    // The renderer syncs its own set before it answers.
    ASSERT_EQ(renderer_.extraRings(canvas_, rect_).size(), 1u);
    EXPECT_EQ(set.syncedSignature(), "0\n" + std::string(kShader));
}

TEST_F(LumethMiniViewerHandles, HitReachPerHandleKind) {
    // The expression points show among the kit's knobs, square and hollow.
    const auto glyphs = renderer_.extraPointHandleGlyphs(canvas_, rect_);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].style, 4);
    EXPECT_EQ(glyphs[1].style, 3);
    EXPECT_NEAR(glyphs[0].center.x, 80, 1e-4);
    // Points: the square at (80, 135) reaches 5 view units, the hollow one at (240, 135) 6.
    EXPECT_TRUE(hit(84.9, 135));
    EXPECT_FALSE(hit(85.5, 135));
    EXPECT_TRUE(hit(245.5, 135));
    // The ring round (96, 90) of radius 36: 5 units outside hits, 7 misses.
    EXPECT_TRUE(hit(137, 90));
    EXPECT_FALSE(hit(139, 90));
    // Inside a box that does not move by its body nothing starts.
    EXPECT_FALSE(hit(160, 90));
    EXPECT_FALSE(renderer_.beginHandleDragAtPoint(canvas_, {160, 90}, rect_));
    EXPECT_FALSE(renderer_.exprSet().endDragOnCanvas(&canvas_));
}

TEST_F(LumethMiniViewerHandles, ScriptedDragsCommitLaneValues) {
    int persisted = 0;
    renderer_.onTimelinePersist = [&](const QVTimeline&) { ++persisted; };
    // The square point follows the pointer to (0.5, 0.25).
    drag({80, 135}, {160, 45});
    ASSERT_EQ(valuesOf("uTint").size(), 2u);
    EXPECT_NEAR(valuesOf("uTint")[0], 0.5, 1e-4);
    EXPECT_NEAR(valuesOf("uTint")[1], 0.25, 1e-4);
    // The ring's edge pulled from 36 to 54 units out: radius 0.3 of the shorter side.
    drag({132, 90}, {150, 90});
    EXPECT_NEAR(valuesOf("uRadius").at(0), 0.3, 1e-3);
    // The box's right edge (x 192) pulled to 208: half its width is 0.15 of the frame.
    drag({192, 90}, {208, 90});
    EXPECT_NEAR(valuesOf("uHalf").at(0), 0.15, 1e-3);
    EXPECT_EQ(persisted, 3);  // each drag is one finished edit
    EXPECT_TRUE(renderer_.exprSet().activeName().empty());
}

TEST_F(LumethMiniViewerHandles, PositionAndRotateBlocksBecomeKitHandles) {
    QVLane code = QVLane::laneWithKey("Lumeth", "Lumeth");
    code.codeString = "// #point\nuniform vec2 uPos;\n// #angle\nuniform float uTurn;\n"
                      "// @osc Pos\n//   primitive = position\n//   binds = uPos\n"
                      "// @osc Turn\n//   primitive = rotate\n//   binds = uTurn\n//   center = uPos\n//   axes = x z\n"
                      "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.0); }\n";
    QVTimeline timeline;
    timeline.lanes = {code, held("uPos", {0.4, 0.6}), held("uTurn", {0, 0, 30})};
    renderer_.setTimeline(timeline);
    renderer_.laneTemplates = {held("uPos", {0.5, 0.5})};
    EXPECT_EQ(renderer_.extraPointHandleGlyphs(canvas_, rect_).size(), 1u);
    ASSERT_EQ(renderer_.pointSet().controllers().size(), 1u);
    EXPECT_EQ(renderer_.pointSet().controllers()[0].laneLabel(), "uPos");
    EXPECT_FALSE(renderer_.pointSet().controllers()[0].hasWarps());  // no expressions to warp through
    renderer_.rotationOSCs(canvas_, rect_);
    ASSERT_EQ(renderer_.rotSet().rotations().size(), 1u);
    const QVRotationDescription& turn = renderer_.rotSet().rotations()[0];
    EXPECT_EQ(turn.axes, 5u);
    EXPECT_EQ(turn.linkLabel, "uPos");  // the centre follows the point lane
    EXPECT_EQ(turn.centerX, 0.5);
    EXPECT_FALSE(turn.centerFraction);
}

}  // namespace
}  // namespace vantrel
