#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GPU/GPUDevice.hpp"
#include "Skorra/Plugin/Core/SkorraRecencyCache.hpp"
#include "Skorra/Plugin/Core/SkorraSurfaceColour.hpp"
#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"

namespace vantrel {

// The picture of an image layer in the two forms the engine uses: a texture for drawing, and a
// small alpha mask for hit testing; and the inverse bilinear map that finds the picture point
// under a point of a transformed picture rectangle.
//
// Pictures come from project files and AI answers, so they are read only from regular files and
// decoded only up to kSkorraImageMaxPixels. A picture that cannot be read or decoded is logged and
// drawn as nothing; it is tried again on the next frame.

inline constexpr std::uint64_t kSkorraImageMaxPixels = 64ull * 1024 * 1024;

// Textures by picture path, the least recently used dropped beyond 32 textures or 1 GiB of pixels.
// The owner (a plug-in instance, the mini viewer) keeps one. Any thread.
class SkorraImageTextureCache : public SkorraRecencyCache<std::shared_ptr<GPUTexture>> {
public:
    static constexpr std::size_t kDefaultCountLimit = 32;
    static constexpr std::size_t kDefaultByteLimit = std::size_t(1) << 30;
    explicit SkorraImageTextureCache(std::size_t countLimit = kDefaultCountLimit,
                                     std::size_t byteLimit = kDefaultByteLimit)
        : SkorraRecencyCache(countLimit, byteLimit) {}
};

// The picture at `path` as a texture on the device for a surface of `encoding`: its 8-bit sRGB
// pixels, premultiplied, in the format SkorraPictureTextureFormat gives, the picture's full size,
// its bottom row first (as image tiles hold theirs). A cached texture of another device is
// replaced. Null for an empty path or a picture that cannot be decoded (logged with flag 2).
std::shared_ptr<GPUTexture> SkorraImageTextureForPath(const std::string& path, GPUDevice& device,
                                                      SkorraImageTextureCache& cache, SkorraSurfaceEncoding encoding);

// The alpha of a picture, at most 512 pixels on its longer side, rows bottom first. `w` 0 stands
// for a picture that cannot be decoded.
struct SkorraAlphaMask {
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::vector<std::uint8_t> bytes;
};

// The mask of the picture at `path`, from a process-wide cache of 256 masks (least recently used
// dropped). Any thread.
std::shared_ptr<const SkorraAlphaMask> SkorraImageAlphaMask(const std::string& path);

// The picture's alpha, 0..1, at (u, v) (clamped to 0..1; v = 0 is the picture's bottom row),
// nearest mask pixel. A picture that cannot be decoded counts as opaque everywhere.
float SkorraSampleImageAlpha(const std::string& path, float u, float v);

// Finds (u, v) with p = a + u(b - a) + v(d - a) + uv(a - b + c - d), for the quadrilateral a, b,
// c, d in order around it. True, with `uv` written, only when p lies inside (both within 0..1).
bool SkorraInvBilinear(simd::float2& uv, simd::float2 p, simd::float2 a, simd::float2 b, simd::float2 c,
                       simd::float2 d);

}  // namespace vantrel
