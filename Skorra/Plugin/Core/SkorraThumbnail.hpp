#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Small pictures of a drawing for instances that link to its layers: the whole drawing, or one
// layer with the groups around it, over a source frame, as JPEG.

// What a viewer shows: its layers, the clip fraction, its stroke-width scale (0 or less: 1) and
// the timeline of the layer being edited, which animates that layer instead of its stored one. The
// thumbnail renders from a copy; the viewer's own state is never changed.
struct SkorraThumbnailScene {
    std::vector<QVBezierPath> layers;
    double editFraction = 0.0;
    float strokeScaleOverride = 0.0f;
    SkorraTimelineOverride timelineOverride;
    // The viewer's pictures of image layers, so a bake does not read them again; null: the
    // thumbnail reads them itself.
    SkorraImageTextureCache* imageTextures = nullptr;
};

// A width x height JPEG (quality 0.85) of the scene's layers (pictures included) at fraction 0.5,
// upright, over
// `source` (opaque black without one); with a layer ID, only that layer (shown even when hidden)
// with its enclosing groups, or for a group its whole subtree. Strokes scale with the picture
// when the source is wider than 63 pixels. Nothing for a zero size, an unknown layer, or when the
// GPU or the encoder fails. Waits for the GPU; any thread.
std::optional<std::vector<std::uint8_t>> SkorraRenderThumbnailJPEG(const SkorraThumbnailScene& scene,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  const std::shared_ptr<GPUTexture>& source,
                                                                  const std::optional<std::string>& layerID);

}  // namespace vantrel
