/*
 * Converts picked sRGB colours to what a render surface stores, with the pixel format choosing the
 * encoding and one channel conversion serving both single colours and gradient ramps.
 */
#include "Skorra/Plugin/Core/SkorraSurfaceColour.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

SkorraSurfaceEncoding SkorraSurfaceEncodingForFormat(GPUPixelFormat format) {
    switch (format) {
    case GPUPixelFormat::rgba8Unorm:
    case GPUPixelFormat::bgra8Unorm: return SkorraSurfaceEncoding::displayEncoded;
    default: return SkorraSurfaceEncoding::linearLight;
    }
}

float SkorraSurfaceChannel(float srgb, SkorraSurfaceEncoding encoding) {
    // A value that is not a number reads as 0, as the clamps of the shaders do.
    const float c = srgb > 0.0f ? std::min(srgb, 1.0f) : 0.0f;
    if (encoding == SkorraSurfaceEncoding::displayEncoded) return c;
    // The sRGB decoding curve, straight near black and a power above it: 0.5 becomes (0.555 /
    // 1.055) to the power 2.4, about 0.214.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::array<std::array<float, 4>, 64> SkorraSurfaceRamp(const QVColorRecord& colour, SkorraSurfaceEncoding encoding) {
    // Works on a copy, so the layer's record keeps its sRGB ramp for surfaces of the other
    // encoding.
    std::array<std::array<float, 4>, 64> ramp = colour.ramp;
    for (auto& entry : ramp) {
        for (std::size_t channel = 0; channel < 3; ++channel)
            entry[channel] = SkorraSurfaceChannel(entry[channel], encoding);
    }
    return ramp;
}

GPUPixelFormat SkorraPictureTextureFormat(SkorraSurfaceEncoding encoding) {
    return encoding == SkorraSurfaceEncoding::displayEncoded ? GPUPixelFormat::rgba8Unorm
                                                             : GPUPixelFormat::rgba8UnormSRGB;
}

}  // namespace vantrel
