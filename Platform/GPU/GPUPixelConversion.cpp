/*
 * Converts numbers between 32-bit and 16-bit floats and turns texture contents into 8-bit RGBA.
 * The readback chooses its path by pixel format: 8-bit pictures are copied, with red and blue
 * swapped for BGRA, while half-float ones go through a temporary array and are widened and encoded
 * value by value. No state is kept between calls.
 */
#include "Platform/GPU/GPUPixelConversion.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Platform/GPU/GPUError.hpp"
#include "Platform/GPU/GPUVulkan.hpp"

namespace vantrel {

namespace {

// Clamping first makes light above 1 come out as 255. The curve is a straight line near black and
// a power above it: 0.5 encodes to about 0.735, stored as 188.
std::uint8_t linearToSRGB8(float value) {
    const double c = std::clamp(static_cast<double>(value), 0.0, 1.0);
    const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(encoded * 255.0));
}

}  // namespace

std::uint16_t GPUFloatToHalf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7fffff;
    if (exponent <= 0) return static_cast<std::uint16_t>(sign);  // tiny values flush to zero
    if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7c00);
    mantissa += 0x1000;  // round to nearest
    // Rounding can carry out of the mantissa, leaving it 0 with the exponent one higher. 65520 has
    // exponent 30 and mantissa 0x7ff000, so it carries to 31, which is infinity.
    if (mantissa & 0x800000) return static_cast<std::uint16_t>(sign | ((exponent + 1) << 10));
    return static_cast<std::uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

float GPUHalfToFloat(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    // Normal values get their implicit 1024 back: 0x3c00 is (0 + 1024) * 2^(15 - 25) = 1. Exponent
    // 0 has no implicit bit, so subnormals keep their value.
    float value = exponent == 0    ? std::ldexp(static_cast<float>(mantissa), -24)
                  : exponent == 31 ? INFINITY
                                   : std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    return (half & 0x8000) ? -value : value;
}

std::vector<std::uint8_t> GPUReadBackRGBA8(const GPUTexture& texture, GPURowOrder rowOrder) {
    const std::uint32_t width = texture.width(), height = texture.height();
    // Widened before multiplying: 32768 * 32768 * 4 would wrap to 0 in 32 bits.
    const std::size_t count = std::size_t(width) * height * 4;
    const GPUPixelFormat format = texture.pixelFormat();
    const bool eightBit = format == GPUPixelFormat::rgba8Unorm || format == GPUPixelFormat::rgba8UnormSRGB ||
                          format == GPUPixelFormat::bgra8Unorm || format == GPUPixelFormat::bgra8UnormSRGB;
    std::vector<std::uint8_t> rgba;
    // Rows the host reads in place are appended as they are: no pass to clear the picture first.
    if (!eightBit || !gpuAppendRows(texture, rowOrder, rgba)) {
        rgba.resize(count);
        if (eightBit) texture.getBytes(rgba.data(), std::size_t(width) * 4, {0, 0, width, height}, rowOrder);
    }
    switch (format) {
    case GPUPixelFormat::rgba8Unorm:
    case GPUPixelFormat::rgba8UnormSRGB: return rgba;
    case GPUPixelFormat::bgra8Unorm:
    case GPUPixelFormat::bgra8UnormSRGB:
        for (std::size_t i = 0; i < count; i += 4) std::swap(rgba[i], rgba[i + 2]);
        return rgba;
    case GPUPixelFormat::rgba16Float: {
        std::vector<std::uint16_t> halves(count);
        // A row takes 8 bytes per pixel: four halves of two bytes.
        texture.getBytes(halves.data(), std::size_t(width) * 8, {0, 0, width, height}, rowOrder);
        for (std::size_t i = 0; i < count; ++i) {
            const float value = GPUHalfToFloat(halves[i]);
            rgba[i] = (i % 4 == 3) ? static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255))
                                   : linearToSRGB8(value);
        }
        return rgba;
    }
    default:
        throw GPUError(GPUError::Kind::invalidArgument, "This picture cannot be read back as 8-bit colour.",
                       "pixel format " + std::to_string(static_cast<std::uint32_t>(texture.pixelFormat())));
    }
}

}  // namespace vantrel
