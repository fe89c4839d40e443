/*
 * Turns picture files into textures for drawing and into small alpha masks for hit testing, and
 * inverts the bilinear map of a four-cornered picture. Both picture forms are looked up in a
 * recency cache first and decoded through one helper that logs a failure and yields nothing.
 * Textures live in the caller's cache, masks in one shared by the process. Both keep the bottom
 * row first, so v = 0 means the same edge in either.
 */
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Platform/Media/ImageDecoder.hpp"
#include "Platform/Media/MediaError.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

constexpr std::uint32_t kMaskSide = 512;

// The decoded picture, or nothing (logged) when it cannot be read.
std::optional<DecodedImage> decodeLogged(const std::string& path, std::uint32_t maxSide) {
    try {
        return decodeImageFile(path, {.maxPixels = kSkorraImageMaxPixels, .maxSide = maxSide});
    } catch (const MediaError& e) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "Skorra: failed to decode image at %s",
                                     path.c_str());
        QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__, "Skorra: %s (%s)", e.what(), e.detail().c_str());
        return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<GPUTexture> SkorraImageTextureForPath(const std::string& path, GPUDevice& device,
                                                      SkorraImageTextureCache& cache, SkorraSurfaceEncoding encoding) {
    if (path.empty()) return nullptr;
    const GPUPixelFormat format = SkorraPictureTextureFormat(encoding);
    // One picture may be drawn on both kinds of surface; each kind has its texture.
    const std::string key = std::string(encoding == SkorraSurfaceEncoding::displayEncoded ? "d:" : "l:") + path;
    // A texture belongs to the device that made it. An entry from another device is passed over
    // here and replaced by the insert below, which uses the same key.
    if (auto cached = cache.find(key); cached && cached->deviceRegistryID() == device.registryID()) return cached;
    const std::optional<DecodedImage> picture = decodeLogged(path, 0);
    if (!picture) return nullptr;
    std::shared_ptr<GPUTexture> texture;
    try {
        texture = device.makeTexture(
            {picture->width, picture->height, format, GPUTextureUsage::shaderRead, 1});
        // Image tiles hold their bottom row first; pictures come top row first.
        texture->replaceRegion({0, 0, picture->width, picture->height}, picture->rgba.data(),
                               std::size_t(picture->width) * 4, GPURowOrder::reversed);
    } catch (const GPUError& e) {
        // Nothing is cached on failure, so the next call decodes the file again.
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "Skorra: no texture for image at %s (%s)",
                                     path.c_str(), e.detail().c_str());
        return nullptr;
    }
    cache.insert(key, texture, picture->rgba.size());
    return texture;
}

std::shared_ptr<const SkorraAlphaMask> SkorraImageAlphaMask(const std::string& path) {
    // Destroyed with the module; masks hold no GPU resources.
    static SkorraRecencyCache<std::shared_ptr<const SkorraAlphaMask>> masks(256);
    if (auto cached = masks.find(path)) return cached;
    // A failed decode leaves w and h at 0, and that empty mask is cached as well: later lookups
    // return it without reading the file until it is dropped.
    auto mask = std::make_shared<SkorraAlphaMask>();
    if (const std::optional<DecodedImage> picture = decodeLogged(path, kMaskSide)) {
        mask->w = picture->width;
        mask->h = picture->height;
        mask->bytes.resize(std::size_t(mask->w) * std::size_t(mask->h));
        // Row 0 of the mask is the picture's bottom row, as in the texture.
        for (std::int64_t y = 0; y < mask->h; ++y) {
            // With h = 4, mask row 0 is read from picture row 3. A pixel takes four bytes, alpha
            // last.
            const std::uint8_t* row = &picture->rgba[std::size_t(mask->h - 1 - y) * std::size_t(mask->w) * 4];
            for (std::int64_t x = 0; x < mask->w; ++x) mask->bytes[std::size_t(y * mask->w + x)] = row[x * 4 + 3];
        }
    }
    masks.insert(path, mask);
    return mask;
}

float SkorraSampleImageAlpha(const std::string& path, float u, float v) {
    const auto mask = SkorraImageAlphaMask(path);
    if (mask->w <= 0 || mask->h <= 0 || mask->bytes.empty()) return 1.0f;
    // std::clamp lets NaN through, and converting NaN to an integer is undefined, so NaN becomes 0
    // first.
    u = std::clamp(std::isnan(u) ? 0.0f : u, 0.0f, 1.0f);
    v = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
    // The cast drops the fraction: with w = 512, u = 0.5 gives 255.5 and so column 255, while u =
    // 1 gives 511, the last one.
    const auto x = static_cast<std::int64_t>(float(mask->w - 1) * u);
    const auto y = static_cast<std::int64_t>(float(mask->h - 1) * v);
    return float(mask->bytes[std::size_t(y * mask->w + x)]) / 255.0f;
}

bool SkorraInvBilinear(simd::float2& uv, simd::float2 p, simd::float2 a, simd::float2 b, simd::float2 c,
                       simd::float2 d) {
    const simd::float2 e = b - a;
    const simd::float2 f = d - a;
    const simd::float2 g = a - b + c - d;
    const simd::float2 h = p - a;
    auto cross = [](simd::float2 s, simd::float2 t) { return double(s.x) * t.y - double(s.y) * t.x; };
    // The map can be written h - v f = u (e + v g). The two sides are parallel, so their cross
    // product is zero; that removes u and leaves k2 v^2 + k1 v + k0 = 0.
    const double k2 = cross(g, f);
    const double k1 = cross(e, f) + cross(h, g);
    const double k0 = cross(h, e);
    // Takes u from the x axis, or from y when the x denominator vanishes, as it does for a
    // vertical edge. If both vanish, -1 fails the inside test.
    auto uFor = [&](double v) {
        double den = e.x + g.x * v;
        if (std::abs(den) > 1e-9) return (h.x - f.x * v) / den;
        den = e.y + g.y * v;
        if (std::abs(den) > 1e-9) return (h.y - f.y * v) / den;
        return -1.0;
    };
    auto inside = [](double t) { return t >= 0.0 && t <= 1.0; };
    double u = 0.0;
    double v = 0.0;
    if (std::abs(k2) < 1e-9) {
        // Opposite edges parallel: the equation in v is linear.
        if (std::abs(k1) < 1e-12) return false;
        // For corners (0,0), (2,0), (2,1), (0,1) and p = (1, 0.5), k1 = 2 and k0 = -1, so v = 0.5
        // and u = 0.5.
        v = -k0 / k1;
        u = uFor(v);
    } else {
        const double disc = k1 * k1 - 4.0 * k0 * k2;
        if (disc < 0.0) return false;
        v = (-k1 - std::sqrt(disc)) / (2.0 * k2);
        u = uFor(v);
        if (!inside(u) || !inside(v)) {
            v = (std::sqrt(disc) - k1) / (2.0 * k2);
            u = uFor(v);
        }
    }
    if (!inside(u) || !inside(v)) return false;
    uv = {float(u), float(v)};
    return true;
}

}  // namespace vantrel
