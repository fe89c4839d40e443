#pragma once

#include <cstdint>
#include <vector>

#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

// IEEE half floats, as 16-bit float textures hold them. Values too large for a half become
// infinity; values too small flush to zero.
std::uint16_t GPUFloatToHalf(float value);
float GPUHalfToFloat(std::uint16_t half);

// A texture's pixels as 8-bit RGBA, tightly packed, rows in `rowOrder`: 8-bit RGBA and BGRA as they
// are (BGRA swizzled), 16-bit float RGBA as linear light encoded to display (sRGB) values, alpha
// kept linear. Waits for the device like GPUTexture::getBytes. Throws GPUError invalidArgument for
// any other pixel format.
std::vector<std::uint8_t> GPUReadBackRGBA8(const GPUTexture& texture, GPURowOrder rowOrder = GPURowOrder::sameAsTexture);

}  // namespace vantrel
