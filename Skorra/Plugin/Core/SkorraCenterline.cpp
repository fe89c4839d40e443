#include "Skorra/Plugin/Core/SkorraCenterline.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "Platform/Graphics/VectorCanvas.hpp"
#include "Platform/Media/ImageDecoder.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"

namespace vantrel {
namespace {

constexpr double kDefaultAspect = 16.0 / 9.0;

// A layer point on the inner raster, in pixels from its top-left corner.
struct RasterPoint {
    double x = 0.0;
    double y = 0.0;
};

// Maps layer points onto an inner raster, whose first row is layer y = 1.
struct RasterMapping {
    double width = 0.0;
    double height = 0.0;
    RasterPoint operator()(QVFloat2 p) const { return {p.x * width, (1.0 - p.y) * height}; }
    RasterPoint operator()(QVFloat2 p, QVFloat2 offset) const { return (*this)({p.x + offset.x, p.y + offset.y}); }
};

// Adds each contour of the layer to the canvas path: a cubic where either end point is smooth,
// else a line; with `closing`, the segment back to the contour's first point as well.
enum class Closing { closed, open };
void addContours(VectorCanvas& canvas, const QVBezierPath& layer, const RasterMapping& map, Closing closing) {
    const std::vector<QVBezierPoint>& points = layer.points();
    const auto segment = [&](const QVBezierPoint& from, const QVBezierPoint& to) {
        const RasterPoint end = map(to.position);
        if (from.type == kQVPointTypeSmooth || to.type == kQVPointTypeSmooth) {
            const RasterPoint c1 = map(from.position, from.outHandle);
            const RasterPoint c2 = map(to.position, to.inHandle);
            canvas.curveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        } else {
            canvas.lineTo(end.x, end.y);
        }
    };
    for (std::size_t contour = 0; contour < layer.contourCount(); ++contour) {
        const QVIndexRange range = layer.contourRangeAtIndex(contour);
        if (range.length == 0)
            continue;
        const RasterPoint start = map(points[range.location].position);
        canvas.moveTo(start.x, start.y);
        for (std::size_t i = range.location + 1; i < range.location + range.length; ++i) {
            segment(points[i - 1], points[i]);
        }
        if (closing == Closing::closed) {
            segment(points[range.location + range.length - 1], points[range.location]);
            canvas.closePath();
        }
    }
}

CenterlineMask emptyMask(double aspect) {
    CenterlineMask mask;
    mask.innerWidth = CenterlineMaskWidth(aspect);
    mask.innerHeight = kCenterlineMaskHeight;
    mask.width = mask.innerWidth + 2;
    mask.height = mask.innerHeight + 2;
    mask.pixels.assign(std::size_t(mask.width) * std::size_t(mask.height), 0);
    return mask;
}

// Marks the inner pixel at (x, y) of the raster as ink.
void setInk(CenterlineMask& mask, int x, int y) {
    mask.pixels[std::size_t(y + 1) * std::size_t(mask.width) + std::size_t(x + 1)] = 1;
    ++mask.inkCount;
}

double pixelDistance(QVFloat2 a, QVFloat2 b, int innerWidth, int innerHeight) {
    return std::hypot(double(a.x - b.x) * innerWidth, double(a.y - b.y) * innerHeight);
}

// What one source's trace works with, measured once before the attempts.
struct TraceSetup {
    const CenterlineMask* skeleton = nullptr;
    const std::vector<std::uint8_t>* ink = nullptr;  // the mask before thinning
    double thickness = 4.0;                          // T, ink pixels per skeleton pixel
    double strokeWidthPixels = 4.0;                  // L, in raster pixels
    double joinDistance = 3.0;                       // J, in raster pixels
    double contactDistance = 2.0;                    // C, in raster pixels
};

// The open path of one attempt's chains, each free end lengthened by half the stroke width, which
// thinning took off it. Nothing when no chain has two points.
std::optional<QVBezierPath> pathOfChains(const std::vector<std::vector<QVBezierPoint>>& traced,
                                         const TraceSetup& setup) {
    std::vector<const std::vector<QVBezierPoint>*> chains;
    for (const auto& chain : traced) {
        if (chain.size() > 1)
            chains.push_back(&chain);
    }
    if (chains.empty())
        return std::nullopt;
    const int w = setup.skeleton->innerWidth;
    const int h = setup.skeleton->innerHeight;
    const auto distance = [w, h](QVFloat2 a, QVFloat2 b) { return pixelDistance(a, b, w, h); };
    const bool closed =
        chains.size() == 1 && distance(chains[0]->front().position, chains[0]->back().position) < setup.joinDistance;

    // An end is free unless another chain starts or ends right there (a junction the chains share).
    const auto isFree = [&](std::size_t self, QVFloat2 end) {
        if (closed)
            return false;
        for (std::size_t other = 0; other < chains.size(); ++other) {
            if (other == self)
                continue;
            if (distance(end, chains[other]->front().position) < setup.contactDistance ||
                distance(end, chains[other]->back().position) < setup.contactDistance) {
                return false;
            }
        }
        return true;
    };
    // The point half a stroke width beyond `end`, away from `inner`.
    const auto extension = [&](QVFloat2 inner, QVFloat2 end) -> std::optional<QVBezierPoint> {
        const double dx = double(end.x - inner.x) * w;
        const double dy = double(end.y - inner.y) * h;
        const double length = std::hypot(dx, dy);
        if (length < 1e-6)
            return std::nullopt;
        const double reach = setup.thickness / 2.0 / length;
        return QVBezierPoint{{static_cast<float>(end.x + dx * reach / w), static_cast<float>(end.y + dy * reach / h)},
                             {},
                             {},
                             kQVPointTypeCorner};
    };

    std::vector<QVBezierPoint> points;
    std::vector<std::uint32_t> contourStarts;
    for (std::size_t k = 0; k < chains.size(); ++k) {
        const std::vector<QVBezierPoint>& chain = *chains[k];
        if (!points.empty())
            contourStarts.push_back(static_cast<std::uint32_t>(points.size()));
        if (isFree(k, chain.front().position)) {
            if (auto extra = extension(chain[1].position, chain[0].position))
                points.push_back(*extra);
        }
        for (const QVBezierPoint& record : chain) {
            points.push_back(record.type == kQVPointTypeSmooth ? record
                                                               : QVBezierPoint{record.position, {}, {}, record.type});
        }
        if (isFree(k, chain.back().position)) {
            if (auto extra = extension(chain[chain.size() - 2].position, chain.back().position))
                points.push_back(*extra);
        }
    }
    if (points.size() < 2)
        return std::nullopt;
    const bool closeIt = closed && points.size() > 3;
    // A closed loop's last point lies on its first; the closing segment takes its place.
    if (closeIt)
        points.pop_back();
    QVBezierPath path;
    path.setBezierPoints(points, closeIt);
    path.setContourStarts(contourStarts);
    return path;
}

// How well the path, stroked at the measured width, covers the ink: shared pixels over pixels that
// either has.
double coverageScore(const QVBezierPath& path, const TraceSetup& setup) {
    const CenterlineMask& mask = *setup.skeleton;
    VectorCanvas canvas(static_cast<std::uint32_t>(mask.innerWidth), static_cast<std::uint32_t>(mask.innerHeight));
    addContours(canvas, path, {double(mask.innerWidth), double(mask.innerHeight)}, Closing::open);
    canvas.setColor(1, 1, 1);
    canvas.stroke(std::max(setup.strokeWidthPixels, 1.0), VectorCanvas::LineCap::round, VectorCanvas::LineJoin::round);
    const std::vector<std::uint8_t> stroked = canvas.alpha();
    std::size_t both = 0;
    std::size_t either = 0;
    for (int y = 0; y < mask.innerHeight; ++y) {
        for (int x = 0; x < mask.innerWidth; ++x) {
            const bool ink = (*setup.ink)[std::size_t(y + 1) * std::size_t(mask.width) + std::size_t(x + 1)] != 0;
            const bool covered = stroked[std::size_t(y) * std::size_t(mask.innerWidth) + std::size_t(x)] >= 128;
            both += ink && covered;
            either += ink || covered;
        }
    }
    return either == 0 ? 0.0 : double(both) / double(either);
}

QVBezierPath centerlineLayer(const QVBezierPath& source, QVBezierPath path, bool fromPicture, double strokeWidth) {
    QVBezierPath layer = std::move(path);
    SkorraCopyLayerPlacement(source, layer);
    layer.opacity = fromPicture ? 1.0f : source.opacity;
    layer.fillEnabled = false;
    layer.strokeEnabled = true;
    layer.strokeR = fromPicture ? 1.0f : source.fillR;
    layer.strokeG = fromPicture ? 1.0f : source.fillG;
    layer.strokeB = fromPicture ? 1.0f : source.fillB;
    layer.lineCap = 0;
    layer.lineJoin = 0;
    layer.strokeWidth = static_cast<float>(strokeWidth);
    layer.endWidth = static_cast<float>(strokeWidth);
    layer.name = SkorraLocalizedFormat("%@ Centerline", {source.name.empty() ? std::string("Path") : source.name});
    return layer;
}

// The centerline layer of one source's mask (thinned in place), or nothing when no attempt gave a path.
std::optional<QVBezierPath> traceSource(const QVBezierPath& source, CenterlineMask& mask, bool fromPicture,
                                        double outputHeight) {
    const std::vector<std::uint8_t> ink = mask.pixels;
    const double inkCount = double(mask.inkCount);
    TraceSetup setup;
    setup.skeleton = &mask;
    setup.ink = &ink;
    setup.thickness = CenterlineSkeletonize(mask);
    const auto trace = [&](const CenterlinePreset& preset) {
        return CenterlineTrace(mask.pixels, mask.width, mask.height, mask.innerWidth, mask.innerHeight, setup.thickness,
                               preset);
    };
    // The skeleton's length gives the average stroke width: ink area over centerline length.
    const double tracedLength = trace(kCenterlineMeasuringPreset).tracedLength;
    setup.strokeWidthPixels = tracedLength > 1.0 ? inkCount / tracedLength : setup.thickness;
    setup.joinDistance = std::max(1.5 * setup.thickness, 3.0);
    setup.contactDistance = std::max(0.4 * setup.thickness, 2.0);
    const double outputScale = outputHeight > 0.0 ? outputHeight / double(mask.innerHeight) : 1.0;
    const double strokeWidth = std::max(std::min(setup.strokeWidthPixels * outputScale, 400.0), 1.0);

    std::optional<QVBezierPath> kept;
    double keptScore = 0.0;
    for (const CenterlinePreset& preset : kCenterlineAttemptPresets) {
        std::optional<QVBezierPath> path = pathOfChains(trace(preset).chains, setup);
        if (!path)
            continue;
        const double score = coverageScore(*path, setup);
        // A looser fit must cover clearly better to win over a closer one.
        if (!kept || score > keptScore + 0.02) {
            kept = centerlineLayer(source, std::move(*path), fromPicture, strokeWidth);
            keptScore = score;
        }
    }
    return kept;
}

bool isPictureSource(const QVBezierPath& layer) {
    return layer.isImage && !layer.isGroup && !layer.imagePath.empty() && layer.rectShape().has_value();
}

bool isVectorSource(const QVBezierPath& layer) {
    return !layer.isImage && !layer.isGroup && layer.fillEnabled;
}

}  // namespace

int CenterlineMaskWidth(double aspect) {
    if (!(aspect > 0.01))
        return kCenterlineMaskHeight;
    const double width = std::min(double(kCenterlineMaskHeight) * aspect, double(kCenterlineMaxMaskWidth));
    return std::max(static_cast<int>(std::lround(width)), 8);
}

std::optional<CenterlineMask> CenterlineRasterize(const QVBezierPath& layer, double aspect) {
    if (layer.count() == 0)
        return std::nullopt;
    CenterlineMask mask = emptyMask(aspect);
    VectorCanvas canvas(static_cast<std::uint32_t>(mask.innerWidth), static_cast<std::uint32_t>(mask.innerHeight));
    addContours(canvas, layer, {double(mask.innerWidth), double(mask.innerHeight)}, Closing::closed);
    canvas.setColor(1, 1, 1);
    canvas.fill(VectorCanvas::FillRule::evenOdd);
    const std::vector<std::uint8_t> coverage = canvas.alpha();
    for (int y = 0; y < mask.innerHeight; ++y) {
        for (int x = 0; x < mask.innerWidth; ++x) {
            if (coverage[std::size_t(y) * std::size_t(mask.innerWidth) + std::size_t(x)] >= 128)
                setInk(mask, x, y);
        }
    }
    return mask;
}

std::optional<CenterlineMask> CenterlineBuildImageMask(const QVBezierPath& layer, double aspect) {
    const std::optional<QVShape> rect = layer.rectShape();
    if (!rect || layer.imagePath.empty())
        return std::nullopt;
    DecodedImage picture;
    try {
        picture = decodeImageFile(layer.imagePath, {.maxPixels = kSkorraImageMaxPixels});
    } catch (const MediaError&) {
        return std::nullopt;
    }
    CenterlineMask mask = emptyMask(aspect);
    const int w = mask.innerWidth;
    const int h = mask.innerHeight;
    VectorCanvas canvas(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    // Layer y runs down the frame but the raster's first row is layer y = 1, so the picture goes in
    // upside down: its first row at the rectangle's top edge (min.y), which lies low in the raster.
    const RasterMapping map{double(w), double(h)};
    const RasterPoint pictureTop = map({rect->min.x, rect->min.y});
    const RasterPoint pictureBottom = map({rect->max.x, rect->max.y});
    canvas.drawImage(picture.rgba, picture.width, picture.height, pictureTop.x, pictureTop.y,
                     pictureBottom.x - pictureTop.x, pictureBottom.y - pictureTop.y);
    const std::vector<std::uint8_t> pixels = canvas.premultipliedRGBA();
    const auto at = [&](int x, int y) { return &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]; };

    // A picture with a clear share of transparency inside its rectangle is a cut-out: its alpha is
    // the ink. An opaque one is a drawing on paper: its dark pixels are.
    const int rowBegin = std::clamp(static_cast<int>(std::floor((1.0 - rect->max.y) * h)), 0, h);
    const int rowEnd = std::clamp(static_cast<int>(std::ceil((1.0 - rect->min.y) * h)), 0, h);
    const int columnBegin = std::clamp(static_cast<int>(std::floor(rect->min.x * w)), 0, w);
    const int columnEnd = std::clamp(static_cast<int>(std::ceil(rect->max.x * w)), 0, w);
    std::size_t spanned = 0;
    std::size_t transparent = 0;
    for (int y = rowBegin; y < rowEnd; ++y) {
        for (int x = columnBegin; x < columnEnd; ++x) {
            ++spanned;
            transparent += at(x, y)[3] < 128;
        }
    }
    const bool cutOut = spanned > 0 && double(transparent) / double(spanned) > 0.15;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = at(x, y);
            const bool dark = 30 * int(p[0]) + 59 * int(p[1]) + 11 * int(p[2]) <= 12799;
            if (p[3] >= 128 && (cutOut || dark))
                setInk(mask, x, y);
        }
    }
    return mask;
}

std::optional<std::vector<std::string>> SkorraApplyCenterlineOp(std::vector<QVBezierPath>& layers,
                                                                const std::set<std::string>& selectedIDs,
                                                                double outputWidth, double outputHeight) {
    const double aspect = outputHeight > 0.0 ? outputWidth / outputHeight : kDefaultAspect;
    struct Traced {
        std::size_t index;
        bool fromPicture;
        QVBezierPath layer;
    };
    std::vector<Traced> traced;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const QVBezierPath& source = layers[i];
        const bool fromPicture = isPictureSource(source);
        if (!(fromPicture || isVectorSource(source)) || !selectedIDs.contains(source.layerID))
            continue;
        std::optional<CenterlineMask> mask =
            fromPicture ? CenterlineBuildImageMask(source, aspect) : CenterlineRasterize(source, aspect);
        if (!mask || mask->inkCount == 0)
            continue;
        if (std::optional<QVBezierPath> layer = traceSource(source, *mask, fromPicture, outputHeight)) {
            traced.push_back({i, fromPicture, std::move(*layer)});
        }
    }
    if (traced.empty())
        return std::nullopt;
    // From the last source back, so the indices of the earlier ones still hold.
    std::vector<std::string> newIDs;
    for (auto it = traced.rbegin(); it != traced.rend(); ++it) {
        const auto at = layers.begin() + static_cast<std::ptrdiff_t>(it->index);
        if (!it->fromPicture) {
            *at = it->layer;
        } else {
            layers.insert(at, it->layer);
        }
        if (!it->layer.layerID.empty())
            newIDs.push_back(it->layer.layerID);
    }
    return newIDs;
}

}  // namespace vantrel
