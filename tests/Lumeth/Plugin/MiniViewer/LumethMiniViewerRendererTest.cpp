// The shader mini viewer's preview: its uniform block, which rack entries it shows, what each entry
// draws (run on the machine's Vulkan device) and the defaults it answers for the kit.

#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

// A view without a display: a picture of `media` size rendered at `render` size.
class PreviewCanvas : public QVMiniViewerCanvas {
public:
    QVSize media{320, 180};
    QVSize render{0, 0};
    bool live = false;
    bool livePlaybackActive() const override { return live; }
    QVSize sourceMediaSize() const override { return media; }
    QVSize sourceRenderPixelSize() const override { return render; }
    std::shared_ptr<GPUTexture> processedTexture() const override { return nullptr; }
    QVRect contentRectInViewPoints() const override { return {0, 0, 320, 180}; }
    QVRect bounds() const override { return {0, 0, 320, 180}; }
    bool pointerOverPicture() const override { return false; }
    void setNeedsDisplay() override {}
    void setHandlesNeedDisplay() override {}
};

QVLane lane(const std::string& key, std::vector<QVKeyPose> keyposes) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = std::move(keyposes);
    return lane;
}

QVLane held(const std::string& key, std::vector<double> values) { return lane(key, {QVKeyPose::keyposeAtTime(0, values)}); }

QVLane codeLane(const std::string& entryID, const std::string& code, std::vector<QVCodeTab> tabs = {}) {
    QVLane lane = QVLane::laneWithKey(LumethRackLaneKey(entryID, "Lumeth"), "Lumeth");
    lane.codeString = code;
    if (!tabs.empty()) lane.codeTabs = std::move(tabs);
    return lane;
}

std::string enabledKey(const std::string& id) { return QVSlotLaneKey("~Rack", id, "Enabled"); }

TEST(LumethMiniViewerUniforms, BlockIsLaidOutByteForByte) {
    LumethMiniFrameValues values;
    values.time = 2.5f;
    values.speed = 2.0f;
    values.grain = 0.25f;
    values.grainSize = 3.0f;
    values.progress = 0.75f;
    values.shutter = 0.5f;
    values.samples = 8.0f;
    values.transitionMode = 2;
    const float step = 1.0f / 60.0f;
    const auto bytesOf = [](const float (&expected)[40]) {
        std::vector<std::uint8_t> bytes(160);
        std::memcpy(bytes.data(), expected, 160);
        return bytes;
    };
    const auto blockBytes = [](const QVGLSLUniforms& block) {
        std::vector<std::uint8_t> bytes(160);
        std::memcpy(bytes.data(), &block, 160);
        return bytes;
    };
    // The Image pass at 64 x 32 for a display-encoded destination.
    const float image[40] = {64, 32, 1, 2.5f,  0, 0, 0, 0,  0, 0, 0, 0,  step, 150, 0, 1,  0.25f, 3, 0, 0,
                             64, 32, 1, 0,  256, 256, 1, 0,  256, 256, 1, 0,  256, 256, 1, 0,  0.75f, 0.5f, 8, 2};
    EXPECT_EQ(blockBytes(LumethMiniViewerUniforms(values, 64, 32, true)), bytesOf(image));
    // A linear destination clears the sRGB flag.
    EXPECT_EQ(LumethMiniViewerUniforms(values, 64, 32, false).qvExtra[3], 0.0f);
    // Buffer iteration 45 of 48 at 36 x 18: two frames still to come, each a 60th of a second at
    // twice the speed; iFrame is that time at 60 frames a second and the sRGB flag is always set.
    const float bufferTime = 2.5f - 2 * 2.0f * step;
    const float buffer[40] = {36, 18, 1, bufferTime,  0, 0, 0, 0,  0, 0, 0, 0,  step, bufferTime * 60.0f, 0, 1,
                              0.25f, 3, 0, 0,  36, 18, 1, 0,  256, 256, 1, 0,  256, 256, 1, 0,  256, 256, 1, 0,
                              0.75f, 0.5f, 8, 2};
    EXPECT_EQ(blockBytes(LumethMiniViewerUniforms(values, 36, 18, false, 45, 48)), bytesOf(buffer));
}

TEST(LumethMiniViewerRenderer, PreviewChainFollowsModeEnabledLanesAndSelection) {
    LumethMiniViewerRenderer renderer;
    EXPECT_EQ(renderer.previewChainEntryIDs(), std::vector<std::string>{"0"});  // no rack

    // Entries 1, 2, 3: 2 switched off; 3 off from 0.6 on (its first keypose decides before 0.2).
    QVTimeline timeline;
    timeline.lanes = {codeLane("1", "a"), codeLane("2", "b"), codeLane("3", "c"),
                      held(enabledKey("2"), {0}),
                      lane(enabledKey("3"), {QVKeyPose::keyposeAtTime(0.2, {1}), QVKeyPose::keyposeAtTime(0.6, {0})})};
    timeline.slotGroups["~Rack"] = {"1", "2", "3"};
    renderer.setTimeline(timeline);
    struct Case {
        double fraction;
        std::int64_t mode;
        std::string chosen;
        bool matte;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0.1, 0, "", false, {"1", "3"}},     // before 3's first keypose: that keypose says on
        {0.7, 0, "", false, {"1"}},          // 3 switched off by then
        {0.1, 1, "2", false, {"1"}},         // up to a switched-off entry: the enabled ones before it
        {0.1, 2, "2", false, {"2"}},         // alone, even switched off
        {0.1, 2, "9", false, {"1", "3"}},    // an entry not in the rack: the whole chain
        {0.1, 1, "9", false, {"1", "3"}},
        {0.1, 0, "", true, {"1"}},           // the matte shows the chain up to the inspected entry ("1")
        {0.1, 2, "3", true, {"1"}},
    };
    renderer.rackEntryID = "1";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << " mode " << c.mode << " " << c.chosen << " matte " << c.matte);
        renderer.setPlayheadFraction(c.fraction);
        renderer.rackPreviewMode = c.mode;
        renderer.rackPreviewEntryID = c.chosen;
        renderer.selectionMatteActive = c.matte;
        EXPECT_EQ(renderer.previewChainEntryIDs(), c.expected);
    }
    // During live playback the edit fraction decides instead of the playhead.
    PreviewCanvas canvas;
    canvas.live = true;
    renderer.setCanvas(&canvas);
    renderer.selectionMatteActive = false;
    renderer.rackPreviewMode = 0;
    renderer.setPlayheadFraction(0.1);
    renderer.setEditFraction(0.7);
    EXPECT_EQ(renderer.previewChainEntryIDs(), std::vector<std::string>{"1"});
}

TEST(LumethMiniViewerRenderer, EntrySourcesAndSections) {
    LumethMiniViewerRenderer renderer;
    // Without a code lane: the default shader for the unscoped entry, the passthrough elsewhere.
    EXPECT_EQ(renderer.customShaderSourceForEntry("0"), LumethCustomDefaultShaderSource());
    EXPECT_EQ(renderer.customShaderSourceForEntry("7"), kLumethPassthroughSource);
    EXPECT_TRUE(renderer.customSectionsForEntry("7").empty());
    QVTimeline timeline;
    timeline.lanes = {codeLane("4", "", {{"Buffer A", "buf"}, {"Common", ""}, {"Buffer A", "later"}}),
                      codeLane("5", "img", {{"Common", "common"}})};
    renderer.setTimeline(timeline);
    EXPECT_EQ(renderer.customShaderSourceForEntry("4"), kLumethPassthroughSource);  // empty code
    EXPECT_EQ(renderer.customSectionsForEntry("4"), (std::map<std::string, std::string>{{"Buffer A", "later"}}));
    EXPECT_EQ(renderer.customSectionsForEntry("5"),
              (std::map<std::string, std::string>{{"Image", "img"}, {"Common", "common"}}));
    renderer.rackEntryID = "5";
    EXPECT_EQ(renderer.customShaderSource(), "img");
}

TEST(LumethMiniViewerRenderer, DefaultsForTheKit) {
    LumethMiniViewerRenderer renderer;
    QVTimeline timeline;
    timeline.lanes = {codeLane("0", "// #point default=\"0.2,0.3\"\nuniform vec2 uPt;\n"
                                    "// #color default=\"#f00,#0f0\"\nuniform vec4 uCols[3];\n"
                                    "// #multi fields={A,B,C} default=\"1,2,3\"\nuniform vec3 uV;\n"),
                      codeLane("2", "// #float default=7\nuniform float uPt;\n")};
    renderer.setTimeline(timeline);
    renderer.rackEntryID = "2";
    EXPECT_EQ(renderer.defaultValuesForLabel("Speed"), std::vector<double>{1.0});
    EXPECT_EQ(renderer.defaultValuesForLabel("Seed"), std::vector<double>{0.0});
    EXPECT_EQ(renderer.defaultValuesForLabel("Grain Size"), std::vector<double>{2.0});
    // An unscoped label reads entry "0" whatever the inspected entry; a scoped one its own entry.
    EXPECT_EQ(renderer.defaultValuesForLabel("uPt"), (std::vector<double>{0.2, 0.3}));
    EXPECT_EQ(renderer.defaultValuesForLabel(LumethRackLaneKey("2", "uPt")), std::vector<double>{7});
    EXPECT_EQ(renderer.defaultValuesForLabel("uV"), (std::vector<double>{1, 2, 3}));
    // The third colour of a pool with two declared defaults takes palette entry 2.
    const auto third = renderer.defaultValuesForLabel("uCols 3");
    ASSERT_EQ(third.size(), 4u);
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(static_cast<float>(third[c]), kLumethDefaultPalette[2][c]);
}

// Renders on the GPU into an 8-bit destination and reads it back, top row first.
class LumethMiniViewerRender : public testing::Test {
protected:
    static constexpr std::uint32_t kWidth = 32, kHeight = 18;

    void SetUp() override {
        device_ = GPUDevice::systemDefault();
        renderer_.setCanvas(&canvas_);
        renderer_.setClipDurationSeconds(4);
    }

    std::shared_ptr<GPUTexture> texture() {
        return device_->makeTexture({kWidth, kHeight, GPUPixelFormat::rgba8Unorm,
                                     GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    }

    // A source whose top half is white and bottom half black.
    std::shared_ptr<GPUTexture> topWhiteSource() {
        std::vector<std::uint8_t> pixels(kWidth * kHeight * 4, 0);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                std::uint8_t* p = &pixels[(y * kWidth + x) * 4];
                const std::uint8_t v = y < kHeight / 2 ? 255 : 0;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        }
        auto source = texture();
        source->replaceRegion({0, 0, kWidth, kHeight}, pixels.data(), kWidth * 4);
        return source;
    }

    std::vector<std::uint8_t> render(const std::vector<QVLane>& lanes, std::shared_ptr<GPUTexture> source = nullptr,
                                     std::vector<std::string> rack = {}) {
        QVTimeline timeline;
        timeline.lanes = lanes;
        if (!rack.empty()) timeline.slotGroups["~Rack"] = std::move(rack);
        renderer_.setTimeline(timeline);
        return draw(renderer_, std::move(source));
    }

    // One frame of the renderer as it stands, on the test's canvas.
    std::vector<std::uint8_t> draw(QVMiniViewerRenderer& renderer, std::shared_ptr<GPUTexture> source = nullptr) {
        renderer.setCanvas(&canvas_);
        auto destination = texture();
        GPUCommandQueue queue(device_);
        auto commandBuffer = queue.commandBuffer();
        EXPECT_TRUE(renderer.encodeEffectFromSource(source, destination, *commandBuffer));
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        std::vector<std::uint8_t> bytes(kWidth * kHeight * 4);
        destination->getBytes(bytes.data(), kWidth * 4, {0, 0, kWidth, kHeight});
        return bytes;
    }

    static int red(const std::vector<std::uint8_t>& bytes, std::uint32_t x, std::uint32_t row) {
        return bytes[(row * kWidth + x) * 4];
    }

    std::shared_ptr<GPUDevice> device_;
    PreviewCanvas canvas_;
    LumethMiniViewerRenderer renderer_;
};

TEST_F(LumethMiniViewerRender, PointsAndFiltersKeepTheBottomLeftOrigin) {
    // A point lane drawn by a generator shows where its handle is: 0.8 of the height is near the top.
    const auto point = render({codeLane("0", "// #template generator\n// #point\nuniform vec2 uAt;\n"
                                             "void mainImage(out vec4 c, in vec2 f) {\n"
                                             "  c = vec4(vec3(step(distance(f, uAt), 3.0)), 1.0);\n}\n"),
                               held("uAt", {0.5, 0.8})});
    EXPECT_GE(red(point, 16, kHeight - 1 - 14), 250);  // row 3 from the top
    EXPECT_LE(red(point, 16, 14), 5);
    // A filter shows the clip the right way up.
    const auto filtered = render({codeLane("0", kLumethPassthroughSource)}, topWhiteSource());
    EXPECT_GE(red(filtered, 5, 1), 250);
    EXPECT_LE(red(filtered, 5, kHeight - 2), 5);
}

TEST_F(LumethMiniViewerRender, ChainRunsEnabledEntriesInOrder) {
    // Entry 1 paints red 0.8; entry 2 halves its input; entry 3 (switched off) would paint it black.
    const std::vector<QVLane> lanes = {
        codeLane("1", "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.8, 0.0, 0.0, 1.0); }"),
        codeLane("2", "void mainImage(out vec4 c, in vec2 f) { c = texture(iChannel0, f / iResolution.xy) * "
                      "vec4(0.5, 1.0, 1.0, 1.0); }"),
        codeLane("3", "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.0, 0.0, 0.0, 1.0); }"),
        held(enabledKey("3"), {0})};
    const std::vector<std::string> rack = {"1", "2", "3"};
    EXPECT_NEAR(red(render(lanes, nullptr, rack), 4, 4), 102, 3);  // 0.4, display-encoded in the intermediate
    renderer_.rackPreviewMode = 2;
    renderer_.rackPreviewEntryID = "1";
    EXPECT_NEAR(red(render(lanes, nullptr, rack), 4, 4), 204, 2);
}

// A buffer that reads no previous frame runs once, as the frame itself: it shows what the same code
// shows in the Image pass, at any point of the clip.
TEST_F(LumethMiniViewerRender, BuffersWithoutFeedbackSeeTheFramesOwnTime) {
    const std::string code =
        "void mainImage(out vec4 c, in vec2 f) { c = vec4(fract(iTime), float(iFrame % 256) / 255.0, 0.0, 1.0); }";
    const std::string show = "void mainImage(out vec4 c, in vec2 f) { c = texture(iChannel0, f / iResolution.xy); }";
    for (const double fraction : {0.125, 0.3}) {  // 0.5 s and 1.2 s of the 4 s clip
        SCOPED_TRACE(fraction);
        renderer_.setEditFraction(fraction);
        const auto inImage = render({codeLane("0", code)});
        const auto inBuffer = render({codeLane("0", show, {{"Buffer A", code}})});
        EXPECT_NEAR(red(inBuffer, 4, 4), red(inImage, 4, 4), 1);
        EXPECT_NEAR(inBuffer[(4 * kWidth + 4) * 4 + 1], inImage[(4 * kWidth + 4) * 4 + 1], 1);
        EXPECT_GT(red(inImage, 4, 4), 40);  // fract(iTime) is 0.5 or 0.2, not frozen at 0
    }
}

// The view's render thread draws with a copy of the renderer: the copy draws what the renderer
// draws, whatever the inspector set, and keeps what it was made with when the renderer changes.
TEST_F(LumethMiniViewerRender, ARenderCopyDrawsWhatTheRendererDraws) {
    const std::string level = "// #template generator\n// #float label=\"Level\" default=0.1\nuniform float uLevel;\n"
                              "void mainImage(out vec4 c, in vec2 f) { c = vec4(uLevel, fract(iTime * 0.3), 0.0, 1.0); }";
    const std::string red = "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.9, 0.0, 0.0, 1.0); }";
    QVTimeline timeline;
    timeline.lanes = {codeLane("1", level), codeLane("2", red), held(LumethRackLaneKey("1", "uLevel"), {0.3})};
    timeline.slotGroups["~Rack"] = {"1", "2"};
    renderer_.setTimeline(timeline);
    const std::function<void()> settings[] = {
        [&] {},  // the whole chain: entry 2 paints over entry 1
        [&] {
            renderer_.rackPreviewMode = 2;
            renderer_.rackPreviewEntryID = "1";
        },
        [&] { renderer_.setEditFraction(0.6); },
        [&] { renderer_.setLiveValues({0.8}, LumethRackLaneKey("1", "uLevel"), 0.6); },
        [&] { renderer_.setPlayheadFraction(0.9); },
    };
    std::set<std::vector<std::uint8_t>> seen;
    for (std::size_t i = 0; i < std::size(settings); ++i) {
        SCOPED_TRACE(i);
        settings[i]();
        const auto copy = renderer_.makeRenderCopy();
        ASSERT_NE(copy, nullptr);
        const auto expected = draw(renderer_);
        EXPECT_EQ(draw(*copy), expected);
        seen.insert(expected);
        // The renderer goes on; the copy keeps its frame.
        renderer_.setEditFraction(renderer_.editFraction() + 0.1);
        EXPECT_EQ(draw(*copy), expected);
        renderer_.setEditFraction(renderer_.editFraction() - 0.1);
    }
    EXPECT_GE(seen.size(), 4u) << "the settings should change the picture";
}

TEST_F(LumethMiniViewerRender, FeedbackReplaysRecentFramesWithinItsTimeBudget) {
    // Buffer A counts the frames it was run, from what it held the frame before.
    const std::string counter = "void mainImage(out vec4 c, in vec2 f) {\n"
                                "  c = vec4(texture(iChannel0, f / iResolution.xy).r + 1.0 / 64.0, 0.0, 0.0, 1.0);\n}\n";
    const std::string show = "void mainImage(out vec4 c, in vec2 f) { c = texture(iChannel0, f / iResolution.xy); }";
    renderer_.feedbackBudget = std::chrono::minutes(1);
    const auto counted = render({codeLane("0", show, {{"Buffer A", counter}})});
    EXPECT_EQ(renderer_.lastFeedbackIterations(), LumethMiniViewerRenderer::kFeedbackIterations);
    // The first frame reads the noise texture, so the count is 47 steps over whatever noise held.
    EXPECT_GE(red(counted, 4, 4), 47 * 255 / 64 - 2);

    // A buffer that runs for a long time per frame stops replaying once its time is up.
    const std::string slow = "void mainImage(out vec4 c, in vec2 f) {\n"
                             "  float v = texture(iChannel0, f / iResolution.xy).r;\n"
                             "  for (int i = 0; i < 200000 + int(iTime); ++i) v = fract(v * 1.0001 + 0.37);\n"
                             "  c = vec4(v, 0.0, 0.0, 1.0);\n}\n";
    renderer_.feedbackBudget = std::chrono::milliseconds(20);
    render({codeLane("0", show, {{"Buffer A", slow}})});
    EXPECT_LT(renderer_.lastFeedbackIterations(), LumethMiniViewerRenderer::kFeedbackIterations);
    EXPECT_GE(renderer_.lastFeedbackIterations(), 1);
}

}  // namespace
}  // namespace vantrel
