// What the mini viewer draws over each frame for the tools: path editing, selection ghosts, the
// marquee, the layer list's hover highlight and the path-operation preview.

#include <algorithm>
#include <cmath>

#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathOperations.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "Skorra/Plugin/Tools/SkorraAnchorSelectionSync.hpp"
#include "Skorra/Plugin/Tools/SkorraMarqueeWalk.hpp"
#include "Skorra/Plugin/Tools/SkorraPathOverlay.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVPointOSC.hpp"

namespace vantrel {
namespace {

using simd::float2;

// Both dot scales go to the canvas as they are; handleScale() is not applied to them here, unlike
// the ring sizes in penDrawRing.
constexpr double kAnchorDotScale = 0.66;
constexpr double kHandleKnobScale = 0.5;
constexpr FxColor kToolCurve{1, 0.25, 0.25, 0.9};
constexpr FxColor kHandleLine{1, 1, 1, 0.85};
constexpr FxColor kMarqueeDash{1, 1, 1, 0.9};
constexpr FxColor kMarqueeGap{0, 0, 0, 0.6};
constexpr double kCurveHalfWidth = 1;
constexpr double kThinHalfWidth = 0.75;
// The marquee walk takes these two in the order dash, gap, so the pattern repeats every 6.5 units
// along the rectangle.
constexpr double kMarqueeDashLength = 4;
constexpr double kMarqueeGapLength = 2.5;
// The amber of the layer list's hover highlight.
constexpr float kHoverRed = 1, kHoverGreen = 0.72f, kHoverBlue = 0.1f;

// The pen surface passes float colors and the canvas takes FxColor, so these two helpers convert
// at the border. A constant such as kToolCurve makes the round trip: penColor narrows it, then
// penDrawColoredCurve widens it again.
FxColor fxColor(SkorraPenColor color) {
    return {color.x, color.y, color.z, color.w};
}

SkorraPenColor penColor(FxColor color) {
    return {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
            static_cast<float>(color.alpha)};
}

}  // namespace

// Grows handles with the viewer: a sizing height of 230 gives 1 and 460 gives 2, each then
// multiplied by pointHandleSizeScale(). With no canvas, or a height of zero or less, the first
// factor falls back to 1, so the result never collapses to zero on that account.
double SkorraMiniViewerRenderer::handleScale() const {
    const double height = penDrawCanvas_ ? penDrawCanvas_->oscSizingHeight() : 0;
    return (height > 0 ? height / 230.0 : 1.0) * pointHandleSizeScale();
}

// ---- Drawing methods of the pen surface -------------------------------------------------------

void SkorraMiniViewerRenderer::penDrawDot(float2 objectPoint, bool ghost, bool, bool active) {
    // drawToolOverlay sets the canvas for one pass and clears it afterwards. This guard, repeated
    // in the other drawing methods, turns a call outside the pass into a no-op.
    if (!penDrawCanvas_)
        return;
    const SkorraSurfacePoint p = penSurfacePointFromObj(objectPoint);
    // Active wins over ghost: an active dot gets the accent color unfaded, and ghost only lowers
    // the white fill's alpha to 0.4.
    const FxColor fill = active ? QVOSCColors::accent : FxColor{1, 1, 1, ghost ? 0.4 : 1.0};
    penDrawCanvas_->encodeToolDotAtPoint({p.x, p.y}, fill, kAnchorDotScale);
}

void SkorraMiniViewerRenderer::penDrawWarnDot(float2 objectPoint) {
    if (!penDrawCanvas_)
        return;
    const SkorraSurfacePoint p = penSurfacePointFromObj(objectPoint);
    penDrawCanvas_->encodeToolDotAtPoint({p.x, p.y}, QVOSCColors::warning, kAnchorDotScale);
}

void SkorraMiniViewerRenderer::penDrawRing(float2 objectPoint, bool maxed) {
    if (!penDrawCanvas_)
        return;
    const SkorraSurfacePoint p = penSurfacePointFromObj(objectPoint);
    // The ring takes no ghost argument; it fades with the "Corners" label instead. Fill and black
    // share the same alpha so that they fade together.
    const double alpha = ghostAlphaForLabel("Corners");
    const FxColor fill = QVFaded(maxed ? QVOSCColors::error : FxColor{1, 1, 1, 1}, alpha);
    const double s = handleScale();
    // All three sizes follow handleScale() so the ring keeps its proportions: at a scale of 2 they
    // become 7, 2.5 and 1.5.
    penDrawCanvas_->encodeToolRingAtPoint({p.x, p.y}, 3.5 * s, fill, {0, 0, 0, alpha}, 1.25 * s, 0.75 * s);
}

void SkorraMiniViewerRenderer::penDrawColoredCurve(std::span<const float2> objectPoints, SkorraPenColor color) {
    // A strip needs two points to form a segment, so an empty or single-point span draws nothing.
    if (!penDrawCanvas_ || objectPoints.size() < 2)
        return;
    std::vector<FxOSCPoint> points;
    points.reserve(objectPoints.size());
    for (const float2 o : objectPoints) {
        const SkorraSurfacePoint p = penSurfacePointFromObj(o);
        points.push_back({p.x, p.y});
    }
    penDrawCanvas_->encodeToolLineStripPoints(points, fxColor(color), kCurveHalfWidth);
}

void SkorraMiniViewerRenderer::penDrawCurve(std::span<const float2> objectPoints) {
    penDrawColoredCurve(objectPoints, penColor(kToolCurve));
}

void SkorraMiniViewerRenderer::penDrawSnappedLoop(std::span<const float2> objectPoints, SkorraPenColor color) {
    if (!penDrawCanvas_ || objectPoints.size() < 2)
        return;
    // Snapping has to happen in pixels, so points are multiplied by the backing scale, moved to a
    // pixel center and divided back. An unusable scale counts as 1, which also keeps the division
    // defined.
    const double scale = penDrawCanvas_->backingScaleFactor();
    const double k = scale > 0 ? scale : 1;
    std::vector<FxOSCPoint> points;
    points.reserve(objectPoints.size());
    for (const float2 o : objectPoints) {
        const SkorraSurfacePoint p = penSurfacePointFromObj(o);
        // With k = 2, x = 10.3 becomes 20.6, floors to 20, moves to 20.5 and returns as 10.25.
        // Using floor instead of a cast keeps the same direction for negative positions: -0.3
        // gives -0.25. No closing point is added, so the caller must repeat the first point to
        // close the loop.
        points.push_back({(std::floor(p.x * k) + 0.5) / k, (std::floor(p.y * k) + 0.5) / k});
    }
    penDrawCanvas_->encodeToolLineStripPoints(points, fxColor(color), kCurveHalfWidth);
}

void SkorraMiniViewerRenderer::penDrawHandle(float2 fromObject, float2 toObject) {
    if (!penDrawCanvas_)
        return;
    const SkorraSurfacePoint a = penSurfacePointFromObj(fromObject);
    const SkorraSurfacePoint b = penSurfacePointFromObj(toObject);
    const FxOSCPoint line[2] = {{a.x, a.y}, {b.x, b.y}};
    // The line goes first so the knob covers its end. Only the toObject end gets a knob; the other
    // end is left for the anchor's own dot.
    penDrawCanvas_->encodeToolLineStripPoints(line, kHandleLine, kThinHalfWidth);
    penDrawCanvas_->encodeToolDotAtPoint({b.x, b.y}, QVOSCColors::handle, kHandleKnobScale);
}

void SkorraMiniViewerRenderer::penDrawMarqueeRect(SkorraSurfaceRect rect) {
    if (!penDrawCanvas_)
        return;
    // The rectangle is already in surface coordinates, so it skips the object mapping used by the
    // other methods. Gaps are drawn too, in dark, so the outline stays visible over both light and
    // dark pictures.
    QVMiniViewerCanvas& view = *penDrawCanvas_;
    SkorraPenMarqueeWalk(
        [&](bool dash, double sx, double sy, double ex, double ey) {
            const FxOSCPoint piece[2] = {{sx, sy}, {ex, ey}};
            view.encodeToolLineStripPoints(piece, dash ? kMarqueeDash : kMarqueeGap, kThinHalfWidth);
        },
        kMarqueeDashLength, kMarqueeGapLength, rect);
}

// ---- The overlay pass ----------------------------------------------------------------------

// The pen's own hints are drawn last, over everything else.
void SkorraMiniViewerRenderer::drawToolOverlay(QVMiniViewerCanvas& view, const QVRect& contentRect) {
    setPenContentRect(contentRect);
    penDrawCanvas_ = &view;
    // An active shape tool owns the whole overlay: path editing, previews and pen are all skipped.
    if (shapeToolActive()) {
        shape_.draw();
    } else {
        // Runs before active() is read, so the branch below acts on whatever state this call
        // leaves behind.
        pen_.confirmIfContextLost();
        if (!pen_.active()) {
            const std::size_t selected = miniSelectedIDs().size();
            if (selected > 1) {
                drawMultiSelectHighlight();
            } else if (selected == 1) {
                drawSelectedPathEdit();
            }
            // Independent of the selection count, so a marquee started with nothing selected still
            // shows.
            if (pathEdit_.marqueeActive())
                penDrawMarqueeRect(pathEdit_.marqueeSurfaceRect());
        }
        // Both hover overlays run even while the pen is active. The layer highlight comes second
        // and so lies over the operation preview.
        drawPathOpHoverPreview();
        drawLayerHoverHighlight();
        pen_.draw();
    }
    // The view is borrowed from the caller for this pass only. An early return added above would
    // skip this line and leave the pointer set.
    penDrawCanvas_ = nullptr;
}

void SkorraMiniViewerRenderer::drawSelectedPathEdit() {
    if (!labelVisibleOrRevealing("Points") || !isConstantLabel("Points") || selectedLayerID_.empty())
        return;
    // A selection the host viewer published for this layer is taken over once.
    if (auto anchors = SkorraConsumeAnchorSelection(instanceUUID, penSurfaceTag(), selectedLayerID_)) {
        pathEdit_.setSelectedAnchorIndexes(std::move(anchors));
    }
    const std::vector<QVBezierPath> shown = layersAsShown();
    const auto found = std::find_if(shown.begin(), shown.end(),
                                    [&](const QVBezierPath& layer) { return layer.layerID == selectedLayerID_; });
    if (found == shown.end())
        return;
    // This is a reference into the local list, so shown must stay alive and unchanged until the
    // drawing below is done.
    const QVBezierPath& layer = *found;
    const double fraction = editFraction();
    // Points appear only for a path that has some, has stroke or fill switched on, and can be
    // edited at the current fraction. A selected path with both stroke and fill off shows none.
    if (layer.isImage || layer.isGroup || !(layer.strokeEnabled || layer.fillEnabled) || layer.points().empty() ||
        !SkorraPathGeometryEditableAtFraction(layer, fraction)) {
        return;
    }
    const bool ghost = ghostAlphaForLabel("Points") < 1;
    // The label alone activates the corner widgets in pathEdit_; drawing them further down also
    // requires the select tool.
    const bool corners = labelVisibleOrRevealing("Corners");
    pathEdit_.setCornerWidgetsActive(corners);
    const auto aspect = static_cast<float>(penCanvasAspect());
    const SkorraPenColor accent = penColor(QVOSCColors::accent);
    // Each guide runs from -0.5 to 1.5, so it extends half a unit past both ends of the 0 to 1
    // range. Both guides can show at once, and they are drawn before the path so its points stay
    // on top.
    if (pathEdit_.snapGuideShowX()) {
        const auto x = static_cast<float>(pathEdit_.snapGuideObjX());
        const float2 guide[2] = {{x, -0.5f}, {x, 1.5f}};
        penDrawColoredCurve(guide, accent);
    }
    if (pathEdit_.snapGuideShowY()) {
        const auto y = static_cast<float>(pathEdit_.snapGuideObjY());
        const float2 guide[2] = {{-0.5f, y}, {1.5f, y}};
        penDrawColoredCurve(guide, accent);
    }
    SkorraPathEditOverlay overlay;
    // The overlay keeps a pointer to the set inside pathEdit_, not a copy, so the selection must
    // not change before the draw call returns.
    overlay.selectedAnchors = &pathEdit_.selectedAnchors();
    overlay.ghost = ghost;
    overlay.cornerWidgets = corners && selectTool();
    SkorraDrawPathEditOSC(*this, shown, SkorraPathDrawnAtFraction(layer, fraction), overlay, fraction, aspect);
}

// Ghosted outlines (boxes for pictures) of every movable selected layer; groups draw nothing.
void SkorraMiniViewerRenderer::drawMultiSelectHighlight() {
    const auto ids = miniMovableSelectedIDs();
    const double fraction = editFraction();
    const auto aspect = static_cast<float>(penCanvasAspect());
    const std::vector<QVBezierPath> shown = layersAsShown();
    // Walking the layers instead of the ids draws the ghosts in layer order, and an id with no
    // shown layer is simply passed over.
    for (const QVBezierPath& layer : shown) {
        if (std::find(ids.begin(), ids.end(), layer.layerID) == ids.end())
            continue;
        if (layer.isImage) {
            SkorraDrawLayerBoxOSC(*this, shown, &layer, fraction, aspect);
        } else if (!layer.isGroup && !layer.points().empty() && SkorraPathGeometryEditableAtFraction(layer, fraction)) {
            SkorraPathEditOverlay overlay;
            overlay.ghost = true;
            overlay.cornerWidgets = false;
            SkorraDrawPathEditOSC(*this, shown, SkorraPathDrawnAtFraction(layer, fraction), overlay, fraction, aspect);
        }
    }
}

// Shared path for overlays built as bitmaps: it works out the size, the mapping and the reference
// width, then uploads the result. The callback runs at most once, before this method returns, so
// callers may capture their locals by reference.
void SkorraMiniViewerRenderer::drawBitmapOverlay(const BitmapRender& render) {
    if (!penDrawCanvas_)
        return;
    QVMiniViewerCanvas& view = *penDrawCanvas_;
    const QVSize drawable = view.drawableSize();
    const auto width = static_cast<std::int64_t>(drawable.width);
    const auto height = static_cast<std::int64_t>(drawable.height);
    if (width < 1 || height < 1)
        return;
    const double scale = view.backingScaleFactor();
    const double k = scale > 0 ? scale : 2;
    const SkorraOverlayMapper mapper = [this, k, height](float2 object) {
        const SkorraSurfacePoint p = penSurfacePointFromObj(object);
        // Scales to pixels and flips the vertical axis, as the bitmap counts y from the opposite
        // edge. With a height of 800 and k = 2, a surface y of 100 lands at 600.
        return std::array<double, 2>{p.x * k, static_cast<double>(height) - p.y * k};
    };
    // A known output width wins. Otherwise the render size supplies the aspect at a height of
    // 1080, so 1000 by 500 gives 2160; with neither, 1920 stands.
    double referenceWidth = 1920;
    if (outputWidth_ > 0) {
        referenceWidth = outputWidth_;
    } else if (renderWidth_ > 0 && renderHeight_ > 0) {
        referenceWidth = renderWidth_ / renderHeight_ * 1080;
    }
    const auto bitmap = render(width, height, mapper, referenceWidth);
    // An empty result means the callback has nothing to show, and no texture is made.
    if (!bitmap)
        return;
    if (auto texture = SkorraFillBitmapToTexture(&*bitmap, view.gpuDevice().get(), width, height)) {
        view.encodeToolFillTexture(texture);
    }
}

void SkorraMiniViewerRenderer::drawLayerHoverHighlight() {
    if (hoveredLayerID_.empty())
        return;
    const std::vector<QVBezierPath> shown = layersAsShown();
    std::vector<QVBezierPath> highlighted;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].layerID != hoveredLayerID_)
            continue;
        if (!shown[i].isGroup) {
            highlighted.push_back(shown[i]);
        } else {
            // A group has no outline of its own, so its non-group descendants are lit in its
            // place.
            for (const std::size_t member : SkorraLayerDescendantIndices(i, shown)) {
                if (!shown[member].isGroup)
                    highlighted.push_back(shown[member]);
            }
        }
        // Ids are taken as unique: the first match ends the search.
        break;
    }
    // Reached with nothing for an unknown id or a group without drawable members, which saves
    // rendering a blank bitmap.
    if (highlighted.empty())
        return;
    const double fraction = editFraction();
    const auto aspect = static_cast<float>(penCanvasAspect());
    drawBitmapOverlay(
        [&](std::int64_t width, std::int64_t height, const SkorraOverlayMapper& mapper, double referenceWidth) {
            return SkorraRenderLayerHighlightBitmap(highlighted, shown, width, height, mapper, fraction, aspect,
                                                    referenceWidth, kHoverRed, kHoverGreen, kHoverBlue);
        });
}

void SkorraMiniViewerRenderer::drawPathOpHoverPreview() {
    // These three are filled in by the tag lookup below, which also reports whether the hovered
    // button is a path operation at all.
    bool isOutline = false;
    bool isCenterline = false;
    std::int32_t booleanOp = 0;
    // Centerline tracing has no preview.
    if (!SkorraToolbarTagToPathOp(toolbar_.hoveredTag(), isOutline, booleanOp, isCenterline) || isCenterline)
        return;
    const double fraction = editFraction();
    const auto ids = miniSelectedIDs();
    const auto aspect = static_cast<float>(penCanvasAspect());
    drawBitmapOverlay([&](std::int64_t width, std::int64_t height, const SkorraOverlayMapper& mapper,
                          double referenceWidth) -> std::optional<SkorraOverlayBitmap> {
        // The 1080 fallback matches the height assumed for the reference width, so a derived 2160
        // pairs with 1080 and keeps the 2 to 1 aspect.
        const double referenceHeight = outputHeight_ > 0 ? outputHeight_ : 1080;
        // Works on layers itself, not on the layersAsShown() list the other overlays use. Copying
        // the ids into a set drops their selection order, so the preview cannot depend on it.
        const auto preview =
            SkorraPathOpPreview(layers, std::set<std::string>(ids.begin(), ids.end()), isOutline, booleanOp,
                                static_cast<float>(referenceWidth), static_cast<float>(referenceHeight), fraction);
        if (!preview)
            return std::nullopt;
        return SkorraRenderPathOpFillBitmap(preview->sources, preview->results, layers, width, height, mapper, fraction,
                                            aspect, referenceWidth);
    });
}

}  // namespace vantrel
