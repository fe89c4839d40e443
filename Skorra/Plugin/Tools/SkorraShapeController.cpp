/*
 * Turns one press, drag and release into a closed rectangle or ellipse layer. The press fixes the
 * start point, drags move the opposite corner once the pointer has travelled far enough, and the
 * release inserts the layer. The preview and the release both go through buildShape, so what was
 * drawn is what gets stored. The travel is measured in surface units, the box in snapped object
 * space.
 */
#include "Skorra/Plugin/Tools/SkorraShapeController.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Tools/SkorraPenController.hpp"

namespace vantrel {
namespace {

using simd::float2;

constexpr double kGrowSquared = 9;  // 3 units before a drag makes a shape
// Handle length of a cubic quarter circle, as a fraction of the radius.
constexpr double kCircleHandle = 0.5522847498307936;

float2 toFloat2(QVFloat2 p) { return {p.x, p.y}; }

}  // namespace

std::optional<QVBezierPath> SkorraMakeShapeLayer(SkorraShapeKind kind, float2 min, float2 max) {
    // Also refuses a box whose max lies below its min, since the difference is then negative.
    if (max.x - min.x < 1e-5f || max.y - min.y < 1e-5f) return std::nullopt;
    QVBezierPath layer = SkorraMakePenLayer();
    layer.name = SkorraLocalized(kind == SkorraShapeKind::ellipse ? "Ellipse" : "Rectangle");
    if (kind == SkorraShapeKind::rectangle) {
        // Clockwise on screen from the top left, as y points down.
        for (const float2 corner : {min, float2{max.x, min.y}, max, float2{min.x, max.y}}) {
            SkorraAppendPenAnchor(layer, corner, {}, {});
        }
    } else {
        const float cx = (min.x + max.x) / 2;
        const float cy = (min.y + max.y) / 2;
        const float rx = (max.x - min.x) / 2;
        const float ry = (max.y - min.y) / 2;
        // Each axis has its own handle length because the radii differ in object space even for a
        // circle on screen: rx 0.2 gives kx of about 0.11.
        const auto kx = static_cast<float>(kCircleHandle * rx);
        const auto ky = static_cast<float>(kCircleHandle * ry);
        // The anchors run right, bottom, left, top. Each out handle (the first of the two) points
        // towards the next anchor; swapping a pair would twist the curve into loops.
        SkorraAppendPenAnchor(layer, {cx + rx, cy}, {0, ky}, {0, -ky});
        SkorraAppendPenAnchor(layer, {cx, cy + ry}, {-kx, 0}, {kx, 0});
        SkorraAppendPenAnchor(layer, {cx - rx, cy}, {0, -ky}, {0, ky});
        SkorraAppendPenAnchor(layer, {cx, cy - ry}, {kx, 0}, {-kx, 0});
    }
    layer.setClosed(true);
    return layer;
}

bool SkorraShapeController::mouseDown(double x, double y, std::uint64_t modifiers) {
    startObj_ = curObj_ = surface_.penSnappedObjFromSurface(x, y);
    startSurf_ = {x, y};
    mods_ = modifiers;
    dragging_ = true;
    grew_ = false;
    return true;
}

void SkorraShapeController::mouseDragged(double x, double y, std::uint64_t modifiers) {
    if (!dragging_) return;
    // Stored before the distance test, and only by a press or drag: a modifier changed while the
    // pointer rests takes effect with the next drag event.
    mods_ = modifiers;
    if (!grew_) {
        const double dx = x - startSurf_.x;
        const double dy = y - startSurf_.y;
        // Exactly 3 units is enough (9 < 9 is false). Once grew_ is set, dragging back towards the
        // start still resizes the shape.
        if (dx * dx + dy * dy < kGrowSquared) return;
        grew_ = true;
    }
    curObj_ = surface_.penSnappedObjFromSurface(x, y);
}

void SkorraShapeController::mouseUp() {
    // Saved so that both flags can be cleared before any return and before the layer is written.
    const bool grew = grew_;
    dragging_ = false;
    grew_ = false;
    if (!grew) return;
    const auto shape = buildShape();
    if (!shape) return;
    const std::string id = shape->layerID;
    surface_.penMutateBlob([&](std::vector<QVBezierPath>& layers) { layers.insert(layers.begin(), *shape); }, id);
}

SkorraShapeController::Box SkorraShapeController::box() const {
    float2 c = curObj_ - startObj_;
    const double aspect = surface_.penCanvasAspect();
    const auto a = static_cast<float>(aspect > 0 ? aspect : 1.0);
    // The larger side, measured in object-space heights. With aspect 2, a drag of (0.1, -0.1)
    // gives f = 0.2 and c = (0.1, -0.2), which is 0.2 by 0.2 on screen.
    if (mods_ & SkorraPenMods::shift) {
        // Square on screen; a zero side counts as growing right or down.
        const float f = std::max(std::abs(c.x) * a, std::abs(c.y));
        c = {std::copysign(f / a, c.x == 0 ? 1.0f : c.x), std::copysign(f, c.y == 0 ? 1.0f : c.y)};
    }
    // Runs after Shift, so both together give a centred square. The box is twice the drag on each
    // axis.
    if (mods_ & SkorraPenMods::option) {
        const float2 extent{std::abs(c.x), std::abs(c.y)};
        return {startObj_ - extent, startObj_ + extent};
    }
    const float2 end = startObj_ + c;
    return {{std::min(startObj_.x, end.x), std::min(startObj_.y, end.y)},
            {std::max(startObj_.x, end.x), std::max(startObj_.y, end.y)}};
}

std::optional<QVBezierPath> SkorraShapeController::buildShape() const {
    const Box b = box();
    return SkorraMakeShapeLayer(kind_, b.min, b.max);
}

void SkorraShapeController::draw() {
    if (!dragging_ || !grew_) return;
    const auto shape = buildShape();
    if (!shape || shape->count() < 2) return;
    const std::size_t n = shape->count();
    // A rectangle needs just its corners (j = 0), giving 5 points with the closing one; an ellipse
    // gives 4 * 24 + 1 = 97.
    const int samples = kind_ == SkorraShapeKind::ellipse ? 24 : 1;
    std::vector<float2> points;
    points.reserve(n * static_cast<std::size_t>(samples) + 1);
    for (std::size_t i = 0; i < n; ++i) {
        for (int j = 0; j < samples; ++j) {
            points.push_back(toFloat2(shape->evaluatePointAtIndex(i, (i + 1) % n, static_cast<float>(j) / 24.0f)));
        }
    }
    points.push_back(points.front());
    surface_.penDrawCurve(points);
    for (const QVBezierPoint& point : shape->points()) {
        surface_.penDrawDot(toFloat2(point.position), false, false, false);
    }
}

}  // namespace vantrel
