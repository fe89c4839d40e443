/*
 * Renders layers as translucent RGBA pictures and copies such a picture into a GPU texture. The
 * two rendering functions differ in their layer lists and colours and share one path: render makes
 * the canvas and works out the stroke scale, drawLayers prepares each layer's geometry, and
 * addOutline traces it. Points are first projected with the layer's context and then placed by the
 * caller's mapper, which alone decides where they land in the picture.
 */
#include "Skorra/Plugin/Tools/SkorraOverlayBitmap.hpp"

#include <cmath>

#include "Platform/GPU/GPUDevice.hpp"
#include "Platform/Graphics/VectorCanvas.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"

namespace vantrel {
namespace {

constexpr double kLayerAlpha = 0.45;
// Straight steps per path segment; more steps make smoother curves at the cost of more projected
// points.
constexpr int kSegmentSamples = 16;

struct Color {
    float red, green, blue;
};

// Only 1 and 2 select a special cap; any other value gives butt, as it gives miter for joins
// below.
VectorCanvas::LineCap capOf(std::uint8_t cap) {
    return cap == 1 ? VectorCanvas::LineCap::round : cap == 2 ? VectorCanvas::LineCap::square : VectorCanvas::LineCap::butt;
}
VectorCanvas::LineJoin joinOf(std::uint8_t join) {
    return join == 1 ? VectorCanvas::LineJoin::round : join == 2 ? VectorCanvas::LineJoin::bevel : VectorCanvas::LineJoin::miter;
}

// Adds the layer's contours to the canvas's current path, in picture pixels.
void addOutline(VectorCanvas& canvas, const QVBezierPath& geometry, const SkorraProjCtx& context,
                const SkorraOverlayMapper& mapper) {
    auto place = [&](QVFloat2 p, bool first) {
        const auto at = mapper(SkorraProjectWithCtx(&context, {p.x, p.y}));
        if (first) {
            canvas.moveTo(at[0], at[1]);
        } else {
            canvas.lineTo(at[0], at[1]);
        }
    };
    for (std::size_t c = 0; c < geometry.contourCount(); ++c) {
        const QVIndexRange range = geometry.contourRangeAtIndex(c);
        // A single point has no segment. The test also keeps the unsigned subtractions of 1 and 2
        // below from wrapping round on short contours.
        if (range.length < 2) continue;
        // A closed contour has one more segment, from its last point back to the first: four
        // points give four segments when closed and three when open.
        const std::size_t segments = geometry.closed() ? range.length : range.length - 1;
        bool first = true;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t from = range.location + s;
            // The remainder makes the closing segment end at the contour's own first point: with
            // four points, the segment from 3 leads to 0.
            const std::size_t to = range.location + (s + 1) % range.length;
            // Samples run from 0 to 15/16 and leave out the end, which is the next segment's start
            // and would otherwise be added twice.
            for (int j = 0; j < kSegmentSamples; ++j) {
                place(geometry.evaluatePointAtIndex(from, to, static_cast<float>(j) / kSegmentSamples), first);
                first = false;
            }
        }
        if (geometry.closed()) {
            canvas.closePath();
        } else {
            // An open contour has no next segment to supply its end, so the last point is added
            // here. In a closed one, closePath draws that final piece.
            const std::size_t last = range.location + range.length - 2;
            place(geometry.evaluatePointAtIndex(last, last + 1, 1.0f), false);
        }
    }
}

void drawLayers(VectorCanvas& canvas, std::span<const QVBezierPath> layers, std::span<const QVBezierPath> allLayers,
                const SkorraOverlayMapper& mapper, double fraction, float aspect, double strokeScale, Color color) {
    for (const QVBezierPath& layer : layers) {
        if (layer.count() < 2) continue;
        // The layer is first taken at the given fraction, and its corners are then expanded on
        // that shape, so the rounding fits the geometry being drawn.
        const QVBezierPath geometry = SkorraPathByExpandingCorners(SkorraPathDrawnAtFraction(layer, fraction), aspect);
        // The context is built from the full layer list, not just the layers being drawn. It is
        // given a pointer to geometry, which must stay alive and in place while the outline is
        // traced.
        const SkorraProjCtx context = SkorraProjCtxMake(allLayers, &geometry, fraction, aspect);
        // Fill and stroke make one translucent group, so where they overlap it is not darker.
        canvas.beginTransparencyLayer();
        // Drawn opaque inside the group; the transparency is applied once, when the group ends.
        canvas.setColor(color.red, color.green, color.blue, 1);
        if (layer.closed()) {
            addOutline(canvas, geometry, context, mapper);
            // With the even-odd rule, a contour lying inside another cuts a hole, whichever way
            // the two run.
            canvas.fill(VectorCanvas::FillRule::evenOdd);
        }
        if (layer.strokeEnabled && layer.strokeWidth > 0) {
            addOutline(canvas, geometry, context, mapper);
            canvas.stroke(strokeScale * layer.strokeWidth, capOf(layer.lineCap), joinOf(layer.lineJoin));
        }
        canvas.endTransparencyLayer(kLayerAlpha);
    }
}

std::optional<SkorraOverlayBitmap> render(std::int64_t width, std::int64_t height, const SkorraOverlayMapper& mapper,
                                          double referenceWidth,
                                          const std::function<void(VectorCanvas&, double strokeScale)>& draw) {
    // Sizes are checked while still signed: cast first, a negative one would become a huge canvas.
    if (!mapper || width < 1 || height < 1) return std::nullopt;
    VectorCanvas canvas(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // Stays 1 without a reference width. Otherwise, a drawing area 960 pixels wide with a
    // reference width of 1920 gives 0.5, so a stroke of width 10 is drawn 5 pixels wide. The
    // absolute value keeps the scale positive when the mapper mirrors x.
    double strokeScale = 1;
    if (referenceWidth > 0) {
        // Picture pixels per drawing-area width, over the width the stroke widths are measured in.
        strokeScale = std::abs(mapper({1, 0.5f})[0] - mapper({0, 0.5f})[0]) / referenceWidth;
    }
    draw(canvas, strokeScale);
    return SkorraOverlayBitmap{canvas.width(), canvas.height(), canvas.premultipliedRGBA()};
}

}  // namespace

// Operands are drawn in red first and results in green over them, so red remains clearest where
// the operation takes something away.
std::optional<SkorraOverlayBitmap> SkorraRenderPathOpFillBitmap(std::span<const QVBezierPath> operands,
                                                                std::span<const QVBezierPath> results,
                                                                std::span<const QVBezierPath> allLayers,
                                                                std::int64_t width, std::int64_t height,
                                                                const SkorraOverlayMapper& mapper, double fraction,
                                                                float aspect, double referenceWidth) {
    return render(width, height, mapper, referenceWidth, [&](VectorCanvas& canvas, double strokeScale) {
        drawLayers(canvas, operands, allLayers, mapper, fraction, aspect, strokeScale, {1.0f, 0.2f, 0.2f});
        drawLayers(canvas, results, allLayers, mapper, fraction, aspect, strokeScale, {0.16f, 0.85f, 0.3f});
    });
}

// Draws one list of layers in the caller's colour; allLayers serves only the projection.
std::optional<SkorraOverlayBitmap> SkorraRenderLayerHighlightBitmap(std::span<const QVBezierPath> layers,
                                                                    std::span<const QVBezierPath> allLayers,
                                                                    std::int64_t width, std::int64_t height,
                                                                    const SkorraOverlayMapper& mapper,
                                                                    double fraction, float aspect,
                                                                    double referenceWidth, float red, float green,
                                                                    float blue) {
    return render(width, height, mapper, referenceWidth, [&](VectorCanvas& canvas, double strokeScale) {
        drawLayers(canvas, layers, allLayers, mapper, fraction, aspect, strokeScale, {red, green, blue});
    });
}

// Returns null unless the picture has exactly the requested size and four bytes per pixel. The
// upload reads that many bytes from a bare pointer, so a shorter buffer would be read past its
// end.
std::shared_ptr<GPUTexture> SkorraFillBitmapToTexture(const SkorraOverlayBitmap* bitmap, GPUDevice* device,
                                                      std::int64_t width, std::int64_t height) {
    if (!bitmap || !device || width < 1 || height < 1 || bitmap->width != width || bitmap->height != height ||
        bitmap->premultipliedRGBA.size() != static_cast<std::size_t>(width * height * 4)) {
        return nullptr;
    }
    GPUTextureDescriptor descriptor;
    descriptor.width = bitmap->width;
    descriptor.height = bitmap->height;
    descriptor.pixelFormat = GPUPixelFormat::rgba8Unorm;
    descriptor.usage = GPUTextureUsage::shaderRead;
    auto texture = device->makeTexture(descriptor);
    // The last argument is the length of a row in bytes: 1920 pixels take 7680.
    texture->replaceRegion({0, 0, bitmap->width, bitmap->height}, bitmap->premultipliedRGBA.data(),
                           std::size_t{bitmap->width} * 4);
    return texture;
}

}  // namespace vantrel
