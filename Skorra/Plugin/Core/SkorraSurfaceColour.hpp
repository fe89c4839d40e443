#pragma once

#include <array>

#include "Platform/GPU/GPUTypes.hpp"
#include "VantrelKit/QVColorLanes.hpp"

namespace vantrel {

// How the surface a drawing lands on holds colour, and the layer colours in that form. Colours are
// picked in sRGB (0..1). An 8-bit frame holds those sRGB values as they are, so the drawing writes
// them unchanged (and blends in those values, as the clip under it is held); a float frame holds
// linear light, so they are decoded with the sRGB transfer function first. Either way a picked
// colour comes out as that colour, and a picture keeps its pixels. Pure; any thread.

enum class SkorraSurfaceEncoding {
    displayEncoded,  // sRGB values: 8-bit frames
    linearLight,     // float frames, and sRGB formats, which encode what is written to them
};

SkorraSurfaceEncoding SkorraSurfaceEncodingForFormat(GPUPixelFormat format);

// An sRGB channel (clamped to 0..1) as the surface takes it.
float SkorraSurfaceChannel(float srgb, SkorraSurfaceEncoding encoding);

// A gradient's ramp (sRGB, straight alpha) as the surface takes it; alpha is left as it is.
std::array<std::array<float, 4>, 64> SkorraSurfaceRamp(const QVColorRecord& colour, SkorraSurfaceEncoding encoding);

// The texture format of a picture's 8-bit sRGB pixels for the surface: read as they are for a
// display-encoded surface, decoded to linear light when sampled for a linear one.
GPUPixelFormat SkorraPictureTextureFormat(SkorraSurfaceEncoding encoding);

}  // namespace vantrel
