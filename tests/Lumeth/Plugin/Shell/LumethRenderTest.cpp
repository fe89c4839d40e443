// Frames rendered by the shader plug-in module as a host loads it, on the machine's Vulkan device
// (lavapipe here), read back and compared with values worked out on the CPU.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Hosts/FxHost/FxHostError.hpp"
#include "Hosts/FxHost/FxLumethBuiltins.hpp"
#include "Hosts/FxHost/FxRenderJob.hpp"
#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Shell/LumethSinglePassDraw.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVPallix.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

constexpr std::uint32_t kWidth = 32;
constexpr std::uint32_t kHeight = 16;

struct Pixel {
    int r, g, b, a;
};

// A picture whose every pixel differs, so a flipped or shifted sample shows.
FxHostImage gradientImage(std::uint32_t width, std::uint32_t height) {
    FxHostImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgba[(std::size_t(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(20 + x * 7);
            p[1] = static_cast<std::uint8_t>(30 + y * 13);
            p[2] = static_cast<std::uint8_t>((x * 5 + y * 9) % 200 + 40);
            p[3] = 255;
        }
    }
    return image;
}

FxHostImage solidImage(std::uint32_t width, std::uint32_t height, Pixel colour) {
    FxHostImage image{width, height, {}};
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
        image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                                             static_cast<std::uint8_t>(colour.b), static_cast<std::uint8_t>(colour.a)});
    }
    return image;
}

Pixel pixelAt(const FxHostImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The 8-bit value of a shader output in 0..1, as the destination stores it.
int byteOf(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

// Every pixel within `tolerance` of `expected` (per channel; the output carries a dither of one step).
::testing::AssertionResult allPixelsNear(const FxHostImage& image, Pixel expected, int tolerance = 2) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const Pixel p = pixelAt(image, x, y);
            if (std::abs(p.r - expected.r) > tolerance || std::abs(p.g - expected.g) > tolerance ||
                std::abs(p.b - expected.b) > tolerance || std::abs(p.a - expected.a) > tolerance) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << p.r << "," << p.g
                                                     << "," << p.b << "," << p.a << ", expected " << expected.r << ","
                                                     << expected.g << "," << expected.b << "," << expected.a;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

QVLane valueLane(const std::string& key, double value) {
    QVLane lane;
    lane.key = key;
    lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, {value}));
    return lane;
}

QVLane codeLane(const std::string& code, std::vector<QVCodeTab> tabs = {}) {
    QVLane lane;
    lane.key = "Lumeth";
    lane.codeString = code;
    if (!tabs.empty()) lane.codeTabs = std::move(tabs);
    return lane;
}

class LumethRender : public ::testing::Test {
protected:
    // The module stays loaded until the process ends, as in a host: its process-wide caches
    // (pipelines, transpiled sections) hold GPU objects that unloading would strand. The holder is
    // never destroyed, so no exit-time unload strands them either.
    static void SetUpTestSuite() {
        static auto* const loaded = new std::shared_ptr<FxPlugInLibrary>(FxPlugInLibrary::load(LUMETH_PLUGIN_MODULE));
        library_ = *loaded;
    }
    static void TearDownTestSuite() { library_.reset(); }

    std::unique_ptr<FxEffectHost> makeHost(FxSurfacePixelFormat surface = FxSurfacePixelFormat::bgra8,
                                           double frameRate = 30) {
        FxEffectHost::Settings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.surface = surface;
        settings.frameRate = frameRate;
        return std::make_unique<FxEffectHost>(library_, "LumethPlugin", settings);
    }

    static void setLanes(FxEffectHost& host, std::vector<QVLane> lanes) {
        QVTimeline timeline;
        timeline.lanes = std::move(lanes);
        ASSERT_TRUE(host.parameters().hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    }

    static void setMotionBlur(FxEffectHost& host, int samples, double shutterAngle) {
        const nlohmann::json settings = {
            {"enabled", true}, {"shutterAngle", shutterAngle}, {"samples", samples}, {"technique", 1}};
        ASSERT_TRUE(host.parameters().hostSetValue(kQVMotionBlurParameterID, settings.dump()));
    }

    FxHostImage render(FxEffectHost& host, double seconds) { return host.renderFrame(FxTime::fromSeconds(seconds), clip_); }

    static inline std::shared_ptr<FxPlugInLibrary> library_;
    FxStillFrameSource clip_{gradientImage(kWidth, kHeight)};
};

TEST_F(LumethRender, TimeFrameSpeedAndSeedReachTheShader) {
    // iTime = time x speed + seed mod 10000; iFrame = iTime x 60, whatever the frame rate.
    const std::string shader =
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  c = vec4(fract(iTime), float(iFrame % 256) / 255.0, iTimeDelta * 30.0, 1.0);\n"
        "}\n";
    struct Case {
        double seconds, speed, seed;
    };
    for (const Case& c : {Case{1.0, 1.0, 0.0}, Case{1.0, 1.5, 0.25}, Case{2.5, 0.5, 10000.4}}) {
        auto host = makeHost();
        setLanes(*host, {codeLane(shader), valueLane("Speed", c.speed), valueLane("Seed", c.seed)});
        const float iTime = std::fma(static_cast<float>(c.seconds), static_cast<float>(c.speed),
                                     std::fmod(static_cast<float>(c.seed), 10000.0f));
        const int iFrame = static_cast<int>(iTime * 60.0f);
        const auto image = render(*host, c.seconds);
        EXPECT_TRUE(allPixelsNear(image, {byteOf(iTime - std::floor(iTime)), byteOf((iFrame % 256) / 255.0),
                                          byteOf(30.0 / 60.0), 255}))
            << "speed " << c.speed << " seed " << c.seed;
    }
}

TEST_F(LumethRender, ChannelZeroIsTheClipOnEightBitAndFloatDestinations) {
    // Ordinary shaders read display-encoded inputs and colour transforms linear ones: on each
    // destination the render converts what does not match, so both give the clip back unchanged.
    const std::string sampler = "c = texture(iChannel0, p / iResolution.xy);";
    const std::string ordinary = "void mainImage(out vec4 c, in vec2 p) { " + sampler + " }";
    const std::string transform = "// #template color-transform\nvoid mainImage(out vec4 c, in vec2 p) { " + sampler + " }";
    const auto expected = gradientImage(kWidth, kHeight);
    for (const auto surface : {FxSurfacePixelFormat::bgra8, FxSurfacePixelFormat::rgbaHalf}) {
        for (const std::string& shader : {ordinary, transform, std::string()}) {  // empty: the pass-through
            auto host = makeHost(surface);
            setLanes(*host, {codeLane(shader)});
            const auto image = render(*host, 0.5);
            ASSERT_EQ(image.rgba.size(), expected.rgba.size());
            int worst = 0;
            for (std::size_t i = 0; i < image.rgba.size(); ++i) {
                worst = std::max(worst, std::abs(int(image.rgba[i]) - int(expected.rgba[i])));
            }
            EXPECT_LE(worst, 2) << "surface " << static_cast<std::uint32_t>(surface) << " shader [" << shader << "]";
        }
    }
}

TEST_F(LumethRender, PixelsCountFromTheBottomLeftAndTheClipStaysUpright) {
    // A generator sees y grow upwards: its ramp is dark at the bottom row and bright at the top.
    auto host = makeHost();
    setLanes(*host, {codeLane("void mainImage(out vec4 c, in vec2 f) { c = vec4(vec3(f.y / iResolution.y), 1.0); }")});
    auto image = render(*host, 0.0);
    EXPECT_NEAR(pixelAt(image, 5, 0).r, byteOf((kHeight - 0.5) / kHeight), 2);
    EXPECT_NEAR(pixelAt(image, 5, kHeight - 1).r, byteOf(0.5 / kHeight), 2);

    // A point's fractions count from the bottom-left too: 0.75 of the height is near the top.
    host = makeHost();
    setLanes(*host, {codeLane("// #point default=\"0.25,0.75\"\nuniform vec2 uAt;\n"
                              "void mainImage(out vec4 c, in vec2 f) { c = vec4(vec3(step(distance(f, uAt), 2.0)), 1.0); }")});
    image = render(*host, 0.0);
    EXPECT_GE(pixelAt(image, 8, kHeight / 4).r, 250);
    EXPECT_LE(pixelAt(image, 8, kHeight * 3 / 4).r, 5);

    // Filters read the clip the same way up, whether they sample, fetch texels or read neighbours.
    const auto clip = gradientImage(kWidth, kHeight);
    for (const char* body : {"c = texture(iChannel0, f / iResolution.xy);", "c = texelFetch(iChannel0, ivec2(f), 0);",
                             "c = iNeighborAt(0, f / iResolution.xy);"}) {
        SCOPED_TRACE(body);
        host = makeHost();
        setLanes(*host, {codeLane(std::string("// #frames offsets=\"1\"\nvoid mainImage(out vec4 c, in vec2 f) { ") +
                                  body + " }")});
        image = render(*host, 0.0);
        for (const auto& [x, y] : {std::pair{0u, 0u}, {kWidth - 1, 0u}, {3u, kHeight - 1}, {17u, 5u}}) {
            const Pixel got = pixelAt(image, x, y), want = pixelAt(clip, x, y);
            EXPECT_NEAR(got.g, want.g, 2) << "at " << x << ", " << y;
            EXPECT_NEAR(got.r, want.r, 2) << "at " << x << ", " << y;
        }
    }
}

TEST_F(LumethRender, ControlLanesReachTheShaderAndPointsArriveInPixels) {
    // A point's lane holds fractions of the frame; the shader sees it in pixels.
    auto host = makeHost();
    QVLane at = valueLane("uAt", 0.35);
    at.keyposes.front().values = {0.35, 0.55};
    setLanes(*host, {codeLane("// #float\nuniform float uAmount;\n// #point\nuniform vec2 uAt;\n"
                              "void mainImage(out vec4 c, in vec2 f) {\n"
                              "  c = vec4(uAmount, uAt.x / iResolution.x, uAt.y / iResolution.y, 1.0);\n}\n"),
                     valueLane("uAmount", 0.3), at});
    EXPECT_TRUE(allPixelsNear(render(*host, 0.0), {byteOf(0.3), byteOf(0.35), byteOf(0.55), 255}));
}

TEST_F(LumethRender, DestinationEncodingFlagFollowsTheSurface) {
    const std::string shader = "void mainImage(out vec4 c, in vec2 p) { c = vec4(vec3(qvExtra.w), 1.0); }";
    for (const auto& [surface, value] :
         std::vector<std::pair<FxSurfacePixelFormat, int>>{{FxSurfacePixelFormat::bgra8, 255},
                                                           {FxSurfacePixelFormat::rgbaHalf, 0}}) {
        auto host = makeHost(surface);
        setLanes(*host, {codeLane(shader)});
        EXPECT_TRUE(allPixelsNear(render(*host, 0.0), {value, value, value, 255}));
    }
}

TEST_F(LumethRender, ResolutionIsTheMediaSizeAndChannelOneReportsTheWell) {
    const std::string shader =
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  c = vec4(iResolution.x / 64.0, iChannelResolution[1].x / 512.0, iChannelResolution[2].y / 512.0, 1.0);\n"
        "}\n";
    auto host = makeHost();
    setLanes(*host, {codeLane(shader)});
    EXPECT_TRUE(allPixelsNear(render(*host, 0.0), {byteOf(32 / 64.0), byteOf(256 / 512.0), byteOf(256 / 512.0), 255}));
    host->setImageWell(204, std::make_shared<FxStillFrameSource>(solidImage(64, 8, {0, 0, 255, 255})));
    EXPECT_TRUE(allPixelsNear(render(*host, 0.0), {byteOf(32 / 64.0), byteOf(64 / 512.0), byteOf(256 / 512.0), 255}));
}

TEST_F(LumethRender, TransitionModesSwapInTheTransparentPicture) {
    // Red from the "From" channel, blue from the "To" channel; the clip's red is 20 at the left.
    const std::string shader =
        "// #template transition\n"
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  vec2 uv = p / iResolution.xy;\n"
        "  c = vec4(texture(iChannel0, uv).r, 0.0, texture(iChannel1, uv).b, 1.0);\n"
        "}\n";
    struct Case {
        int mode;
        bool fromWell;
        Pixel expected;  // at pixel (0, 0)
    };
    for (const Case& c : {Case{0, true, {255, 0, 255, 255}}, Case{0, false, {20, 0, 255, 255}},
                          Case{1, true, {0, 0, 255, 255}}, Case{2, true, {255, 0, 0, 255}}}) {
        auto host = makeHost();
        setLanes(*host, {codeLane(shader), valueLane("Transition Mode", c.mode)});
        if (c.fromWell) host->setImageWell(205, std::make_shared<FxStillFrameSource>(solidImage(8, 8, {255, 0, 0, 255})));
        host->setImageWell(204, std::make_shared<FxStillFrameSource>(solidImage(8, 8, {0, 0, 255, 255})));
        const Pixel p = pixelAt(render(*host, 0.0), 0, 0);
        EXPECT_NEAR(p.r, c.expected.r, 2) << "mode " << c.mode << " from " << c.fromWell;
        EXPECT_NEAR(p.b, c.expected.b, 2) << "mode " << c.mode << " from " << c.fromWell;
    }
}

TEST_F(LumethRender, AnAudioControlFollowsItsPublishedSource) {
    // Two analyses published by the extension: one loud in every band, one silent.
    testing::TemporaryFolder container;
    testing::ScopedEnvironment shared("VANTREL_GROUP_CONTAINER", container.path().string());
    const auto folder = container / "Pallix" / "Sources";
    std::filesystem::create_directories(folder);
    nlohmann::json manifest = nlohmann::json::array();
    std::map<std::string, double> keys;
    for (const auto& [id, level] : {std::pair{"show_loud", 1.0f}, std::pair{"show_silent", 0.0f}}) {
        const std::vector<float> bands(600 * 16, level);
        ASSERT_TRUE(QVSpectrogramWriteWithWaveform(folder / (std::string(id) + ".qvsg"), bands, 600, 16, {}, 0,
                                                   1.0 / 60, 0, -85, -15, 12000, nullptr));
        manifest.push_back({{"id", id}, {"name", id}, {"identityVersion", 2}});
        keys[id] = QVPallixSourceKeyForSource(manifest.back());
    }
    std::ofstream(folder / "manifest.json") << manifest.dump();

    const std::string shader =
        "// #audio smooth=0\n"
        "uniform vec4 uLevel[1];\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(uLevel[0].x, uLevel[0].x, uLevel[0].x, 1.0); }\n";
    std::map<std::string, int> red;
    for (const auto& [id, key] : keys) {
        auto host = makeHost();
        setLanes(*host, {codeLane(shader), valueLane("uLevel", key)});
        red[id] = pixelAt(render(*host, 2.0), kWidth / 2, kHeight / 2).r;
    }
    EXPECT_GE(red["show_loud"], 250);
    EXPECT_LE(red["show_silent"], 5);
}

TEST_F(LumethRender, CommonSectionPrefixesTheImage) {
    const std::string image = "void mainImage(out vec4 c, in vec2 p) { c = vec4(commonColor(), 1.0); }";
    auto host = makeHost();
    setLanes(*host, {codeLane(image, {{"Common", "vec3 commonColor() { return vec3(0.25, 0.5, 0.75); }"}})});
    EXPECT_TRUE(allPixelsNear(render(*host, 0.0), {byteOf(0.25), byteOf(0.5), byteOf(0.75), 255}));
}

TEST_F(LumethRender, BrokenShaderDrawsTheErrorStripes) {
    auto host = makeHost();
    setLanes(*host, {codeLane("void mainImage(out vec4 c, in vec2 p) { c = notDeclaredAnywhere; }")});
    const auto image = render(*host, 0.0);  // throws when the render fails
    int dark = 0, light = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const Pixel p = pixelAt(image, x, y);
            EXPECT_LE(p.g, 8);
            EXPECT_LE(p.b, 8);
            if (std::abs(p.r - byteOf(0.22)) <= 2) ++dark;
            else if (std::abs(p.r - byteOf(0.5)) <= 2) ++light;
        }
    }
    EXPECT_GT(dark, 0);
    EXPECT_GT(light, 0);
    EXPECT_EQ(dark + light, int(kWidth * kHeight));
}

TEST_F(LumethRender, AccumulatedMotionBlurAveragesOneDrawPerSample) {
    // One step in time just after the render time: the average is the share of samples past it, in
    // light, shown display-encoded on the 8-bit surface.
    const std::string shader = "void mainImage(out vec4 c, in vec2 p) { c = vec4(vec3(iTime > 0.501 ? 1.0 : 0.0), 1.0); }";
    for (int samples : {3, 4, 5}) {
        auto host = makeHost(FxSurfacePixelFormat::bgra8, 25);
        setLanes(*host, {codeLane(shader)});
        setMotionBlur(*host, samples, 180);
        QVMotionBlurSnapshot snapshot;
        snapshot.setEnabled(true);
        snapshot.setSampleCount(samples);
        snapshot.setShutterSeconds(0.02);
        const auto times = QVMotionBlur::sampleTimesForState(snapshot, FxTime::fromSeconds(0.5));
        ASSERT_EQ(times.size(), std::size_t(samples));
        const auto late = std::count_if(times.begin(), times.end(), [](FxTime t) { return t.seconds() > 0.501; });
        const double light = double(late) / samples;
        const int value = byteOf(light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055);
        EXPECT_TRUE(allPixelsNear(render(*host, 0.5), {value, value, value, 255})) << samples << " samples";
    }
}

TEST_F(LumethRender, NativeMotionBlurHandsTheShutterToTheShader) {
    const std::string shader =
        "// #motionblur native\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(iMotionBlur, float(iMotionBlurSamples) / 10.0, 0.0, 1.0); }";
    struct Case {
        double angle;
        int samples;
        double amount;
    };
    for (const Case& c : {Case{180, 6, 0.5}, Case{360, 3, 1.0}, Case{90, 8, 0.25}}) {
        auto host = makeHost(FxSurfacePixelFormat::bgra8, 25);
        setLanes(*host, {codeLane(shader)});
        setMotionBlur(*host, c.samples, c.angle);
        EXPECT_TRUE(allPixelsNear(render(*host, 0.5), {byteOf(c.amount), byteOf(c.samples / 10.0), 0, 255}))
            << c.angle << " degrees";
    }
    // Blur switched off: both stay 0.
    auto host = makeHost(FxSurfacePixelFormat::bgra8, 25);
    setLanes(*host, {codeLane(shader)});
    EXPECT_TRUE(allPixelsNear(render(*host, 0.5), {0, 0, 0, 255}));
}

// A clip whose frame n is solid red 50 + 10n at 25 frames per second, with no frames before 0.
class NumberedFrames final : public FxFrameSource {
public:
    FxSourcePicture pictureAt(double seconds, std::uint64_t) override {
        const long index = std::lround(seconds * 25.0);
        if (seconds < -1e-6 || index > 20) return {};
        frame_ = solidImage(kWidth, kHeight, {int(50 + 10 * index), 0, 0, 255});
        return {&frame_, nextSerial(), {0, 0, frame_.width, frame_.height}};
    }

private:
    FxHostImage frame_;
};

TEST_F(LumethRender, NeighbourFramesFollowTheFramesDirective) {
    const std::string shader =
        "// #frames offsets=\"-1, 2\"\n"
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  vec2 uv = p / iResolution.xy;\n"
        "  c = vec4(iNeighborAt(0, uv).r, iNeighborAt(1, uv).r, texture(iChannel0, uv).r, 1.0);\n"
        "}\n";
    NumberedFrames clip;
    struct Case {
        FxSurfacePixelFormat surface;
        double seconds;
        Pixel expected;
    };
    // At frame 0 there is no frame -1: the neighbour falls back to the current frame.
    for (const Case& c : {Case{FxSurfacePixelFormat::bgra8, 0.4, {140, 170, 150, 255}},
                          Case{FxSurfacePixelFormat::rgbaHalf, 0.4, {140, 170, 150, 255}},
                          Case{FxSurfacePixelFormat::bgra8, 0.0, {50, 70, 50, 255}}}) {
        auto host = makeHost(c.surface, 25);
        setLanes(*host, {codeLane(shader)});
        EXPECT_TRUE(allPixelsNear(host->renderFrame(FxTime::fromSeconds(c.seconds), clip), c.expected))
            << c.seconds << " s on surface " << static_cast<std::uint32_t>(c.surface);
    }
}

TEST_F(LumethRender, MissingSurfacesFailWithCodeFive) {
    FxInMemoryHost parameters;
    auto effect = library_->principalClass("LumethPlugin").makeInstance(parameters);
    FxError error;
    ASSERT_TRUE(effect->addParameters(&error));
    const auto device = GPUDevice::systemDefault();
    const auto texture = device->makeTexture(
        {4, 4, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    FxImageTile withSurface;
    withSurface.imagePixelBounds = withSurface.tilePixelBounds = {0, 0, 4, 4};
    withSurface.deviceRegistryID = device->registryID();
    withSurface.texture = texture;
    FxImageTile withoutSurface = withSurface;
    withoutSurface.texture = nullptr;

    struct Case {
        FxImageTile destination;
        std::vector<FxImageTile> sources;
    };
    for (auto& c : std::vector<Case>{{withSurface, {}}, {withSurface, {withoutSurface}}, {withoutSurface, {withSurface}}}) {
        error = {};
        EXPECT_FALSE(effect->renderDestinationImage(c.destination, c.sources, {}, FxTime::zero(), &error));
        EXPECT_EQ(error.domain, "FxPlugErrorDomain");
        EXPECT_EQ(error.code, 5);
        EXPECT_EQ(error.description, "No source/destination IOSurface");
        EXPECT_FALSE(effect->renderDestinationImage(c.destination, c.sources, {}, FxTime::zero(), nullptr));
    }
    // With both surfaces and no state at all, the clip passes through.
    FxImageTile destination = withSurface;
    EXPECT_TRUE(effect->renderDestinationImage(destination, {withSurface}, {}, FxTime::zero(), &error))
        << error.description;
}

// Buffer A draws a colour, Buffer B reads A's output of the same frame and scales it, and the
// Image pass shows B.
TEST_F(LumethRender, BuffersFeedEachOtherAndTheImage) {
    const std::string image = "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel1, p / iResolution.xy); }";
    const std::string bufferA = "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.25, 0.5, 0.75, 1.0); }";
    const std::string bufferB =
        "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy) * vec4(2.0, 1.0, 0.5, 1.0); }";
    auto host = makeHost();
    setLanes(*host, {codeLane(image, {{"Buffer A", bufferA}, {"Buffer B", bufferB}})});
    EXPECT_TRUE(allPixelsNear(render(*host, 0.0), {byteOf(0.5), byteOf(0.5), byteOf(0.375), 255}));
    // A buffer that does not build counts as absent; the Image pass still draws.
    const std::string reading =
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5, 0.25, 0.125 + 0.0 * texture(iChannel1, p).a, 1.0); }";
    setLanes(*host, {codeLane(reading, {{"Buffer B", "void mainImage(out vec4 c, in vec2 p) { c = broken; }"}})});
    EXPECT_TRUE(allPixelsNear(render(*host, 0.0), {byteOf(0.5), byteOf(0.25), byteOf(0.125), 255}));
}

// fxrender's --duration is the effect's length: a lane animated over the whole clip is half way at
// half the duration, however short the clip.
TEST_F(LumethRender, TheRenderJobsDurationIsTheEffectsLength) {
    testing::TemporaryFolder folder;
    QVLane level = valueLane("uLevel", 0.0);
    level.keyposes.front().outgoing = QVInterval{};  // the kit's default curve, symmetric about its middle
    level.keyposes.push_back(QVKeyPose::keyposeAtTime(1.0, {1.0}));
    QVTimeline timeline;
    timeline.lanes = {codeLane("// #float\nuniform float uLevel;\n"
                               "void mainImage(out vec4 c, in vec2 f) { c = vec4(uLevel, 0.0, 0.0, 1.0); }"),
                      level};
    std::ofstream(folder / "timeline.json") << QVTimeline::jsonFromTimeline(timeline);
    const auto job = fxRenderJobFromArguments(
        {"--plugin", LUMETH_PLUGIN_MODULE, "--size", "8x4", "--fps", "10", "--duration", "2", "--param",
         std::to_string(kQVTimelineParameterID) + "=@" + (folder / "timeline.json").string(), "--output",
         (folder / "f%02d.png").string()});
    const auto report = fxRunRenderJob(job);
    ASSERT_EQ(report.framesRendered, 20);
    EXPECT_NEAR(fxReadImageFile(report.written[0]).rgba[0], 0, 2);
    EXPECT_NEAR(fxReadImageFile(report.written[10]).rgba[0], 128, 2);
}

// A buffer that reads no previous frame is drawn at the frame's own time and frame number (its time
// at 60 frames a second), whatever frames were asked before, so it animates like the same code in
// the Image pass.
TEST_F(LumethRender, BuffersWithoutFeedbackSeeTheFramesOwnTime) {
    const std::string image = "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy); }";
    const std::string bufferA =
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(fract(iTime), float(iFrame % 256) / 255.0, 0.0, 1.0); }";
    auto host = makeHost();  // 30 frames per second
    setLanes(*host, {codeLane(image, {{"Buffer A", bufferA}})});
    struct Case {
        double seconds;
        int frame;
    };
    for (const Case& c : {Case{0.5, 30}, Case{1.2, 72}, Case{0.5, 30}}) {
        EXPECT_TRUE(allPixelsNear(render(*host, c.seconds),
                                  {byteOf(c.seconds - std::floor(c.seconds)), byteOf(c.frame / 255.0), 0, 255}))
            << c.seconds << " s";
    }
}

// The built-in "Frame" (Image, Common and Buffers B to D) shows the clip in a rounded window: with
// its defaults the middle is the clip, opaque.
TEST_F(LumethRender, BuiltInFrameShaderRenders) {
    auto host = makeHost();
    setLanes(*host, {codeLane(std::string(LumethFrameShaderSource()),
                              {{"Common", std::string(LumethFrameCommonSource())},
                               {"Buffer B", std::string(LumethFrameBufferBSource())},
                               {"Buffer C", std::string(LumethFrameBufferCSource())},
                               {"Buffer D", std::string(LumethFrameBufferDSource())}})});
    const FxHostImage image = render(*host, 0.5);
    const FxHostImage clip = gradientImage(kWidth, kHeight);
    const Pixel middle = pixelAt(image, kWidth / 2, kHeight / 2), expected = pixelAt(clip, kWidth / 2, kHeight / 2);
    EXPECT_NEAR(middle.r, expected.r, 3);
    EXPECT_NEAR(middle.g, expected.g, 3);
    EXPECT_NEAR(middle.b, expected.b, 3);
    EXPECT_EQ(middle.a, 255);

    // As its card shows it (a window of 56 % with a white border 30 pixels wide), the corner is
    // border; as the last of a rack of three (Plasma, Frame, Magic Move turned in 3D), the turned
    // picture leaves the corner empty and covers the middle.
    ASSERT_TRUE(host->parameters().hostSetValue(kQVTimelineParameterID,
                                                 QVTimeline::jsonFromTimeline(fxLumethBuiltinTimeline("Frame"))));
    const Pixel corner = pixelAt(render(*host, 0.5), 0, 0);
    EXPECT_GE(std::min({corner.r, corner.g, corner.b, corner.a}), 250);
    ASSERT_TRUE(host->parameters().hostSetValue(
        kQVTimelineParameterID, QVTimeline::jsonFromTimeline(fxLumethBuiltinTimeline("Plasma,Frame,Magic Move"))));
    const FxHostImage rack = render(*host, 0.5);
    EXPECT_EQ(pixelAt(rack, 0, 0).a, 0);
    EXPECT_GT(pixelAt(rack, kWidth / 2, kHeight / 2).a, 200);
}

// The class linked in directly, to reach its instance state and what the last render recorded.
// The plug-in in this process drawing a 4x4 destination at 1 s, at 25 frames per second.
struct PluginOnFourPixels {
    FxInMemoryHost host;
    std::unique_ptr<LumethPlugin> plugin;
    FxImageTile destination;
    std::vector<FxImageTile> sources;

    PluginOnFourPixels() {
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(10.0);
        timing.frameDuration = FxTime{1, 25};
        host.setTiming(timing);
        plugin = std::make_unique<LumethPlugin>(host);
        EXPECT_TRUE(plugin->addParameters(nullptr));
        const auto device = GPUDevice::systemDefault();
        const auto makeTile = [&](std::shared_ptr<GPUTexture> texture) {
            FxImageTile tile;
            tile.imagePixelBounds = tile.tilePixelBounds = {0, 0, 4, 4};
            tile.surfacePixelFormat = FxSurfacePixelFormat::bgra8;
            tile.deviceRegistryID = device->registryID();
            tile.texture = std::move(texture);
            return tile;
        };
        const GPUTextureDescriptor descriptor{4, 4, GPUPixelFormat::rgba8Unorm,
                                              GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1};
        destination = makeTile(device->makeTexture(descriptor));
        sources = {makeTile(device->makeTexture(descriptor))};
    }

    // Red of the top-left pixel after a render at 1 s with motion blur of `samples` samples at 180°.
    int renderRed(const std::string& shader, int samples) {
        QVTimeline timeline;
        timeline.lanes = {codeLane(shader)};
        EXPECT_TRUE(host.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
        const nlohmann::json blur = {{"enabled", true}, {"shutterAngle", 180}, {"samples", samples}};
        EXPECT_TRUE(host.hostSetValue(kQVMotionBlurParameterID, blur.dump()));
        std::vector<std::uint8_t> state;
        FxError error;
        EXPECT_TRUE(plugin->pluginState(state, FxTime::fromSeconds(1.0), FxQuality::high, &error)) << error.description;
        EXPECT_TRUE(plugin->renderDestinationImage(destination, sources, state, FxTime::fromSeconds(1.0), &error))
            << error.description;
        std::uint8_t pixel[4] = {};
        destination.texture->getBytes(pixel, 16, {0, 0, 1, 1});
        return int(pixel[0]);
    }
};

TEST(LumethPluginRender, SelectionPreviewAndBlurSamplesOfTheLastRender) {
    PluginOnFourPixels run;
    LumethPlugin& plugin = *run.plugin;
    const auto renderRed = [&](const std::string& shader, int samples) { return run.renderRed(shader, samples); };
    const std::string preview =
        "// #bool label=\"Show\" preview=selection\n"
        "uniform bool uShow;\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(uShow ? 1.0 : 0.0, 0.0, 0.0, 1.0); }\n";
    EXPECT_NEAR(renderRed(preview, 3), 0, 1);
    EXPECT_EQ(plugin.lastRenderBlurSamples(), 3);
    QVInstanceStateEnsureForAPI(&run.host)->setValue("lumethCompareSelectionEnabled", true);
    EXPECT_NEAR(renderRed(preview, 3), 255, 1);  // every accumulated sample shows the selection
    EXPECT_NEAR(renderRed(preview, 1), 255, 1);  // one sample: the plain single pass
    EXPECT_EQ(plugin.lastRenderBlurSamples(), 1);
    EXPECT_NEAR(renderRed("// #motionblur off\n" + preview, 3), 255, 1);
    EXPECT_EQ(plugin.lastRenderBlurSamples(), 0);
}

TEST(LumethPluginRender, EachFrameReadsTheDirectivesOfItsOwnText) {
    // Texts of one length that differ only in a directive's word, drawn in turn by one plug-in: the
    // motion-blur mode and the preview control a frame uses are its own text's, never an earlier one's.
    PluginOnFourPixels run;
    QVInstanceStateEnsureForAPI(&run.host)->setValue("lumethCompareSelectionEnabled", true);
    const auto shader = [](const std::string& mode, const std::string& role) {
        return "// #motionblur " + mode + "\n// #bool label=\"Show\" preview=" + role +
               "\nuniform bool uShow;\n"
               "void mainImage(out vec4 c, in vec2 p) { c = vec4(iMotionBlur + (uShow ? 0.5 : 0.0), 0.0, 0.0, 1.0); }\n";
    };
    struct Frame {
        const char* mode;
        const char* role;
        int red;
    };
    // Native blur hands the shader 0.5 (180° at 25 frames per second); the selection preview turns
    // the control on; "selectiom" is no role, so the control keeps its default (off).
    const Frame frames[] = {{"native", "selection", 255}, {"off   ", "selection", 128}, {"native", "selectiom", 128},
                            {"off   ", "selectiom", 0},   {"native", "selection", 255}};
    for (const Frame& frame : frames) {
        EXPECT_NEAR(run.renderRed(shader(frame.mode, frame.role), 4), frame.red, 1) << frame.mode << " " << frame.role;
    }
}

// A state whose stored counts its bytes cannot back (a forged or damaged one) still renders: the
// render falls back to what the bytes do hold instead of sizing anything by the counts.
TEST(LumethPluginRender, StatesWithCountsTheBytesCannotHoldStillRender) {
    PluginOnFourPixels run;
    FxInMemoryHost& host = run.host;
    LumethPlugin& plugin = *run.plugin;
    FxImageTile& destination = run.destination;
    const std::vector<FxImageTile>& sources = run.sources;
    const std::vector<std::uint8_t> blue = [] {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), {0, 0, 255, 255});
        return bytes;
    }();
    sources[0].texture->replaceRegion({0, 0, 4, 4}, blue.data(), 16);
    const auto stateFor = [&](const QVTimeline& timeline) {
        EXPECT_TRUE(host.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
        const nlohmann::json blur = {{"enabled", true}, {"shutterAngle", 180}, {"samples", 3}};
        EXPECT_TRUE(host.hostSetValue(kQVMotionBlurParameterID, blur.dump()));
        std::vector<std::uint8_t> state;
        FxError error;
        EXPECT_TRUE(plugin.pluginState(state, FxTime::fromSeconds(1.0), FxQuality::high, &error)) << error.description;
        return state;
    };
    const auto putU32 = [](std::vector<std::uint8_t>& state, std::size_t at, std::uint32_t value) {
        ASSERT_LE(at + 4, state.size());
        for (int i = 0; i < 4; ++i) state[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // Whether the top-left pixel is within a step of dither of the colour.
    const auto rendersAs = [&](const std::vector<std::uint8_t>& state, std::array<int, 3> colour) {
        FxError error;
        EXPECT_TRUE(plugin.renderDestinationImage(destination, sources, state, FxTime::fromSeconds(1.0), &error))
            << error.description;
        std::uint8_t pixel[4] = {};
        destination.texture->getBytes(pixel, 16, {0, 0, 1, 1});
        for (std::size_t i = 0; i < 3; ++i) {
            if (std::abs(pixel[i] - colour[i]) > 1) {
                return ::testing::AssertionFailure() << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
            }
        }
        return ::testing::AssertionSuccess();
    };

    QVTimeline single;
    single.lanes = {codeLane("// #float\nuniform float uRed;\n"
                             "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5 + 0.0 * uRed, 0.0, 0.0, 1.0); }")};
    const std::array<int, 3> halfRed = {128, 0, 0};
    // A sample count of 2^31 - 1 over three records: no blur, and no sections where the count says
    // they are, so the clip shows (without allocating room for the count).
    auto state = stateFor(single);
    EXPECT_TRUE(rendersAs(state, halfRed));
    putU32(state, 0, 0x7fffffff);
    EXPECT_TRUE(rendersAs(state, {0, 0, 255}));
    // A pool count two past the pool: the pool alone reaches the GPU.
    state = stateFor(single);
    for (std::size_t record = 0; record < 3; ++record) putU32(state, 28 + record * 1616 + 1600, 98);
    EXPECT_TRUE(rendersAs(state, halfRed));

    // A rack of two whose head claims 3000 entries: its first entry alone.
    QVTimeline rack;
    for (const auto& [id, code] : std::vector<std::pair<std::string, std::string>>{
             {"a", "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5, 0.0, 0.0, 1.0); }"},
             {"b", "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy) + "
                   "vec4(0.0, 0.25, 0.0, 0.0); }"}}) {
        rack.slotGroups["~Rack"].push_back(id);
        QVLane lane;
        lane.key = QVSlotLaneKey("~Rack", id, "Lumeth");
        lane.codeString = code;
        rack.lanes.push_back(lane);
    }
    state = stateFor(rack);
    EXPECT_TRUE(rendersAs(state, {128, 64, 0}));
    putU32(state, 8, 3000);
    EXPECT_TRUE(rendersAs(state, halfRed));
}

// The accumulated path through the kit, with a draw that records what each sample received.
TEST(LumethRenderAccumulatedSamples, DrawsEachRecordOnceAndRunsTheSetupOnce) {
    const auto device = GPUDevice::systemDefault();
    FxImageTile destination;
    destination.imagePixelBounds = destination.tilePixelBounds = {0, 0, 4, 4};
    destination.deviceRegistryID = device->registryID();
    destination.texture = device->makeTexture(
        {4, 4, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    QVMotionBlurSnapshot snapshot;
    snapshot.setEnabled(true);
    snapshot.setSampleCount(3);
    snapshot.setShutterSeconds(0.02);

    for (const std::int64_t recordCount : {3, 2}) {
        std::vector<LumethPluginState> records(static_cast<std::size_t>(recordCount));
        for (std::size_t i = 0; i < records.size(); ++i) records[i].common.time = float(i + 1);
        std::vector<float> drawnTimes;
        std::vector<const LumethPoolEntry*> drawnPools;
        int setups = 0;
        const LumethDrawFunction draw = [&](GPURenderCommandEncoder&, const QVSourceTextures&,
                                            const LumethDrawArguments& arguments) {
            drawnTimes.push_back(arguments.uniforms.qvResTime[3]);
            drawnPools.push_back(arguments.pool);
            EXPECT_FLOAT_EQ(arguments.uniforms.qvExtra[3], 1.0f);
        };
        const QVRenderSetup setup = [&](GPUCommandBuffer&) { ++setups; };
        ASSERT_TRUE(LumethRenderAccumulatedSamples(draw, setup, records.data(), recordCount, snapshot,
                                                   FxTime::fromSeconds(1.0), 4, 4, 1.0f, destination, {}));
        EXPECT_EQ(setups, 1);
        const std::vector<float> expected = recordCount == 3 ? std::vector<float>{1, 2, 3} : std::vector<float>{1, 2, 2};
        EXPECT_EQ(drawnTimes, expected);
        ASSERT_EQ(drawnPools.size(), 3u);
        EXPECT_EQ(drawnPools[0], records[0].pool);
        EXPECT_EQ(drawnPools[2], records[static_cast<std::size_t>(recordCount) - 1].pool);
    }
}

}  // namespace
}  // namespace vantrel
