// Multipass shaders with feedback, rendered by the plug-in class linked in directly so that its
// stray-wait counters and log lines can be read.

#include <gtest/gtest.h>

#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

constexpr std::uint32_t kSize = 8;

// Red: the frame the buffer drew last (iFrame counts 60 a second, two per frame here), over 255.
// Green: a count of frames that reaches 1 after 32 frames and stays there, from whatever the buffer
// held before.
constexpr const char* kCounterBuffer =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "  vec4 previous = texture(iChannel0, p / iResolution.xy);\n"
    "  c = vec4(float(iFrame / 2) / 255.0, min(previous.g + 1.0 / 32.0, 1.0), 0.0, 1.0);\n"
    "}\n";
constexpr const char* kShowBufferA =
    "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }\n";

// One instance of the plug-in rendering 8 x 8 frames at 30 frames per second.
struct Instance {
    Instance() {
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(60.0);
        timing.frameDuration = FxTime{1000, 30000};
        host.setTiming(timing);
        EXPECT_TRUE(plugin.addParameters(nullptr));
        const GPUTextureDescriptor descriptor{kSize, kSize, GPUPixelFormat::rgba8Unorm,
                                              GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1};
        destination = tile(device->makeTexture(descriptor));
        sources = {tile(device->makeTexture(descriptor))};
        const std::vector<std::uint8_t> black(kSize * kSize * 4, 0);
        std::vector<std::uint8_t> opaqueBlack = black;
        for (std::size_t i = 3; i < opaqueBlack.size(); i += 4) opaqueBlack[i] = 255;
        sources[0].texture->replaceRegion({0, 0, kSize, kSize}, opaqueBlack.data(), kSize * 4);
    }

    FxImageTile tile(std::shared_ptr<GPUTexture> texture) const {
        FxImageTile out;
        out.imagePixelBounds = out.tilePixelBounds = {0, 0, kSize, kSize};
        out.surfacePixelFormat = FxSurfacePixelFormat::bgra8;
        out.deviceRegistryID = device->registryID();
        out.texture = std::move(texture);
        return out;
    }

    void setCode(const std::string& image, std::vector<QVCodeTab> tabs) {
        QVTimeline timeline;
        QVLane lane;
        lane.key = "Lumeth";
        lane.codeString = image;
        lane.codeTabs = std::move(tabs);
        timeline.lanes = {lane};
        EXPECT_TRUE(host.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    }

    // The picture of frame `frame`, top-left pixel first.
    std::vector<std::uint8_t> render(std::int64_t frame) {
        const FxTime time{frame * 1000, 30000};
        std::vector<std::uint8_t> state;
        FxError error;
        EXPECT_TRUE(plugin.pluginState(state, time, FxQuality::high, &error)) << error.description;
        EXPECT_TRUE(plugin.renderDestinationImage(destination, sources, state, time, &error)) << error.description;
        std::vector<std::uint8_t> bytes(kSize * kSize * 4);
        destination.texture->getBytes(bytes.data(), kSize * 4, {0, 0, kSize, kSize});
        return bytes;
    }

    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    FxInMemoryHost host;
    LumethPlugin plugin{host};
    FxImageTile destination;
    std::vector<FxImageTile> sources;
};

// Frame 135 of a feedback shader comes out the same whether the frames before it were asked in
// order, after a jump to 150 (which then restores the checkpoint of 120), or not at all.
TEST(LumethFeedbackOrder, FrameDoesNotDependOnTheOrderFramesWereAsked) {
    const auto frame135 = [](const std::vector<std::int64_t>& order) {
        Instance run;
        run.setCode(kShowBufferA, {{"Buffer A", kCounterBuffer}});
        std::vector<std::uint8_t> last;
        for (const auto frame : order) last = run.render(frame);
        return last;
    };
    std::vector<std::int64_t> inOrder;
    for (std::int64_t frame = 0; frame <= 135; ++frame) inOrder.push_back(frame);
    const auto alone = frame135({135});
    ASSERT_FALSE(alone.empty());
    EXPECT_NEAR(alone[0], 135, 1);  // the buffer last drew frame 135
    EXPECT_NEAR(alone[1], 255, 1);  // and had counted long enough to be full
    EXPECT_EQ(frame135({150, 135}), alone);
    EXPECT_EQ(frame135(inOrder), alone);
}

// Each checkpoint saved and each restored is a GPU wait of its own: counted, reported once with
// its counts, then counted anew; a report comes at most every two seconds.
TEST(LumethMultipass, CountsAndReportsStrayWaits) {
    Instance run;
    run.setCode(kShowBufferA, {{"Buffer A", kCounterBuffer}});
    LogCapture capture;
    run.render(150);  // warm-up over 60 ... 150, checkpoints at 60, 80, 100, 120 and 140
    run.render(135);  // restores 120
    std::vector<std::string> reports;
    for (const auto& record : capture.records()) {
        if (record.message.find("[RenderGuard]") != std::string::npos) reports.push_back(record.message);
    }
    EXPECT_EQ(reports, std::vector<std::string>{
                           "[RenderGuard] render STRAY WAITS n=5 | snapshot=5 restore=0 blurDrain=0 | mbSamples=0 "
                           "(each is a QVMotionBlur commit+wait of its own)"});
    EXPECT_EQ(run.plugin.strayWaits().snapshot.load(), 0);
    EXPECT_EQ(run.plugin.strayWaits().restore.load(), 1);  // waits for the next report
    run.render(136);                                       // one step: no wait
    EXPECT_EQ(run.plugin.strayWaits().restore.load(), 1);
}

// A buffer whose code changed starts from empty buffers, not from what the old code left.
TEST(LumethMultipass, EditedBufferStartsAfresh) {
    Instance run;
    const std::string full = "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const std::string copyGreen =
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(texture(iChannel0, p / iResolution.xy).g, 0.0, 0.0, 1.0); }\n";
    run.setCode(kShowBufferA, {{"Buffer A", full}});
    for (std::int64_t frame = 0; frame <= 40; ++frame) run.render(frame);
    run.setCode(kShowBufferA, {{"Buffer A", copyGreen}});
    // Frame 41 is one step after 40, but the new code replays from empty buffers: its previous
    // frame is its own (green 0), never the old code's green 1.
    EXPECT_NEAR(run.render(41)[0], 0, 1);
}

// A rack of three: "a" draws red 0.5, "b" adds green 0.25 to its input, "c" adds blue 0.125; the
// clip is opaque black. Which entries ran shows in the colour of the result.
TEST(LumethRackChain, EntriesSwitchesPreviewModesAndCompareSelection) {
    Instance run;
    const auto setRack = [&](bool bEnabled, bool allOff) {
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"a", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5, 0.0, 0.0, 1.0); }"},
            {"b", "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy) + vec4(0.0, 0.25, 0.0, 0.0); }"},
            {"c", "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy) + vec4(0.0, 0.0, 0.125, 0.0); }"},
        };
        QVTimeline timeline;
        for (const auto& [id, code] : entries) {
            timeline.slotGroups["~Rack"].push_back(id);
            QVLane lane;
            lane.key = QVSlotLaneKey("~Rack", id, "Lumeth");
            lane.codeString = code;
            timeline.lanes.push_back(lane);
            if ((id == "b" && !bEnabled) || allOff) {
                QVLane off;
                off.key = QVSlotLaneKey("~Rack", id, "Enabled");
                off.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, {0.0}));
                timeline.lanes.push_back(off);
            }
        }
        EXPECT_TRUE(run.host.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    };
    const auto state = QVInstanceStateEnsureForAPI(&run.host);
    struct Case {
        const char* name;
        bool bEnabled, allOff;
        int mode;
        const char* previewEntry;
        const char* compareSelected;  // null: compare selection off
        int r, g, b;
    };
    const Case cases[] = {
        {"whole chain", true, false, 0, "", nullptr, 128, 64, 32},
        {"b switched off", false, false, 0, "", nullptr, 128, 0, 32},
        {"up to b", true, false, 1, "b", nullptr, 128, 64, 0},
        {"b alone, switched off", false, false, 2, "b", nullptr, 0, 64, 0},
        {"c alone", true, false, 2, "c", nullptr, 0, 0, 32},
        {"every entry off: the clip", true, true, 0, "", nullptr, 0, 0, 0},
        {"compare selection of b", true, false, 2, "c", "b", 128, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRack(c.bEnabled, c.allOff);
        state->setValue("lumethRackPreviewMode", c.mode);
        state->setValue("lumethRackPreviewEntryID", c.previewEntry);
        state->setValue("lumethCompareSelectionEnabled", c.compareSelected != nullptr);
        state->setSelectedRackEntryID(c.compareSelected ? c.compareSelected : "");
        const auto picture = run.render(3);
        ASSERT_EQ(picture.size(), kSize * kSize * 4);
        EXPECT_NEAR(picture[0], c.r, 2);
        EXPECT_NEAR(picture[1], c.g, 2);
        EXPECT_NEAR(picture[2], c.b, 2);
        EXPECT_EQ(picture[3], 255);
    }
}

// Bypass paints the unprocessed clip (opaque black) over the effect (white) everywhere; split
// paints it right of the split line, at a fraction of the image width clamped to 0 .. 1.
TEST(LumethViewerCompare, BypassAndSplitShowTheClip) {
    Instance run;
    run.setCode("void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }", {});
    const auto state = QVInstanceStateEnsureForAPI(&run.host);
    struct Case {
        const char* name;
        bool bypass, split;
        double fraction;
        std::uint32_t firstClipColumn;  // kSize: the effect everywhere
    };
    const Case cases[] = {
        {"neither", false, false, 0.5, kSize},  {"bypass", true, false, 0.5, 0},
        {"bypass wins", true, true, 0.5, 0},    {"split at a quarter", false, true, 0.25, 2},
        {"split at 1", false, true, 1.0, kSize}, {"split past 1", false, true, 1.5, kSize},
        {"split below 0", false, true, -0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setValue("lumethCompareBypassing", c.bypass);
        state->setValue("lumethCompareSplitEnabled", c.split);
        state->setValue("lumethCompareSplitFraction", c.fraction);
        const auto picture = run.render(0);
        ASSERT_EQ(picture.size(), kSize * kSize * 4);
        for (std::uint32_t column = 0; column < kSize; ++column) {
            const int expected = column >= c.firstClipColumn ? 0 : 255;
            EXPECT_EQ(picture[(kSize * 3 + column) * 4], expected) << "column " << column;
        }
    }
}

}  // namespace
}  // namespace vantrel
