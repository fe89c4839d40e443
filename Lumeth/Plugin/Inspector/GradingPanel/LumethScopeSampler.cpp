/*
 * Turns a GPU texture into histograms, a colour cast and probed colours by copying it into a
 * staging texture, reading the bytes on the CPU and sampling them on a grid. Both whole
 * measurements take a checked snapshot of the sampler's settings first, so the analysis itself
 * touches no sampler state. The synchronous calls block on one staging set, while the asynchronous
 * one commits its copy on another, finishes on a serial queue and reports on the main queue. A
 * flag admits one asynchronous read at a time, and a weakly held token tells a late result whether
 * its sampler still exists.
 */
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethScopeSampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

namespace {

constexpr std::uint64_t kMaxSamples = 40000;
// A region whose edges all lie within this distance of the frame's edges counts as the whole
// frame: x = 0.001 with width 0.998 ends at 0.999, past 0.998, and so passes on that axis.
constexpr double kWholeFrameSlack = 0.002;
constexpr double kChromaScale = 0.13;     // chroma at the outer ring of the chroma histogram
// Compared after division by kChromaScale, so the cut lies at 0.1 × 0.13 = 0.013 OKLab units.
// Near-greys below it are left out because their hue angle carries little meaning.
constexpr double kLowestBinnedChroma = 0.1;
constexpr double kCastUnit = 0.08;        // OKLab units of a cast of length 1
constexpr double kMidGrey = 0.18;
constexpr int kNeighbourhoodRadius = 4;   // the 9 × 9 block around a picked point

struct ChannelOrder {
    std::uint64_t red, blue;
};

// The 8-bit formats whose bytes the scopes read; every other format is refused.
std::optional<ChannelOrder> channelOrder(GPUPixelFormat format) {
    // The plain and sRGB variants share an order because the code works on the stored bytes and
    // decodes them itself in both cases.
    switch (format) {
    case GPUPixelFormat::bgra8Unorm:
    case GPUPixelFormat::bgra8UnormSRGB: return ChannelOrder{2, 0};
    case GPUPixelFormat::rgba8Unorm:
    case GPUPixelFormat::rgba8UnormSRGB: return ChannelOrder{0, 2};
    default: return std::nullopt;
    }
}

void logWarning(const std::string& message) { QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, message); }

std::array<double, 2> oklabAB(double red, double green, double blue) {
    const LumethOKLab lab = LumethLinearToOKLab({red, green, blue});
    return {lab.a, lab.b};
}

// The default of -1 fails here and so means "no point". NaN fails every comparison as well, which
// keeps it away from the integer conversion in neighbourhoodMean.
bool isPoint(LumethUV uv) { return uv.u >= 0 && uv.u <= 1 && uv.v >= 0 && uv.v <= 1; }

// Two means of the same block: the probes return the display one, while the cast needs the linear
// one as input to OKLab.
struct NeighbourhoodMean {
    std::array<double, 3> display{};
    std::array<double, 3> linear{};
};

std::optional<NeighbourhoodMean> neighbourhoodMean(const std::uint8_t* bytes, std::uint32_t width,
                                                   std::uint32_t height, LumethUV uv, const ChannelOrder& order) {
    if (!isPoint(uv)) return std::nullopt;
    // Adding 0.5 before truncation rounds to the nearest column: u = 0.5 at width 1920 gives 959.5
    // + 0.5 = 960, and u = 1 gives 1919, the last column. Signed arithmetic lets the block start
    // below 0 near an edge instead of wrapping.
    const auto centreX = std::int64_t(uv.u * (width - 1.0) + 0.5);
    const auto centreY = std::int64_t(uv.v * (height - 1.0) + 0.5);
    NeighbourhoodMean mean;
    std::uint64_t visited = 0;
    for (std::int64_t y = centreY - kNeighbourhoodRadius; y <= centreY + kNeighbourhoodRadius; ++y) {
        // Rows and columns outside the frame are skipped, not repeated, so a pick in the corner of
        // a large frame averages 5 × 5 = 25 pixels instead of 81.
        if (y < 0 || y >= std::int64_t(height)) continue;
        for (std::int64_t x = centreX - kNeighbourhoodRadius; x <= centreX + kNeighbourhoodRadius; ++x) {
            if (x < 0 || x >= std::int64_t(width)) continue;
            const std::uint8_t* pixel = bytes + (std::size_t(y) * width + std::size_t(x)) * 4;
            const std::uint64_t offsets[3] = {order.red, 1, order.blue};
            for (int c = 0; c < 3; ++c) {
                const double encoded = pixel[offsets[c]] / 255.0;
                mean.display[c] += encoded;
                // Each pixel is decoded before summing because the curve is not linear. Half black
                // and half white averages to 0.5 in linear light, whereas decoding the encoded
                // mean of 0.5 would give about 0.21.
                mean.linear[c] += LumethSRGBDecode(encoded);
            }
            ++visited;
        }
    }
    if (visited == 0) return std::nullopt;
    for (int c = 0; c < 3; ++c) {
        mean.display[c] /= double(visited);
        mean.linear[c] /= double(visited);
    }
    return mean;
}

}  // namespace

std::array<double, 2> LumethCastTarget(double a, double b, std::int64_t declaration) {
    struct Reference {
        double firstHue, secondHue, lowestChroma, highestChroma;
    };
    static constexpr Reference kReferences[] = {
        {46, 54, 0.05, 0.114},     // skin
        {112, 148, 0.059, 0.171},  // foliage
        {226, 260, 0.03, 0.208},   // sky
    };
    // Also guards the table lookup below, whose index is the declaration minus 1.
    if (declaration < 1 || declaration > 3) return {0, 0};
    const Reference& reference = kReferences[declaration - 1];
    double hue = std::atan2(b, a) * 180 / std::numbers::pi;
    if (hue < 0) hue += 360;
    // The chroma is clamped even when the hue is already in range. A neutral pick declared as skin
    // therefore has a target away from the origin: hue 0 moves to 46 and chroma 0 to 0.05, about
    // (0.035, 0.036).
    const double chroma = std::clamp(std::hypot(a, b), reference.lowestChroma, reference.highestChroma);
    // Signed shortest turn from the pick's hue to the range's edge, in -180 to 180. Adding 540
    // keeps the fmod argument positive: hue 350 to edge 46 gives 236 - 180 = 56, across the 0
    // degree seam.
    const double toFirst = std::fmod(reference.firstHue - hue + 540, 360) - 180;
    const double toSecond = std::fmod(reference.secondHue - hue + 540, 360) - 180;
    double targetHue = hue;
    // The hue is in range when the first edge lies behind or at it and the second ahead or at it:
    // hue 50 for skin gives -4 and 4 and is kept.
    if (!(toFirst <= 0 && toSecond >= 0)) {
        targetHue = std::abs(toFirst) <= std::abs(toSecond) ? reference.firstHue : reference.secondHue;
    }
    const double radians = targetHue * std::numbers::pi / 180;
    return {chroma * std::cos(radians), chroma * std::sin(radians)};
}

LumethUVRect LumethClampedScopeRegion(const LumethUVRect& rect) {
    // The negated comparisons matter less here than the finite checks, which stop NaN or infinity
    // from reaching the min and max below. The default rectangle returned is the whole frame.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height) ||
        !(rect.width > 0) || !(rect.height > 0)) {
        return {};
    }
    const double x0 = std::max(rect.x, 0.0);
    const double y0 = std::max(rect.y, 0.0);
    // The far edge comes from the original x, so a rectangle from -0.5 with width 1 keeps only its
    // visible half: x 0, width 0.5.
    const double x1 = std::min(rect.x + rect.width, 1.0);
    const double y1 = std::min(rect.y + rect.height, 1.0);
    // A rectangle entirely outside the frame ends up with crossed edges, such as x0 = 1.2 and x1 =
    // 1, and falls back to the whole frame.
    if (!(x1 > x0) || !(y1 > y0)) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<LumethScopeReading> LumethScopeReadingFromBytes(const std::uint8_t* bytes, std::uint32_t width,
                                                              std::uint32_t height, const LumethScopeReadParams& params) {
    // Writing the stop test as a negation also refuses NaN limits, and a positive range keeps the
    // division in the tone binning valid.
    if (!bytes || width == 0 || height == 0 || params.binCount == 0 || !(params.maxStop > params.minStop)) {
        return std::nullopt;
    }
    const ChannelOrder order{params.redIndex, params.blueIndex};
    const std::uint64_t pixels = std::uint64_t(width) * height;
    // The same step is used on both axes, hence the square root. For 1920 × 1080, 2,073,600 /
    // 40,000 = 51.84, whose root of 7.2 rounds up to 8, giving 240 × 135 = 32,400 samples.
    const std::uint64_t stride =
        pixels <= kMaxSamples ? 1 : std::uint64_t(std::ceil(std::sqrt(double(pixels) / double(kMaxSamples))));
    const LumethUVRect& region = params.region;
    const bool wholeFrame = region.x <= kWholeFrameSlack && region.y <= kWholeFrameSlack &&
                            region.x + region.width >= 1 - kWholeFrameSlack &&
                            region.y + region.height >= 1 - kWholeFrameSlack;

    LumethScopeReading reading;
    const std::size_t chromaCount = LumethScopeReading::kChromaAngleBins * LumethScopeReading::kChromaRadiusBins;
    reading.toneBins.assign(params.binCount, 0);
    reading.chromaBins.assign(chromaCount, 0);
    std::vector<double> toneVisible, chromaVisible;
    if (!wholeFrame) {
        toneVisible.assign(params.binCount, 0);
        chromaVisible.assign(chromaCount, 0);
    }
    std::uint64_t insideCount = 0;
    std::uint64_t overCount = 0;
    // Matches the coordinate convention of LumethUV, with the last column at 1. A frame one pixel
    // wide uses 1 instead, which avoids 0 / 0 and puts its only column at 0.
    const double uScale = width > 1 ? double(width - 1) : 1.0;
    const double vScale = height > 1 ? double(height - 1) : 1.0;
    for (std::uint64_t y = 0; y < height; y += stride) {
        const double v = double(y) / vScale;
        for (std::uint64_t x = 0; x < width; x += stride) {
            const double u = double(x) / uScale;
            ++reading.sampleCount;
            // Must stay false for the whole frame: the visible histograms are empty vectors then,
            // and the increments below would write out of bounds.
            const bool inside = !wholeFrame && u >= region.x && u <= region.x + region.width && v >= region.y &&
                                v <= region.y + region.height;
            if (inside) ++insideCount;
            const std::uint8_t* pixel = bytes + (y * width + x) * 4;
            const double red = LumethSRGBDecode(pixel[order.red] / 255.0);
            const double green = LumethSRGBDecode(pixel[1] / 255.0);
            const double blue = LumethSRGBDecode(pixel[order.blue] / 255.0);

            const auto [a, b] = oklabAB(red, green, blue);
            // Colours beyond the scale are held at 1, so they collect in the outer ring instead of
            // being dropped.
            const double chroma = std::min(std::hypot(a, b) / kChromaScale, 1.0);
            if (chroma >= kLowestBinnedChroma) {
                double angle = std::atan2(b, a);
                // atan2 gives -π to π; the lower half is moved up so that the angle bins start at
                // 0 and run once around, 5 degrees each.
                if (angle < 0) angle += 2 * std::numbers::pi;
                const auto angleBin = std::min<std::uint64_t>(
                    std::uint64_t(angle / (2 * std::numbers::pi) * double(LumethScopeReading::kChromaAngleBins)),
                    LumethScopeReading::kChromaAngleBins - 1);
                // Rounds to the nearest ring, so ring 0 stays empty: the lowest chroma admitted,
                // 0.1, gives 1.6 and lands in ring 1. A chroma of 0.5 in angle bin 18 goes to ring
                // 6, index 18 × 12 + 6 = 222.
                const auto radiusBin = std::min<std::uint64_t>(std::uint64_t(chroma * 11 + 0.5), 11);
                const std::size_t index = angleBin * LumethScopeReading::kChromaRadiusBins + radiusBin;
                reading.chromaBins[index] += 1;
                if (inside) chromaVisible[index] += 1;
            }

            const double luminance = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
            // Black, which has no logarithm, and anything below minStop stay in bin 0. Each sample
            // thus lands in exactly one tone bin, and the bins add up to sampleCount.
            std::uint64_t toneBin = 0;
            if (luminance > 0) {
                const double stops = std::log2(luminance / kMidGrey);
                if (stops >= params.maxStop) {
                    toneBin = params.binCount - 1;
                    ++overCount;
                } else if (stops >= params.minStop) {
                    // With 96 bins from -7 to 5, a luminance of 0.09 is -1 stop and falls in bin 6
                    // / 12 × 96 = 48. The min guards against rounding up to binCount just below
                    // the top stop.
                    toneBin = std::min<std::uint64_t>(
                        std::uint64_t((stops - params.minStop) / (params.maxStop - params.minStop) * double(params.binCount)),
                        params.binCount - 1);
                }
            }
            reading.toneBins[toneBin] += 1;
            if (inside) toneVisible[toneBin] += 1;
        }
    }
    // A small region can fall between the sampled columns or rows. With no sample inside, the
    // reading is treated as unscoped and carries no visible histograms.
    reading.regionScoped = !wholeFrame && insideCount > 0;
    if (reading.regionScoped) {
        reading.toneBinsVisible = std::move(toneVisible);
        reading.chromaBinsVisible = std::move(chromaVisible);
    }

    if (const auto pick = neighbourhoodMean(bytes, width, height, params.pick, order)) {
        const auto [a, b] = oklabAB(pick->linear[0], pick->linear[1], pick->linear[2]);
        const auto target = LumethCastTarget(a, b, params.pickDeclaration);
        double castA = (a - target[0]) / kCastUnit;
        double castB = (b - target[1]) / kCastUnit;
        // Only lengths above 1 are scaled, which keeps the direction: an offset of (0.16, 0.12)
        // becomes (2, 1.5) with length 2.5, then (0.8, 0.6).
        const double length = std::hypot(castA, castB);
        if (length > 1) {
            castA /= length;
            castB /= length;
        }
        reading.chromaCast = {castA, castB};
        // Tests the pick point itself, not the samples. A cast outside the region is still stored
        // in chromaCast; castAvailable is what tells the reader not to use it.
        const bool pickInside = params.pick.u >= region.x && params.pick.u <= region.x + region.width &&
                                params.pick.v >= region.y && params.pick.v <= region.y + region.height;
        reading.castAvailable = !reading.regionScoped || pickInside;
    }
    if (const auto probe = neighbourhoodMean(bytes, width, height, params.probe, order)) reading.probedRGB = probe->display;
    reading.overRange = reading.sampleCount > 0 ? double(overCount) / double(reading.sampleCount) : 0;
    return reading;
}

// A command queue on one device and the texture the frames are copied into.
struct LumethScopeSampler::Staging {
    // Held weakly so that this cache does not itself keep a device alive. An expired device locks
    // to null, which differs from the caller's device and forces a rebuild.
    std::weak_ptr<GPUDevice> device;
    std::unique_ptr<GPUCommandQueue> queue;
    std::shared_ptr<GPUTexture> texture;
};

LumethScopeSampler::LumethScopeSampler()
    : measurement_(std::make_unique<Staging>()), immediate_(std::make_unique<Staging>()),
      alive_(std::make_shared<LumethScopeSampler*>(this)) {}

// Once the token is gone, a result still on its way fails to lock it and never follows the pointer
// to this object.
LumethScopeSampler::~LumethScopeSampler() { alive_.reset(); }

// Copies the public settings on the calling thread, so changing the pick or the visible region
// later does not affect a measurement already started.
std::optional<LumethScopeReadParams> LumethScopeSampler::canMeasure(const std::shared_ptr<GPUTexture>& texture,
                                                                    const std::shared_ptr<GPUDevice>& device,
                                                                    std::uint64_t binCount, double minStop,
                                                                    double maxStop) const {
    if (!texture || !device || binCount == 0 || !(maxStop > minStop) || texture->width() == 0 ||
        texture->height() == 0) {
        return std::nullopt;
    }
    const auto order = channelOrder(texture->pixelFormat());
    if (!order) {
        logWarning("[Grading] unsupported preview format " + std::to_string(unsigned(texture->pixelFormat())) +
                   ", no measurement");
        return std::nullopt;
    }
    LumethScopeReadParams params;
    params.binCount = binCount;
    params.minStop = minStop;
    params.maxStop = maxStop;
    params.region = LumethClampedScopeRegion(visibleUVRect);
    params.pick = pickUV;
    params.probe = probeUV;
    params.pickDeclaration = pickDeclaration;
    params.redIndex = order->red;
    params.blueIndex = order->blue;
    return params;
}

// Reuses the queue and texture while device, size and format stay the same, so repeated reads do
// not allocate. It must not run on a staging set whose copy is pending, since the next copy would
// write into the same texture.
bool LumethScopeSampler::ensureReadback(Staging& staging, const GPUTexture& texture,
                                        const std::shared_ptr<GPUDevice>& device) {
    try {
        if (staging.device.lock() != device || !staging.queue) {
            staging.queue = std::make_unique<GPUCommandQueue>(device);
            staging.device = device;
            // The old texture was made by the previous device, so it goes even if its size and
            // format would match.
            staging.texture.reset();
        }
        if (!staging.texture || staging.texture->width() != texture.width() ||
            staging.texture->height() != texture.height() || staging.texture->pixelFormat() != texture.pixelFormat()) {
            staging.texture = device->makeTexture(
                {texture.width(), texture.height(), texture.pixelFormat(), GPUTextureUsage::shaderRead, 1});
        }
        return true;
    } catch (const GPUError&) {
        // Leaves no texture behind, so the next call tries to create one again.
        staging.texture.reset();
        return false;
    }
}

namespace {

// Returns after the commit without waiting; the destination holds the frame only once the caller
// has waited on the returned buffer. The destination must have the source's size and format, which
// ensureReadback arranges.
std::unique_ptr<GPUCommandBuffer> encodeCopy(GPUCommandQueue& queue, const std::shared_ptr<GPUTexture>& source,
                                             const std::shared_ptr<GPUTexture>& destination) {
    auto commandBuffer = queue.commandBuffer();
    auto blit = commandBuffer->blitCommandEncoder();
    blit->copyTexture(source, {0, 0, source->width(), source->height()}, destination, 0, 0);
    blit->endEncoding();
    commandBuffer->commit();
    return commandBuffer;
}

std::optional<std::vector<std::uint8_t>> bytesOf(const GPUTexture& texture) {
    try {
        // Four bytes per pixel holds because channelOrder has already refused other formats. The
        // cast to size_t comes first so that the product is not computed in 32 bits.
        std::vector<std::uint8_t> bytes(std::size_t(texture.width()) * texture.height() * 4);
        texture.getBytes(bytes.data(), std::size_t(texture.width()) * 4, {0, 0, texture.width(), texture.height()});
        return bytes;
    } catch (const GPUError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

// Blocks the calling thread until the copy is done. The texture is dereferenced without a check,
// so callers must have ruled out null first.
std::optional<std::vector<std::uint8_t>> LumethScopeSampler::readbackBytes(Staging& staging,
                                                                           const std::shared_ptr<GPUTexture>& texture,
                                                                           const std::shared_ptr<GPUDevice>& device) {
    if (!ensureReadback(staging, *texture, device)) return std::nullopt;
    try {
        encodeCopy(*staging.queue, texture, staging.texture)->waitUntilCompleted();
    } catch (const GPUError&) {
        return std::nullopt;
    }
    return bytesOf(*staging.texture);
}

// Samples at the uv argument, not at the probeUV member, and returns the mean of encoded values. A
// uv that stands for no point gives nothing.
std::optional<std::array<double, 3>> LumethScopeSampler::probeTexture(const std::shared_ptr<GPUTexture>& texture,
                                                                      const std::shared_ptr<GPUDevice>& device,
                                                                      LumethUV uv) {
    if (!texture || !device || texture->width() == 0 || texture->height() == 0) return std::nullopt;
    const auto order = channelOrder(texture->pixelFormat());
    if (!order) {
        logWarning("[Pick] unsupported source format " + std::to_string(unsigned(texture->pixelFormat())) +
                   ", nothing to sample");
        return std::nullopt;
    }
    const auto bytes = readbackBytes(*immediate_, texture, device);
    if (!bytes) return std::nullopt;
    const auto mean = neighbourhoodMean(bytes->data(), texture->width(), texture->height(), uv, *order);
    if (!mean) return std::nullopt;
    return mean->display;
}

std::optional<std::array<double, 3>> LumethScopeSampler::probePixels(const std::uint8_t* rgba, std::uint32_t width,
                                                                      std::uint32_t height, LumethUV uv) {
    if (!rgba || width == 0 || height == 0) return std::nullopt;
    // The order for this format is a fixed case of channelOrder, so the optional always holds a
    // value here.
    const auto mean = neighbourhoodMean(rgba, width, height, uv, *channelOrder(GPUPixelFormat::rgba8Unorm));
    if (!mean) return std::nullopt;
    return mean->display;
}

// Does not look at readInFlight_, because it copies through immediate_ and can run while an
// asynchronous measurement is pending.
std::optional<LumethScopeReading> LumethScopeSampler::readTexture(const std::shared_ptr<GPUTexture>& texture,
                                                                  const std::shared_ptr<GPUDevice>& device,
                                                                  std::uint64_t binCount, double minStop,
                                                                  double maxStop) {
    const auto params = canMeasure(texture, device, binCount, minStop, maxStop);
    if (!params) return std::nullopt;
    const auto bytes = readbackBytes(*immediate_, texture, device);
    if (!bytes) return std::nullopt;
    return LumethScopeReadingFromBytes(bytes->data(), texture->width(), texture->height(), *params);
}

void LumethScopeSampler::readTextureAsync(const std::shared_ptr<GPUTexture>& texture,
                                          const std::shared_ptr<GPUDevice>& device, std::uint64_t binCount,
                                          double minStop, double maxStop, Completion completion) {
    if (!completion) return;
    const auto params = canMeasure(texture, device, binCount, minStop, maxStop);
    // The order of the tests matters: the flag is checked before ensureReadback, which could
    // otherwise replace the queue and texture that a pending measurement set up.
    if (!params || readInFlight_ || !ensureReadback(*measurement_, *texture, device)) {
        completion(std::nullopt);
        return;
    }
    if (!analysisQueue_) analysisQueue_ = std::make_unique<DispatchQueue>("com.vantrel.lumeth.scope");
    std::shared_ptr<GPUCommandBuffer> copy;
    try {
        copy = encodeCopy(*measurement_->queue, texture, measurement_->texture);
    } catch (const GPUError&) {
        completion(std::nullopt);
        return;
    }
    // Set only after the copy is committed, so the early returns above leave the sampler free for
    // another attempt.
    readInFlight_ = true;
    std::weak_ptr<LumethScopeSampler*> weak = alive_;
    // The block owns its own reference to the texture, so it can read the pixels even if the
    // sampler is destroyed meanwhile.
    const std::shared_ptr<GPUTexture> staging = measurement_->texture;
    // The copy is waited for, read back and analysed on the serial queue: the device may be busy
    // with a preview's next frame, which the main thread must not wait for. Only the reading comes
    // back to the main thread.
    analysisQueue_->async([copy, weak, staging, params = *params, completion] {
        copy->waitUntilCompleted();
        std::optional<LumethScopeReading> reading;
        // When the bytes cannot be read, the reading stays empty but still travels to the main
        // queue, where the flag is cleared.
        if (const auto bytes = bytesOf(*staging)) {
            reading = LumethScopeReadingFromBytes(bytes->data(), staging->width(), staging->height(), params);
        }
        DispatchQueue::main().async([weak, completion, reading = std::move(reading)] {
            // The flag is touched only on the main queue, so it needs no lock. If the sampler is
            // gone, the completion still runs, with nothing.
            const auto alive = weak.lock();
            if (!alive) return completion(std::nullopt);
            (*alive)->readInFlight_ = false;
            // Runs after the flag is cleared, so the completion may start the next measurement
            // directly. Nothing of the sampler is used afterwards, so it may also destroy it.
            completion(reading);
        });
    });
}

}  // namespace vantrel
