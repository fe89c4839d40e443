/*
 * Drives the preview renderer through a stub canvas of fixed geometry and reads the results from
 * timeline keyposes, callbacks, handle descriptions or rendered pixels. Pointer positions are view
 * points with y up. A drag goes begin, move, end: each move writes into the keypose nearest the
 * edit fraction and reports a mutation, and the end reports one persist. Later tests run a point
 * handle set on its own, render frames with and without motion blur, and check where a box's
 * readout is placed.
 */
#include "VantrelKit/QVMiniViewerRenderer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {
namespace {

// A view of 200 x 100 points showing a 200 x 100 picture, so object (x, y) sits at (200x, 100y).
class TestCanvas : public QVMiniViewerCanvas {
public:
    bool livePlaybackActive() const override { return false; }
    QVSize sourceMediaSize() const override { return {200, 100}; }
    QVSize sourceRenderPixelSize() const override { return {200, 100}; }
    std::shared_ptr<GPUTexture> processedTexture() const override { return nullptr; }
    QVRect contentRectInViewPoints() const override { return {0, 0, 200, 100}; }
    QVRect bounds() const override { return {0, 0, 200, 100}; }
    bool pointerOverPicture() const override { return true; }
    void setNeedsDisplay() override { ++redraws; }
    void setHandlesNeedDisplay() override { ++handleRedraws; }
    int redraws = 0, handleRedraws = 0;
};

const QVRect kContent{0, 0, 200, 100};

// One string is passed for both arguments, so a test can use it in calls that take a label and in
// lookups by key alike.
QVLane laneWith(std::string key, std::vector<QVKeyPose> keyposes) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = std::move(keyposes);
    return lane;
}

QVTimeline timelineWith(std::vector<QVLane> lanes) {
    QVTimeline timeline;
    timeline.lanes = std::move(lanes);
    return timeline;
}

// Holds a renderer with its canvas and counts what the callbacks report. The callbacks capture
// this, so a fixture must stay where it was built and not be copied or moved.
struct Fixture {
    Fixture(std::vector<QVLane> lanes) {
        renderer.setTimeline(timelineWith(std::move(lanes)));
        // Set after the timeline is loaded, so loading can't add to the counts.
        renderer.onTimelineMutated = [this](const QVTimeline&) { ++mutations; };
        renderer.onTimelinePersist = [this](const QVTimeline& timeline) {
            ++persists;
            persisted = timeline;
        };
    }
    // The lane must exist, since the lookup's result is dereferenced unchecked; at() throws for a
    // keypose index out of range.
    std::vector<double> storedValues(const std::string& key, std::size_t keypose = 0) const {
        return renderer.timeline().laneWithKey(key)->keyposes.at(keypose).values;
    }
    QVMiniViewerRenderer renderer;
    TestCanvas canvas;
    int mutations = 0, persists = 0;
    QVTimeline persisted;
};

TEST(QVMiniViewerGeometry, FitsThePictureAndMapsModifierFlags) {
    struct Case {
        QVRect bounds;
        QVSize media;
        QVRect expected;
    };
    // For 1920 x 1080 in a 200 square the width limits: the height becomes 200 x 1080 / 1920 =
    // 112.5 and the 87.5 left over is split into 43.75 on either side. A media size that is zero
    // or not finite gives the bounds back unchanged.
    const Case cases[] = {
        {{0, 0, 200, 200}, {1920, 1080}, {0, 43.75, 200, 112.5}},
        {{0, 0, 400, 100}, {100, 100}, {150, 0, 100, 100}},
        {{0, 0, 200, 100}, {0, 0}, {0, 0, 200, 100}},
        {{0, 0, 200, 100}, {NAN, 10}, {0, 0, 200, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(QVAspectFitRect(c.bounds, c.media), c.expected);

    EXPECT_EQ(QVModifierKeysFromEventFlags(kQVEventModifierShift | kQVEventModifierCommand),
              FxModifierKeys::shift | FxModifierKeys::command);
    EXPECT_EQ(QVModifierKeysFromEventFlags(kQVEventModifierOption), FxModifierKeys::option);
    EXPECT_EQ(QVModifierKeysFromEventFlags(1), FxModifierKeys::none);
}

TEST(QVMiniViewerRenderer, ShowsLiveValuesOnlyAtTheirFractionThenTheTimelineThenDefaults) {
    QVKeyPose start = QVKeyPose::keyposeAtTime(0, {0});
    // With an interval leaving the first keypose, the value at 0.5 is a blend. Only the open range
    // between 0 and 10 is checked, so the test doesn't depend on the easing curve.
    start.outgoing = QVInterval{};
    Fixture f({laneWith("Amount", {start, QVKeyPose::keyposeAtTime(1, {10})}), laneWith("Empty", {})});
    f.renderer.setEditFraction(0.5);
    const double blended = f.renderer.valuesForLabel("Amount").at(0);
    EXPECT_GT(blended, 0);
    EXPECT_LT(blended, 10);
    // Live values belong to the fraction they were set for. At 0.7 the timeline shows instead, and
    // going back to 0.5 brings 42 back, so moving the edit fraction doesn't discard them.
    f.renderer.setLiveValues({42}, "Amount", 0.5);
    EXPECT_EQ(f.renderer.valuesForLabel("Amount"), std::vector<double>{42});
    f.renderer.setEditFraction(0.7);
    EXPECT_NE(f.renderer.valuesForLabel("Amount"), std::vector<double>{42});
    f.renderer.setEditFraction(0.5);
    f.renderer.setLiveValues({NAN}, "Amount", 0.5);  // refused: the earlier live values stay
    EXPECT_EQ(f.renderer.valuesForLabel("Amount"), std::vector<double>{42});
    f.renderer.clearLiveValues();
    EXPECT_NE(f.renderer.valuesForLabel("Amount"), std::vector<double>{42});
    // A lane without keyposes has nothing to blend and no first keypose to take a default from, so
    // the result is empty, as for an unknown label.
    EXPECT_TRUE(f.renderer.valuesForLabel("Empty").empty());
    EXPECT_TRUE(f.renderer.valuesForLabel("Missing").empty());

    // An unknown label and a value that isn't finite are both refused before the timeline changes,
    // hence no mutation is reported.
    EXPECT_FALSE(f.renderer.commitValues({1}, "Missing", &f.canvas));
    EXPECT_FALSE(f.renderer.commitValues({INFINITY}, "Amount", &f.canvas));
    EXPECT_EQ(f.mutations, 0);
}

TEST(QVMiniViewerRenderer, TellsConstantLabels) {
    Fixture f({laneWith("One", {QVKeyPose::keyposeAtTime(0, {1})}),
               laneWith("Same", {QVKeyPose::keyposeAtTime(0, {1, 2}), QVKeyPose::keyposeAtTime(1, {1, 2})}),
               laneWith("Moving", {QVKeyPose::keyposeAtTime(0, {1}), QVKeyPose::keyposeAtTime(1, {2})})});
    EXPECT_TRUE(f.renderer.isConstantLabel("One"));
    EXPECT_TRUE(f.renderer.isConstantLabel("Same"));
    // A label without a lane counts as constant, because nothing about it can change over the
    // clip.
    EXPECT_TRUE(f.renderer.isConstantLabel("Missing"));
    EXPECT_FALSE(f.renderer.isConstantLabel("Moving"));
}

TEST(QVMiniViewerRenderer, DragsThePointHandleIntoTheNearestKeyposeAndPersistsOnce) {
    // Both keyposes hold the same point, so the handle starts at (0.25 x 200, 0.25 x 100) = (50,
    // 25) whatever the edit fraction. At 0.9 the second keypose is the nearer one and takes the
    // drag.
    Fixture f({laneWith("Position", {QVKeyPose::keyposeAtTime(0, {0.25, 0.25}), QVKeyPose::keyposeAtTime(1, {0.25, 0.25})})});
    f.renderer.setEditFraction(0.9);
    const auto glyphs = f.renderer.extraPointHandleGlyphs(f.canvas, kContent);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_DOUBLE_EQ(glyphs[0].center.x, 50);
    EXPECT_DOUBLE_EQ(glyphs[0].center.y, 25);
    EXPECT_FALSE(f.renderer.handleHitAtPoint(f.canvas, {80, 80}, kContent));
    // The hit area is wider than the centre: (52, 27) is nearly 3 points off and still counts.
    EXPECT_EQ(f.renderer.cursorAtPoint(f.canvas, {52, 27}, kContent), FxCursor::openHand);

    // Pressed 2 points off the knob's centre: the knob keeps that offset.
    ASSERT_TRUE(f.renderer.beginHandleDragAtPoint(f.canvas, {52, 25}, kContent));
    ASSERT_TRUE(f.renderer.dragHandleToPoint(f.canvas, {152, 75}, kContent, 0));
    // Less the 2 points of offset, the knob ends at (130, 70), which is (0.65, 0.7) of the
    // picture. Command keeps snapping out of the value.
    ASSERT_TRUE(f.renderer.dragHandleToPoint(f.canvas, {132, 70}, kContent, kQVEventModifierCommand));
    f.renderer.endHandleDrag(f.canvas);
    // One mutation for each of the two moves, but a single persist when the drag ends.
    EXPECT_EQ(f.mutations, 2);
    EXPECT_EQ(f.persists, 1);
    const auto moved = f.storedValues("Position", 1);  // the keypose nearest 0.9
    EXPECT_NEAR(moved[0], 0.65, 1e-9);
    EXPECT_NEAR(moved[1], 0.7, 1e-9);
    EXPECT_EQ(f.storedValues("Position", 0), (std::vector<double>{0.25, 0.25}));
    // The persist callback gets the timeline with the final values already in it.
    EXPECT_EQ(f.persisted.laneWithKey("Position")->keyposes[1].values, moved);
    EXPECT_GE(f.canvas.redraws, 2);

    // The lane moves over the clip now, so its path shows with both keyposes.
    const auto paths = f.renderer.extraMotionPaths(f.canvas, kContent);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].keyposePoints.size(), 2u);
}

TEST(QVMiniViewerRenderer, LockedHandlesShowButNeitherDragNorCommit) {
    Fixture f({laneWith("Position", {QVKeyPose::keyposeAtTime(0, {0.5, 0.5})})});
    f.renderer.setHandlesLocked(true);
    EXPECT_EQ(f.renderer.extraPointHandleGlyphs(f.canvas, kContent).size(), 1u);
    // (100, 50) is the middle of the knob, so only the lock can make this press fail; the same
    // press succeeds once the lock is off.
    EXPECT_FALSE(f.renderer.beginHandleDragAtPoint(f.canvas, {100, 50}, kContent));
    EXPECT_FALSE(f.renderer.commitValues({0.2, 0.2}, "Position", &f.canvas));
    EXPECT_EQ(f.mutations, 0);
    EXPECT_EQ(f.storedValues("Position"), (std::vector<double>{0.5, 0.5}));
    f.renderer.setHandlesLocked(false);
    EXPECT_TRUE(f.renderer.beginHandleDragAtPoint(f.canvas, {100, 50}, kContent));
}

TEST(QVMiniViewerRenderer, SnapsADraggedPointToTheFrameCentreUnlessCommandIsHeld) {
    Fixture f({laneWith("Position", {QVKeyPose::keyposeAtTime(0, {0.2, 0.2})})});
    ASSERT_TRUE(f.renderer.beginHandleDragAtPoint(f.canvas, {40, 20}, kContent));
    f.renderer.dragHandleToPoint(f.canvas, {103, 30}, kContent, 0);  // 3 points right of the centre line
    // The press was on the knob's centre, so there is no offset, and 103 / 200 = 0.515 is pulled
    // to 0.5.
    EXPECT_DOUBLE_EQ(f.storedValues("Position")[0], 0.5);
    const auto guide = f.renderer.snapGuide(f.canvas);
    EXPECT_TRUE(guide.hasX);
    // The line snapped to belongs to the frame and not to another handle.
    EXPECT_FALSE(guide.fromObjectX);
    // The same pointer position without snapping gives 0.515, so the earlier snap isn't carried
    // into later moves.
    f.renderer.dragHandleToPoint(f.canvas, {103, 30}, kContent, kQVEventModifierCommand);
    EXPECT_NEAR(f.storedValues("Position")[0], 0.515, 1e-9);
    f.renderer.endHandleDrag(f.canvas);
    // The guide ends with the drag; left standing, it would mark a snap that is no longer going
    // on.
    EXPECT_FALSE(f.renderer.snapGuide(f.canvas).hasX);
}

TEST(QVMiniViewerRenderer, DragsTheCropBoxAndTheRotationRing) {
    // The first two crop values are width and height as fractions of the picture, and the third is
    // the centre's x offset from the picture's centre. {1, 1, 0, 0} is the full frame.
    Fixture f({laneWith("Crop", {QVKeyPose::keyposeAtTime(0, {1, 1, 0, 0})}),
               laneWith("Rotation", {QVKeyPose::keyposeAtTime(0, {0})})});
    auto boxes = f.renderer.boxes(f.canvas, kContent);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].handleCenters.size(), 8u);
    EXPECT_EQ(f.renderer.cursorAtPoint(f.canvas, {200, 50}, kContent), FxCursor::resizeLeftRight);
    // The right edge's handle, dragged to the middle: half the width, centre moved left.
    ASSERT_TRUE(f.renderer.beginHandleDragAtPoint(f.canvas, {200, 50}, kContent));
    f.renderer.dragHandleToPoint(f.canvas, {100, 50}, kContent, 0);
    EXPECT_FALSE(f.renderer.boxes(f.canvas, kContent)[0].readout.empty());
    f.renderer.endHandleDrag(f.canvas);
    const auto crop = f.storedValues("Crop");
    // The box now runs from 0 to 100 points: the width is 100 / 200 = 0.5, and the centre at 50
    // lies 50 points left of the middle, which is -0.25. The left edge stays put and the height is
    // untouched.
    EXPECT_NEAR(crop[0], 0.5, 1e-9);
    EXPECT_NEAR(crop[1], 1, 1e-9);
    EXPECT_NEAR(crop[2], -0.25, 1e-9);
    EXPECT_EQ(f.persists, 1);

    // Without a point lane the z ring turns round the picture's centre (100, 50); its radius is
    // 60 points. A quarter turn counter-clockwise from the right.
    const auto rotations = f.renderer.rotationOSCs(f.canvas, kContent);
    ASSERT_EQ(rotations.size(), 1u);
    EXPECT_EQ(rotations[0].axes, 4u);
    // The press lies 60 points above the centre, at 90 degrees, and the drag ends 60 points left
    // of it, at 180, so the lane goes from 0 to 90.
    ASSERT_TRUE(f.renderer.beginHandleDragAtPoint(f.canvas, {100, 110}, kContent));
    f.renderer.dragHandleToPoint(f.canvas, {40, 50}, kContent, 0);
    f.renderer.endHandleDrag(f.canvas);
    EXPECT_NEAR(f.storedValues("Rotation")[0], 90, 1e-6);
    // The crop drag made the first persist and this one the second.
    EXPECT_EQ(f.persists, 2);
}

TEST(QVMiniViewerRenderer, OptionClickHidesAHandleThatOptionRevealsAsAGhost) {
    Fixture f({laneWith("Position", {QVKeyPose::keyposeAtTime(0, {0.5, 0.5})})});
    std::vector<std::string> toggled;
    f.renderer.onHandleVisibilityToggled = [&](const std::string& label) { toggled.push_back(label); };
    // Option-click flips the handle's visibility and reports its label. A hidden handle is neither
    // drawn nor open to a press.
    ASSERT_TRUE(f.renderer.optClickHandleAtPoint(f.canvas, {100, 50}, kContent));
    EXPECT_EQ(toggled, std::vector<std::string>{"Position"});
    EXPECT_TRUE(f.renderer.extraPointHandleGlyphs(f.canvas, kContent).empty());
    EXPECT_FALSE(f.renderer.beginHandleDragAtPoint(f.canvas, {100, 50}, kContent));

    f.renderer.setRevealHidden(true);
    const auto ghosts = f.renderer.extraPointHandleGlyphs(f.canvas, kContent);
    ASSERT_EQ(ghosts.size(), 1u);
    EXPECT_DOUBLE_EQ(ghosts[0].alpha, QVMiniViewerRenderer::kGhostAlpha);
    // Clicking the ghost makes the handle visible again. Reveal is switched off before the check,
    // so the glyph found is the real handle and not another ghost.
    ASSERT_TRUE(f.renderer.optClickHandleAtPoint(f.canvas, {100, 50}, kContent));
    f.renderer.setRevealHidden(false);
    EXPECT_EQ(f.renderer.extraPointHandleGlyphs(f.canvas, kContent).size(), 1u);

    // Hiding all handles empties the scene, whereas guide targets are kept apart from that switch
    // and still come through.
    f.renderer.setHandlesHidden(true);
    EXPECT_TRUE(f.renderer.handleScene(f.canvas, kContent).isEmpty());
    f.renderer.setGuideTargets({{0.7, 0.35}});  // a tour's mark shows all the same
    const auto scene = f.renderer.handleScene(f.canvas, kContent);
    EXPECT_TRUE(scene.glyphs.empty());
    EXPECT_EQ(scene.guideTargets.size(), 1u);
    f.renderer.setGuideTargets({});
    // Handles are shown again first, so the empty glyph list below is due to the suppressed label
    // alone.
    f.renderer.setHandlesHidden(false);
    f.renderer.setSuppressedHandleLabels({"Position"});
    EXPECT_TRUE(f.renderer.handleScene(f.canvas, kContent).glyphs.empty());
}

TEST(QVMiniViewerRenderer, DoubleClickPutsAPointBackToItsDefault) {
    // A subclass gives the default; the base would take the first keypose.
    class Renderer : public QVMiniViewerRenderer {
    public:
        std::vector<double> defaultValuesForLabel(const std::string& label) const override {
            return label == "Position" ? std::vector<double>{0.5, 0.5} : QVMiniViewerRenderer::defaultValuesForLabel(label);
        }
    };
    // A plain renderer is used here because the fixture builds the base class, whose default would
    // be the point's present place.
    Renderer renderer;
    TestCanvas canvas;
    renderer.setTimeline(timelineWith({laneWith("Position", {QVKeyPose::keyposeAtTime(0, {0.1, 0.1})})}));
    int persists = 0;
    renderer.onTimelinePersist = [&](const QVTimeline&) { ++persists; };
    // (100, 50) is where the default would put the point, but no handle is there yet. The handle
    // sits at (0.1 x 200, 0.1 x 100) = (20, 10).
    EXPECT_FALSE(renderer.doubleClickAtPoint(canvas, {100, 50}, kContent));
    ASSERT_TRUE(renderer.doubleClickAtPoint(canvas, {20, 10}, kContent));
    EXPECT_EQ(renderer.timeline().laneWithKey("Position")->keyposes[0].values, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(persists, 1);
}

TEST(QVPointOSCSet, WarpsLaneValuesAndSnapsToOtherHandles) {
    class Renderer : public QVMiniViewerRenderer {
    public:
        std::string pointLabel() const override { return ""; }
        QVPointOSCSet& points() { return basePointSet(); }
    };
    Renderer renderer;
    TestCanvas canvas;
    renderer.setTimeline(timelineWith({laneWith("Center", {QVKeyPose::keyposeAtTime(0, {0, 0})})}));
    // The set works on the renderer's timeline, which is why the results are read from the
    // renderer below.
    QVPointOSCSet set(renderer);
    set.setLaneLabels({"Center", "Missing"});
    // A label gets its controller even when the timeline has no lane for it, as with "Missing".
    ASSERT_EQ(set.controllers().size(), 2u);
    // Lane values in -1..1 (y down) against object 0..1 (y up).
    set.controllers()[0].setLaneToObjectWarp([](FxOSCPoint p, double) { return FxOSCPoint{(p.x + 1) / 2, (1 - p.y) / 2}; });
    // This has to undo the warp above. Lane (0, 0) shows at object (0.5, 0.5), which is view point
    // (100, 50), and converts back to (0, 0); a pair that didn't match would store a dragged point
    // somewhere other than where it shows.
    set.controllers()[0].setObjectToLaneWarp([](FxOSCPoint p, double) { return FxOSCPoint{p.x * 2 - 1, 1 - p.y * 2}; });
    set.controllers()[0].setExternalSnapTargets({{0.8, 0.3}});
    set.setLaneLabels({"Center"});  // a label that stays keeps its settings
    ASSERT_TRUE(set.controllers()[0].hasWarps());
    ASSERT_EQ(set.handleGlyphsForContentRect(kContent).size(), 1u);
    EXPECT_DOUBLE_EQ(set.handleGlyphsForContentRect(kContent)[0].center.x, 100);

    ASSERT_TRUE(set.beginDragAtPoint({100, 50}, kContent, &canvas));
    set.dragToPoint({158, 31}, kContent, &canvas, 0);  // 2 points from the target at (160, 30)
    const auto guide = set.snapGuide();
    EXPECT_TRUE(guide.hasX && guide.fromObjectX);
    EXPECT_TRUE(guide.hasY && guide.fromObjectY);
    set.endDragOnCanvas(&canvas);
    // The knob snaps to object (0.8, 0.3), and the warp back to the lane gives 0.8 x 2 - 1 = 0.6
    // and 1 - 0.3 x 2 = 0.4.
    const auto values = renderer.timeline().laneWithKey("Center")->keyposes[0].values;
    EXPECT_NEAR(values[0], 0.6, 1e-9);
    EXPECT_NEAR(values[1], 0.4, 1e-9);

    set.controllers()[0].setSnapDisabled(true);
    ASSERT_TRUE(set.beginDragAtPoint({160, 30}, kContent, &canvas));
    // This is 1 point from the frame's centre line, near enough to snap otherwise. Free, x is 101
    // / 200 = 0.505 and the lane value 0.505 x 2 - 1 = 0.01.
    set.dragToPoint({101, 49}, kContent, &canvas, 0);
    EXPECT_FALSE(set.snapGuide().hasX);
    EXPECT_NEAR(renderer.timeline().laneWithKey("Center")->keyposes[0].values[0], 0.01, 1e-9);
}

// A renderer whose frame is one flat grey from the edit fraction, to see motion-blur samples add up.
class FractionGreyRenderer : public QVMiniViewerRenderer {
public:
    bool encodeEffectFromSource(const std::shared_ptr<GPUTexture>&, const std::shared_ptr<GPUTexture>& destination,
                                GPUCommandBuffer& commandBuffer) override {
        // Device and format come from the destination, so the pipeline fits whichever texture the
        // frame or a blur sample is drawn into. Repeated samples find it in the cache.
        auto pipeline = QVMetalDeviceCache::sharedCache().buildAndRegisterPipelineStateForPluginID(
            "test.fractionGrey", destination->deviceRegistryID(), destination->pixelFormat(), "com.vantrel.VantrelKit",
            "QVVertexShader", "QVSolidColorFragment", 0);
        if (!pipeline) return false;
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0].texture = destination;
        pass.colorAttachments[0].loadAction = GPULoadAction::clear;
        auto encoder = commandBuffer.renderCommandEncoder(pass);
        // The fraction is read while encoding, so a blur sample drawn at another fraction gets its
        // own grey.
        const float grey = static_cast<float>(editFraction());
        const float color[4] = {grey, grey, grey, 1};
        encoder->setRenderPipelineState(pipeline);
        encoder->setFragmentBytes(color, sizeof color, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        // The flag is kept once set, so a test can still read it after the renderer has left
        // sampling.
        sampledWhileBlurring = sampledWhileBlurring || previewMotionBlurSampling();
        return true;
    }
    bool sampledWhileBlurring = false;
};

// Renders one frame into a square texture and gives back the pixel at (1, 1), so size must be at
// least 2.
std::array<std::uint8_t, 4> renderOnePixel(QVMiniViewerRenderer& renderer, const std::shared_ptr<GPUTexture>& source,
                                           std::uint32_t size = 4) {
    auto device = GPUDevice::systemDefault();
    auto destination = device->makeTexture(
        {size, size, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    TestCanvas canvas;
    GPUCommandQueue queue(device);
    auto commandBuffer = queue.commandBuffer();
    EXPECT_TRUE(renderer.processSourceTexture(canvas, source, destination, *commandBuffer));
    commandBuffer->commit();
    // The pixel may be read only after the GPU has finished; without the wait getBytes could see
    // an unfinished texture.
    commandBuffer->waitUntilCompleted();
    std::array<std::uint8_t, 4> pixel{};
    destination->getBytes(pixel.data(), 4 * size, {1, 1, 1, 1});
    return pixel;
}

TEST(QVMiniViewerRenderer, RendersTheSourceAndAveragesMotionBlurSamples) {
    auto device = GPUDevice::systemDefault();
    auto source = device->makeTexture({2, 2, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    const std::uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    source->replaceRegion({0, 0, 2, 2}, red, 8);
    QVMiniViewerRenderer plain;
    // The plain renderer has no effect of its own, so the red source comes through unchanged.
    EXPECT_EQ(renderOnePixel(plain, source), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    GPUCommandQueue queue(device);
    EXPECT_FALSE(plain.encodeEffectFromSource(nullptr, source, *queue.commandBuffer()));

    FractionGreyRenderer grey;
    grey.setEditFraction(1.0);
    EXPECT_EQ(renderOnePixel(grey, source)[0], 255);
    // With motion blur off the frame is encoded outside sampling, at the edit fraction itself.
    EXPECT_FALSE(grey.sampledWhileBlurring);
    // Two samples at fractions 0 and 1 average to half grey; the edit fraction is restored.
    grey.setPreviewMotionBlurEnabled(true);
    grey.setPreviewMotionBlurSamples(2);
    grey.setPreviewMotionBlurShutterFraction(1.0);
    // The mean of 0 and 255 is 127.5, so the tolerance of 1 admits rounding either way.
    EXPECT_NEAR(renderOnePixel(grey, source)[0], 128, 1);
    EXPECT_TRUE(grey.sampledWhileBlurring);
    EXPECT_FALSE(grey.previewMotionBlurSampling());
    EXPECT_DOUBLE_EQ(grey.editFraction(), 1.0);
    // Averaged in linear light, black and white make half the light, which shows as 188.
    grey.setPreviewMotionBlurAverage(QVMotionBlurAverage::linearLight);
    // On the sRGB curve linear 0.5 encodes to about 0.735, and 0.735 x 255 is about 188.
    EXPECT_NEAR(renderOnePixel(grey, source)[0], 188, 1);
}

// A box's readout shows above its top-right corner unless the toolbar or the view's edge would hide
// it there: then below the bottom-right corner, or moved inside the view clear of the toolbar.
TEST(QVMiniViewerHandles, ABoxReadoutStaysInTheViewAndClearOfTheToolbar) {
    const QVRect toolbar{80, 150, 160, 28};  // across the top of a 320 x 180 view
    struct Case {
        QVRect box;
        std::optional<FxOSCPoint> expected;  // nothing: only somewhere visible
    };
    // The readout starts 8 points right of the box and 8 above its top, so the first case gives
    // (160 + 8, 100 + 8). Below, it sits 8 points plus the 11 of text height under the bottom: 110
    // - 19 = 91 and 30 - 19 = 11. In the last case the text would start at x = 326, outside a view
    // 320 wide, so neither place fits.
    const Case cases[] = {
        {{100, 60, 60, 40}, FxOSCPoint{168, 108}},  // room above
        {{100, 110, 40, 30}, FxOSCPoint{148, 91}},  // above lies under the toolbar
        {{20, 30, 40, 145}, FxOSCPoint{68, 11}},    // above runs off the top: below
        {{260, 150, 58, 28}, std::nullopt},         // neither fits: moved inside
    };
    for (const Case& c : cases) {
        QVMiniBox box = QVMiniBox::boxWithRect(c.box, {}, "200%", 1);
        const FxOSCPoint origin = QVMiniBoxReadoutOrigin(box, 320, 180, toolbar);
        if (c.expected) {
            EXPECT_NEAR(origin.x, c.expected->x, 1e-9) << c.box.x << ", " << c.box.y;
            EXPECT_NEAR(origin.y, c.expected->y, 1e-9) << c.box.x << ", " << c.box.y;
        }
        // The text (about 6.6 points a character, 11 high) lies inside the view, off the toolbar.
        const double width = 4 * 6.6;
        EXPECT_GE(origin.x, 0);
        EXPECT_LE(origin.x + width, 320 + 1e-9);
        // The text is taken to reach from 2.75 points below its origin to 11 above it, and both
        // ends must lie in the view.
        EXPECT_GE(origin.y - 2.75, -1e-9);
        EXPECT_LE(origin.y + 11, 180 + 1e-9);
        // Two rectangles overlap when, on both axes, each starts before the other ends.
        const bool underToolbar = origin.x < toolbar.x + toolbar.width && toolbar.x < origin.x + width &&
                                  origin.y - 2.75 < toolbar.y + toolbar.height && toolbar.y < origin.y + 11;
        EXPECT_FALSE(underToolbar) << c.box.x << ", " << c.box.y;
    }
}

}  // namespace
}  // namespace vantrel
