#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

class DispatchQueue;
class GPUCommandQueue;
class GPUDevice;
class GPUTexture;

// A point in texture coordinates: u = column / (width - 1), v = row / (height - 1), row 0 the first
// row in memory. A coordinate outside 0 to 1 stands for no point.
struct LumethUV {
    double u = -1;
    double v = -1;
    bool operator==(const LumethUV&) const = default;
};

struct LumethUVRect {
    double x = 0, y = 0, width = 1, height = 1;
    bool operator==(const LumethUVRect&) const = default;
};

// One measurement of a frame: a tone histogram in stops, a chroma histogram in OKLab hue and chroma,
// optionally the same two for the part of the frame the viewer shows, the colour cast at the pick
// point and the colour around the probe point. Histograms hold raw counts. A value.
struct LumethScopeReading {
    static constexpr std::uint64_t kChromaAngleBins = 72;
    static constexpr std::uint64_t kChromaRadiusBins = 12;

    bool regionScoped = false;
    // chromaCast holds a measurement: the pick was measured and, when region-scoped, lies in the region.
    bool castAvailable = false;
    std::vector<double> toneBins;
    double overRange = 0;  // share of samples at or above the top stop
    std::uint64_t sampleCount = 0;
    std::vector<double> chromaBins;  // index = angle bin × 12 + radius bin
    std::uint64_t chromaAngleBins = kChromaAngleBins;
    std::uint64_t chromaRadiusBins = kChromaRadiusBins;
    std::optional<std::vector<double>> chromaBinsVisible;
    std::optional<std::vector<double>> toneBinsVisible;
    std::optional<std::array<double, 3>> probedRGB;  // display-encoded, 0 to 1
    // The cast in the OKLab a-b plane, 1 = 0.08 OKLab units, at most length 1; (0, 0) when not measured.
    std::array<double, 2> chromaCast{0, 0};
};

// What the pick point is declared to be; other values behave like grey.
enum class LumethPickDeclaration : std::int64_t { grey = 0, skin = 1, foliage = 2, sky = 3 };

// The snapshot one measurement works from.
struct LumethScopeReadParams {
    std::uint64_t binCount = 96;
    double minStop = -7;
    double maxStop = 5;
    LumethUVRect region;  // already clamped to the unit square
    LumethUV pick;
    LumethUV probe;
    std::int64_t pickDeclaration = 0;
    std::uint64_t redIndex = 2;  // byte offsets within a pixel; green is always byte 1
    std::uint64_t blueIndex = 0;
};

// The analysis of a frame's bytes (rows of width × 4 bytes, sRGB-encoded 8-bit channels). At most
// about 40,000 pixels are sampled (every stride-th column of every stride-th row); pick and probe
// average the full-resolution 9 × 9 block around their point. Nothing for an empty frame, a bin
// count of 0 or an empty stop range. Pure; any thread.
std::optional<LumethScopeReading> LumethScopeReadingFromBytes(const std::uint8_t* bytes, std::uint32_t width,
                                                              std::uint32_t height, const LumethScopeReadParams& params);

// The neutral target of a cast measured at OKLab (a, b) for a pick declaration: the origin for grey;
// for skin, foliage and sky the declared hue range and chroma range, the pick's own hue when it lies
// in the range, else the nearer declared hue (the first on a tie).
std::array<double, 2> LumethCastTarget(double a, double b, std::int64_t declaration);

// The visible region a measurement uses: the rectangle clamped to the unit square when it is finite
// and not empty there, else the whole frame.
LumethUVRect LumethClampedScopeRegion(const LumethUVRect& rect);

// Measures what the grading panel's scopes show: copies a texture back from the GPU (8-bit RGBA or
// BGRA only), analyses it on the serial queue "com.vantrel.lumeth.scope" and hands the reading back
// on the main queue. One asynchronous measurement at a time. The synchronous probe and measurement
// copy through a staging texture of their own, so they never disturb what a pending asynchronous
// measurement reads. Main thread.
class LumethScopeSampler {
public:
    using Completion = std::function<void(std::optional<LumethScopeReading>)>;

    LumethScopeSampler();
    ~LumethScopeSampler();
    LumethScopeSampler(const LumethScopeSampler&) = delete;
    LumethScopeSampler& operator=(const LumethScopeSampler&) = delete;

    std::int64_t pickDeclaration = 0;
    LumethUV pickUV;
    LumethUV probeUV;
    LumethUVRect visibleUVRect;

    // The display-encoded mean colour of the 9 × 9 block around the point; waits for the GPU.
    std::optional<std::array<double, 3>> probeTexture(const std::shared_ptr<GPUTexture>& texture,
                                                      const std::shared_ptr<GPUDevice>& device, LumethUV uv);
    // The same from a picture already read back: rows of RGBA bytes, top row first, tightly packed.
    static std::optional<std::array<double, 3>> probePixels(const std::uint8_t* rgba, std::uint32_t width,
                                                            std::uint32_t height, LumethUV uv);
    // A whole measurement, waiting for the GPU.
    std::optional<LumethScopeReading> readTexture(const std::shared_ptr<GPUTexture>& texture,
                                                  const std::shared_ptr<GPUDevice>& device, std::uint64_t binCount,
                                                  double minStop, double maxStop);
    // Starts a measurement and returns at once; the completion runs on the main queue with the
    // reading, or at once with nothing when the measurement cannot start (bad input, one already in
    // flight). Nothing happens without a completion.
    void readTextureAsync(const std::shared_ptr<GPUTexture>& texture, const std::shared_ptr<GPUDevice>& device,
                          std::uint64_t binCount, double minStop, double maxStop, Completion completion);
    bool readInFlight() const { return readInFlight_; }

private:
    struct Staging;
    std::optional<LumethScopeReadParams> canMeasure(const std::shared_ptr<GPUTexture>& texture,
                                                    const std::shared_ptr<GPUDevice>& device, std::uint64_t binCount,
                                                    double minStop, double maxStop) const;
    bool ensureReadback(Staging& staging, const GPUTexture& texture, const std::shared_ptr<GPUDevice>& device);
    std::optional<std::vector<std::uint8_t>> readbackBytes(Staging& staging, const std::shared_ptr<GPUTexture>& texture,
                                                           const std::shared_ptr<GPUDevice>& device);

    std::unique_ptr<Staging> measurement_;  // the asynchronous measurement's copy
    std::unique_ptr<Staging> immediate_;    // the synchronous probe's and measurement's copy
    std::unique_ptr<DispatchQueue> analysisQueue_;
    bool readInFlight_ = false;
    std::shared_ptr<LumethScopeSampler*> alive_;
};

}  // namespace vantrel
