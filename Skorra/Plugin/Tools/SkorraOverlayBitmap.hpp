#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

class GPUDevice;
class GPUTexture;

// Translucent overlays of whole layers, rendered on the CPU into a picture the surfaces lay over
// their view: the preview of a path operation (operands red, results green) and a highlight of
// layers in one colour. Each layer is drawn at 45 % opacity as a group: its fill (even-odd) when it
// is closed, and its stroke, scaled with the view. Pure; any thread.

// An RGBA picture, 8 bits per channel, premultiplied alpha, top row first, 4 x width bytes a row.
struct SkorraOverlayBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> premultipliedRGBA;
};

// Where an object-space point (0..1, y down) lands in the picture, in pixels.
using SkorraOverlayMapper = std::function<std::array<double, 2>(simd::float2 objectPoint)>;

// `allLayers` are the layers the drawn ones sit among (for their enclosing groups); `referenceWidth`
// is the width in pixels that the layers' stroke widths are measured against. Nothing without a
// mapper or for a size below 1.
std::optional<SkorraOverlayBitmap> SkorraRenderPathOpFillBitmap(std::span<const QVBezierPath> operands,
                                                                std::span<const QVBezierPath> results,
                                                                std::span<const QVBezierPath> allLayers,
                                                                std::int64_t width, std::int64_t height,
                                                                const SkorraOverlayMapper& mapper, double fraction,
                                                                float aspect, double referenceWidth);
std::optional<SkorraOverlayBitmap> SkorraRenderLayerHighlightBitmap(std::span<const QVBezierPath> layers,
                                                                    std::span<const QVBezierPath> allLayers,
                                                                    std::int64_t width, std::int64_t height,
                                                                    const SkorraOverlayMapper& mapper,
                                                                    double fraction, float aspect,
                                                                    double referenceWidth, float red, float green,
                                                                    float blue);

// The picture as a new RGBA 8-bit texture for shader reads; nothing without a picture or device, for
// a size below 1 or one that does not match the picture.
std::shared_ptr<GPUTexture> SkorraFillBitmapToTexture(const SkorraOverlayBitmap* bitmap, GPUDevice* device,
                                                      std::int64_t width, std::int64_t height);

}  // namespace vantrel
