/*
 * Lets a test drive the mini viewer renderer by direct calls and read back what it did, with no
 * window. The fixture hands the renderer a canvas whose answers are fixed or set by the test, and
 * whose draw calls append to lists instead of painting. Events go in through the helpers or
 * straight to the renderer, and results come back through callbacks that copy their arguments into
 * vectors on the fixture. Those callbacks apply nothing, so a test that wants a reported selection
 * or layer list to take effect must set it on the renderer itself.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/GPU/GPUDevice.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "VantrelKit/QVUUID.hpp"
#include "tests/Skorra/Plugin/Tools/SkorraToolsFixture.hpp"
#include "tests/Support/NullDrawing.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel::testing {

// A mini viewer without a display: a 320 x 180 point view showing the picture over its whole area,
// that records what the renderer draws in its overlay pass.
class RecordingMiniCanvas : public QVMiniViewerCanvas {
public:
    std::shared_ptr<GPUDevice> device;
    double scale = 1;
    double sizingHeight = 230;
    // Stands in for the held keys: set it before an event that takes no flags argument, such as a
    // background click, and reset it afterwards because it persists.
    std::uint64_t modifiers = 0;
    int redraws = 0;

    struct Dot {
        FxOSCPoint at;
        FxColor fill;
        double sizeScale;
    };
    std::vector<Dot> dots;
    std::vector<std::vector<FxOSCPoint>> lines;
    int rings = 0;
    std::vector<std::shared_ptr<GPUTexture>> fills;
    // Recordings pile up over successive draws, so call this first when a count must describe one
    // pass; the redraw counter is left alone.
    void clearDrawing() {
        dots.clear();
        lines.clear();
        rings = 0;
        fills.clear();
    }

    bool livePlaybackActive() const override { return false; }
    QVSize sourceMediaSize() const override { return {320, 180}; }
    QVSize sourceRenderPixelSize() const override { return {320, 180}; }
    std::shared_ptr<GPUTexture> processedTexture() const override { return nullptr; }
    QVRect contentRectInViewPoints() const override { return {0, 0, 320, 180}; }
    QVRect bounds() const override { return {0, 0, 320, 180}; }
    bool pointerOverPicture() const override { return true; }
    void setNeedsDisplay() override { ++redraws; }
    void setHandlesNeedDisplay() override {}
    double backingScaleFactor() const override { return scale; }
    double oscSizingHeight() const override { return sizingHeight; }
    std::shared_ptr<GPUDevice> gpuDevice() const override { return device; }
    std::uint64_t currentModifierFlags() const override { return modifiers; }
    void encodeToolDotAtPoint(FxOSCPoint point, FxColor fill, double sizeScale) override {
        dots.push_back({point, fill, sizeScale});
    }
    void encodeToolRingAtPoint(FxOSCPoint, double, FxColor, FxColor, double, double) override { ++rings; }
    void encodeToolLineStripPoints(std::span<const FxOSCPoint> points, FxColor, double) override {
        // A span does not own its points, so they are copied here to stay readable after the
        // caller's storage is gone.
        lines.emplace_back(points.begin(), points.end());
    }
    void encodeToolFillTexture(const std::shared_ptr<GPUTexture>& texture) override { fills.push_back(texture); }
};

// A stroked, closed rectangle layer between two object-space corners.
inline QVBezierPath rectangleLayer(const std::string& id, float x0, float y0, float x1, float y1) {
    // Corner order matters to tests that index points: with corners (0.1, 0.2) and (0.3, 0.6),
    // point 0 is (0.1, 0.2) and point 2 is (0.3, 0.6).
    QVBezierPath layer = strokedPath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    layer.layerID = id;
    layer.name = id;
    return layer;
}

// The renderer with the plug-in's lane schema, a fresh instance UUID and a private runtime folder
// for the anchor-selection file; every callback is recorded.
class SkorraMiniViewerTest : public ::testing::Test {
protected:
    SkorraMiniViewerTest() {
        canvas.device = device;
        renderer.instanceUUID = QVMakeUUIDString();
        renderer.laneTemplates = SkorraAvailableLanes();
        renderer.setCanvas(&canvas);
        renderer.onSelectLayers = [this](const std::vector<std::string>& ids, const std::string& primary) {
            selections.push_back({ids, primary});
        };
        renderer.onPersistLayers = [this](const std::vector<QVBezierPath>& layers, const std::string& id) {
            persisted.push_back({layers, id});
        };
        renderer.onDeleteLayers = [this](const std::vector<QVBezierPath>& remaining) { deleted.push_back(remaining); };
        renderer.onPatchUIState = [this](const std::string& key, const nlohmann::json& value) {
            // The nested braces build an object with a single key, so a tool change is stored as
            // {"tool": 103} and patches compare in the order they arrived.
            patches.push_back({{key, value}});
        };
    }

    // A frame of `width` x `height` pixels, so the renderer knows its render size.
    std::vector<std::uint8_t> renderFrame(std::uint32_t width = 320, std::uint32_t height = 180,
                                          std::array<std::uint8_t, 4> sourceColour = {20, 40, 90, 255}) {
        auto source = device->makeTexture({width, height, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
        std::vector<std::uint8_t> fill(std::size_t{width} * height * 4);
        // Four bytes make one pixel, so a 320 x 180 frame has 230400 bytes and this loop writes
        // the colour 57600 times.
        for (std::size_t i = 0; i < fill.size(); i += 4)
            std::copy(sourceColour.begin(), sourceColour.end(), &fill[i]);
        source->replaceRegion({0, 0, width, height}, fill.data(), std::size_t{width} * 4);
        auto target = device->makeTexture({width, height, GPUPixelFormat::rgba8Unorm,
                                           GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        auto commands = device->makeCommandQueue()->commandBuffer();
        // An EXPECT is used because the function returns a value, and ASSERT macros only compile
        // in void functions.
        EXPECT_TRUE(renderer.encodeEffectFromSource(source, target, *commands));
        commands->commit();
        // The pixels may only be read once the commands have finished; without the wait the copy
        // could see an incomplete frame.
        commands->waitUntilCompleted();
        std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
        target->getBytes(pixels.data(), std::size_t{width} * 4, {0, 0, width, height});
        return pixels;
    }

    // View point of an object-space point (the picture fills the view).
    static FxOSCPoint at(double x, double y) { return {x * 320, (1 - y) * 180}; }
    static QVRect content() { return {0, 0, 320, 180}; }

    // What the inspector does on a selection: the primary's timeline goes to the renderer.
    void select(std::vector<std::string> ids) {
        renderer.selectedLayerIDs = ids;
        renderer.setSelectedLayerID(ids.empty() ? std::string() : ids.front());
        // Stays null for an empty selection or an ID that matches no layer, and the timeline is
        // then built from null.
        const QVBezierPath* primary = nullptr;
        for (const QVBezierPath& layer : renderer.layers) {
            if (!ids.empty() && layer.layerID == ids.front())
                primary = &layer;
        }
        renderer.setTimeline(SkorraLayerTimelineForPath(primary, renderer.laneTemplates));
    }
    void drag(FxOSCPoint from, FxOSCPoint to) {
        // A failed ASSERT leaves only this helper, so the calling test runs on with no drag made.
        // To check the state in mid-drag, call the steps one by one instead.
        ASSERT_TRUE(renderer.handleHitAtPoint(canvas, from, content()));
        ASSERT_TRUE(renderer.beginHandleDragAtPoint(canvas, from, content()));
        renderer.dragHandleToPoint(canvas, to, content(), 0);
        renderer.endHandleDrag(canvas);
    }

    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    TemporaryFolder runtimeFolder;
    // Declared after the folder whose path it needs and before the renderer, so the variable is
    // already set when the renderer is constructed.
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.path().string()};
    // Must stay above the renderer, which is given its address: members are destroyed in reverse
    // order, so the canvas outlives it.
    RecordingMiniCanvas canvas;
    SkorraMiniViewerRenderer renderer;

    struct Selection {
        std::vector<std::string> ids;
        std::string primary;
        // Lets EXPECT_EQ compare whole lists of reports; the order of the IDs counts, so {a, b}
        // differs from {b, a}.
        bool operator==(const Selection&) const = default;
    };
    std::vector<Selection> selections;
    struct Persisted {
        std::vector<QVBezierPath> layers;
        std::string selectID;
    };
    std::vector<Persisted> persisted;
    // Each entry holds the layers that are left, not those removed: deleting "a" from "a" and "b"
    // records just "b".
    std::vector<std::vector<QVBezierPath>> deleted;
    std::vector<nlohmann::json> patches;
};

}  // namespace vantrel::testing
