/*
 * Checks how a frame of 8-bit pixels is reduced to scope data: tone bins, chroma bins, the colour
 * cast at a picked point and the colour around a probed one. The first tests pass the bytes of a
 * frame in memory straight to LumethScopeReadingFromBytes, so they need no GPU. The later ones
 * upload such frames as textures and go through LumethScopeSampler, which returns the same kind of
 * reading at once or through a completion. The asynchronous test has to run the main queue, or its
 * completion never arrives.
 */
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethScopeSampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {
namespace {

// A frame of RGBA bytes, one colour everywhere unless painted.
struct Frame {
    std::uint32_t width, height;
    std::vector<std::uint8_t> bytes;
    Frame(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 3> rgb) : width(w), height(h) {
        bytes.reserve(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) bytes.insert(bytes.end(), {rgb[0], rgb[1], rgb[2], 255});
    }
    // Leaves alpha at 255. The index is not checked, so the caller keeps x below width and y below
    // height. In a frame 40 wide, pixel (35, 25) starts at byte (25 × 40 + 35) × 4 = 4140.
    void paint(std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 3> rgb) {
        std::uint8_t* pixel = &bytes[(std::size_t(y) * width + x) * 4];
        pixel[0] = rgb[0];
        pixel[1] = rgb[1];
        pixel[2] = rgb[2];
    }
};

// The defaults spread 96 bins over 12 stops, so a bin is an eighth of a stop wide.
LumethScopeReadParams rgbaParams(std::uint64_t bins = 96, double minStop = -7, double maxStop = 5) {
    LumethScopeReadParams params;
    params.binCount = bins;
    params.minStop = minStop;
    params.maxStop = maxStop;
    params.redIndex = 0;
    params.blueIndex = 2;
    return params;
}

// Records a missing reading as a failure, then returns an empty one so that the calling test can
// go on.
LumethScopeReading read(const Frame& frame, const LumethScopeReadParams& params) {
    auto reading = LumethScopeReadingFromBytes(frame.bytes.data(), frame.width, frame.height, params);
    EXPECT_TRUE(reading);
    return reading.value_or(LumethScopeReading{});
}

double total(const std::vector<double>& bins) { return std::accumulate(bins.begin(), bins.end(), 0.0); }

std::vector<std::size_t> filledBins(const std::vector<double>& bins) {
    std::vector<std::size_t> filled;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        if (bins[i] > 0) filled.push_back(i);
    }
    return filled;
}

// The sRGB byte of a linear value.
std::uint8_t encoded(double linear) {
    // The two parts of the sRGB transfer function. Linear 0.18, for example, gives 0.461, and
    // 0.461 × 255 rounds to 118.
    const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    // Clamped before the conversion, because a colour outside the sRGB gamut gives values that
    // would not fit a byte.
    return std::uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

// A colour of OKLab lightness 0.7 and the given hue and chroma, as sRGB bytes.
std::array<std::uint8_t, 3> oklabColour(double hueDegrees, double chroma) {
    const double a = chroma * std::cos(hueDegrees * std::numbers::pi / 180);
    const double b = chroma * std::sin(hueDegrees * std::numbers::pi / 180);
    // Inverse OKLab: the sums are cube roots, so cubing them gives l, m and s, which the matrix
    // below turns into linear sRGB.
    const double l = std::pow(0.7 + 0.3963377774 * a + 0.2158037573 * b, 3);
    const double m = std::pow(0.7 - 0.1055613458 * a - 0.0638541728 * b, 3);
    const double s = std::pow(0.7 - 0.0894841775 * a - 1.2914855480 * b, 3);
    return {encoded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            encoded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            encoded(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

TEST(LumethScopeReadingTest, SamplesAtMostAboutFortyThousandPixels) {
    struct Case {
        std::uint32_t width, height;
        std::uint64_t samples;
    };
    // The step between samples is the same in x and y and grows until the grid holds at most 40000
    // points. 200 × 200 just fits; 201 × 200 needs a step of 2, which gives 101 columns, the odd
    // one rounded up, by 100 rows; 1920 × 1080 needs a step of 8.
    for (const Case c : {Case{200, 200, 40000}, Case{201, 200, 101 * 100}, Case{1920, 1080, 240 * 135}}) {
        const Frame frame(c.width, c.height, {10, 20, 30});
        const auto reading = read(frame, rgbaParams());
        EXPECT_EQ(reading.sampleCount, c.samples) << c.width << "x" << c.height;
        EXPECT_EQ(total(reading.toneBins), double(c.samples));
    }
    const Frame frame(4, 4, {0, 0, 0});
    // A zero width, zero bins and a stop range of no width each give no reading instead of an
    // empty one.
    EXPECT_FALSE(LumethScopeReadingFromBytes(frame.bytes.data(), 0, 4, rgbaParams()));
    EXPECT_FALSE(LumethScopeReadingFromBytes(frame.bytes.data(), 4, 4, rgbaParams(0)));
    EXPECT_FALSE(LumethScopeReadingFromBytes(frame.bytes.data(), 4, 4, rgbaParams(96, 2, 2)));
}

TEST(LumethScopeReadingTest, BinsToneInStopsAroundMidGrey) {
    struct Case {
        std::uint8_t grey;
        double maxStop;
        std::size_t bin;
        double overRange;
    };
    // 118 is linear 0.181 (0 stops): bin 56 of 96 from -7 to +5. White is about 2.47 stops.
    for (const Case c : {Case{0, 5, 0, 0}, Case{118, 5, 56, 0}, Case{255, 5, 75, 0}, Case{255, 2, 95, 1}}) {
        // White in the 12-stop range is (2.47 + 7) / 12 × 96 = 75.8, hence bin 75. With the top at
        // 2 stops it lies above the range and is counted in the last bin; overRange is the share
        // of such samples, not their number, so it is 1 for all 64. Black has no finite stop value
        // and goes to bin 0.
        const auto reading = read(Frame(8, 8, {c.grey, c.grey, c.grey}), rgbaParams(96, -7, c.maxStop));
        EXPECT_EQ(filledBins(reading.toneBins), std::vector<std::size_t>{c.bin}) << int(c.grey);
        EXPECT_EQ(reading.overRange, c.overRange);
        // Grey has no chroma.
        EXPECT_EQ(total(reading.chromaBins), 0);
    }
}

TEST(LumethScopeReadingTest, BinsChromaByHueAndRadius) {
    const auto reading = read(Frame(8, 8, {220, 40, 40}), rgbaParams());
    const auto filled = filledBins(reading.chromaBins);
    // The index is hue bin × 12 + radius bin, with 72 hue bins of 5° each. Dividing by 12 gives
    // hue bin 5, from 25° to 30°, and the remainder is the radius bin, of which 11 is the last and
    // also takes larger chromas.
    ASSERT_EQ(filled.size(), 1u);
    // A saturated red: OKLab hue about 25°, chroma beyond the outer ring.
    EXPECT_EQ(filled[0] / 12, std::size_t(25 / 5));
    EXPECT_EQ(filled[0] % 12, 11u);
    EXPECT_EQ(reading.chromaAngleBins, 72u);
    EXPECT_EQ(reading.chromaRadiusBins, 12u);
}

TEST(LumethScopeReadingTest, ScopesTheVisibleRegion) {
    // Half black and half grey, so the number of filled tone bins tells what was measured: two for
    // the whole frame, one for a single half.
    Frame frame(100, 100, {128, 128, 128});
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 0; x < 50; ++x) frame.paint(x, y, {0, 0, 0});
    }
    auto params = rgbaParams();
    params.pick = {0.9, 0.5};
    // Nearly the whole frame counts as the whole frame.
    params.region = {0.001, 0, 0.998, 1};
    auto reading = read(frame, params);
    EXPECT_FALSE(reading.regionScoped);
    EXPECT_FALSE(reading.toneBinsVisible);
    EXPECT_TRUE(reading.castAvailable);

    params.region = {0.5, 0, 0.5, 1};  // the grey half
    reading = read(frame, params);
    ASSERT_TRUE(reading.regionScoped);
    EXPECT_EQ(filledBins(*reading.toneBinsVisible).size(), 1u);
    EXPECT_EQ(filledBins(reading.toneBins).size(), 2u);
    EXPECT_TRUE(reading.castAvailable);

    params.pick = {0.1, 0.5};  // outside the region: measured, not available
    reading = read(frame, params);
    EXPECT_FALSE(reading.castAvailable);

    // On 100 pixels this spans 30.01 to 30.02, between neighbouring samples. A region without
    // samples is dropped and the reading is unscoped.
    params.region = {0.3001, 0.3001, 0.0001, 0.0001};  // no sample falls inside
    reading = read(frame, params);
    EXPECT_FALSE(reading.regionScoped);
    EXPECT_FALSE(reading.chromaBinsVisible);
}

TEST(LumethScopeReadingTest, MeasuresTheCastAgainstTheDeclaration) {
    // Grey: neutral grey has no cast.
    auto params = rgbaParams();
    params.pick = {0.5, 0.5};
    auto reading = read(Frame(16, 16, {128, 128, 128}), params);
    EXPECT_TRUE(reading.castAvailable);
    EXPECT_NEAR(reading.chromaCast[0], 0, 0.01);
    EXPECT_NEAR(reading.chromaCast[1], 0, 0.01);

    // Skin: a pick inside the declared hues and chromas has no cast.
    params.pickDeclaration = 1;
    // Rounding to bytes shifts the colour slightly, but it stays within the declared range, where
    // the target is the pick itself and the difference vanishes.
    reading = read(Frame(16, 16, oklabColour(50, 0.08)), params);
    EXPECT_NEAR(std::hypot(reading.chromaCast[0], reading.chromaCast[1]), 0, 1e-9);

    // Targets: outside the range the nearer declared hue, the first on a tie.
    struct Case {
        std::int64_t declaration;
        double hue, chroma, targetHue, targetChroma;
    };
    // Declaration 1 keeps hues from 46° to 54°: 70° goes to 54°, while 230° is 176° from either
    // end and takes the first, 46°. Hue and chroma are limited separately, so 0.2 comes down to
    // 0.114 at an unchanged 50°. Declaration 0 and the unknown 7 aim at the neutral origin.
    const Case cases[] = {{1, 70, 0.08, 54, 0.08},   {1, 230, 0.08, 46, 0.08}, {1, 50, 0.2, 50, 0.114},
                          {2, 130, 0.01, 130, 0.059}, {3, 200, 0.1, 226, 0.1},  {0, 50, 0.1, 0, 0},
                          {7, 50, 0.1, 0, 0}};
    for (const Case& c : cases) {
        const double radians = c.hue * std::numbers::pi / 180;
        const auto target = LumethCastTarget(c.chroma * std::cos(radians), c.chroma * std::sin(radians), c.declaration);
        const double targetRadians = c.targetHue * std::numbers::pi / 180;
        // Comparing coordinates instead of hues avoids the jump at 360° and also works for a
        // target at the origin, which has no hue.
        EXPECT_NEAR(target[0], c.targetChroma * std::cos(targetRadians), 1e-9) << c.declaration << " " << c.hue;
        EXPECT_NEAR(target[1], c.targetChroma * std::sin(targetRadians), 1e-9) << c.declaration << " " << c.hue;
    }

    // A strong cast is shortened to length 1.
    params.pickDeclaration = 0;
    reading = read(Frame(16, 16, {220, 40, 40}), params);
    EXPECT_NEAR(std::hypot(reading.chromaCast[0], reading.chromaCast[1]), 1, 1e-9);
}

TEST(LumethScopeReadingTest, PicksAndProbesTheBlockAroundAPoint) {
    Frame frame(40, 30, {0, 0, 0});
    // The patch covers x 35 to 39 and y 25 to 29; a black pixel averaged into the block would pull
    // red below 1.
    for (std::uint32_t y = 25; y < 30; ++y) {
        for (std::uint32_t x = 35; x < 40; ++x) frame.paint(x, y, {255, 128, 0});
    }
    auto params = rgbaParams();
    params.probe = {1, 1};  // the 5 × 5 corner block
    auto reading = read(frame, params);
    ASSERT_TRUE(reading.probedRGB);
    EXPECT_NEAR((*reading.probedRGB)[0], 1, 1e-9);
    EXPECT_NEAR((*reading.probedRGB)[1], 128 / 255.0, 1e-9);
    EXPECT_NEAR((*reading.probedRGB)[2], 0, 1e-9);
    // Negative coordinates stand for no point. The probe is then empty, while chromaCast stays at
    // zero and castAvailable tells that it was not measured.
    params.probe = {-1, -1};
    params.pick = {-1, -1};
    reading = read(frame, params);
    EXPECT_FALSE(reading.probedRGB);
    EXPECT_FALSE(reading.castAvailable);
    EXPECT_EQ(reading.chromaCast, (std::array<double, 2>{0, 0}));
}

// --- the sampler on the GPU ---------------------------------------------------------------------

std::shared_ptr<GPUTexture> textureOf(GPUDevice& device, const Frame& frame, GPUPixelFormat format) {
    auto texture = device.makeTexture({frame.width, frame.height, format, GPUTextureUsage::shaderRead, 1});
    std::vector<std::uint8_t> bytes = frame.bytes;
    // Swapping red and blue makes a BGRA texture show the same colour as the frame. It is done on
    // a copy, so one frame serves both formats.
    if (format == GPUPixelFormat::bgra8Unorm) {
        for (std::size_t i = 0; i < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
    }
    texture->replaceRegion({0, 0, frame.width, frame.height}, bytes.data(), std::size_t(frame.width) * 4);
    return texture;
}

TEST(LumethScopeSamplerTest, ProbesAndMeasuresTexturesInEitherChannelOrder) {
    const auto device = GPUDevice::systemDefault();
    LumethScopeSampler sampler;
    // Red and blue differ, so ignoring the channel order would give 50 where 200 is expected.
    Frame frame(32, 24, {200, 100, 50});
    for (const auto format : {GPUPixelFormat::rgba8Unorm, GPUPixelFormat::bgra8Unorm}) {
        const auto texture = textureOf(*device, frame, format);
        const auto probed = sampler.probeTexture(texture, device, {0.5, 0.5});
        ASSERT_TRUE(probed);
        EXPECT_NEAR((*probed)[0], 200 / 255.0, 1e-9);
        EXPECT_NEAR((*probed)[2], 50 / 255.0, 1e-9);
        sampler.probeUV = {0.5, 0.5};
        const auto reading = sampler.readTexture(texture, device, 96, -7, 5);
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->sampleCount, 32u * 24u);
        EXPECT_NEAR((*reading->probedRGB)[0], 200 / 255.0, 1e-9);
    }
    // A float texture gives nothing.
    auto floating = device->makeTexture({4, 4, GPUPixelFormat::rgba16Float, GPUTextureUsage::shaderRead, 1});
    EXPECT_FALSE(sampler.probeTexture(floating, device, {0.5, 0.5}));
    EXPECT_FALSE(sampler.readTexture(floating, device, 96, -7, 5));
    EXPECT_FALSE(sampler.readTexture(nullptr, device, 96, -7, 5));
}

TEST(LumethScopeSamplerTest, MeasuresOneFrameAtATimeOffTheMainThread) {
    const auto device = GPUDevice::systemDefault();
    LumethScopeSampler sampler;
    const auto grey = textureOf(*device, Frame(64, 64, {118, 118, 118}), GPUPixelFormat::rgba8Unorm);
    const auto white = textureOf(*device, Frame(64, 64, {255, 255, 255}), GPUPixelFormat::rgba8Unorm);
    std::vector<std::optional<LumethScopeReading>> readings;
    // The completion comes through the main queue, which the test has not run yet, so the reading
    // is still in flight however fast the measurement is.
    sampler.readTextureAsync(grey, device, 96, -7, 5, [&](auto reading) { readings.push_back(std::move(reading)); });
    EXPECT_TRUE(sampler.readInFlight());
    EXPECT_TRUE(readings.empty());
    // A second request while one runs gets nothing at once.
    sampler.readTextureAsync(white, device, 96, -7, 5, [&](auto reading) { readings.push_back(std::move(reading)); });
    // The refusal arrives inside the call itself, as an empty optional, and so comes ahead of the
    // first request's result.
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_FALSE(readings[0]);
    // The probe meanwhile reads its own copy.
    const auto probed = sampler.probeTexture(white, device, {0.5, 0.5});
    ASSERT_TRUE(probed);
    EXPECT_EQ((*probed)[0], 1);

    ASSERT_TRUE(runMainQueueUntil([&] { return readings.size() == 2; }, std::chrono::seconds(20)));
    ASSERT_TRUE(readings[1]);
    EXPECT_EQ(filledBins(readings[1]->toneBins), std::vector<std::size_t>{56});  // the grey, not the white
    EXPECT_FALSE(sampler.readInFlight());

    // Without a completion nothing starts.
    sampler.readTextureAsync(grey, device, 96, -7, 5, nullptr);
    EXPECT_FALSE(sampler.readInFlight());
}

}  // namespace
}  // namespace vantrel
