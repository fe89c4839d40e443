/*
 * Turns mouse input in surface units into edits of the anchors, handles and corner radii of the
 * selected vector layer, and into anchor or layer selections. A press is hit-tested against the
 * layer as drawn at the edit fraction, and the result is kept as grab state with a copy of that
 * geometry. Each drag step maps the mouse back through the surface and the layer's projection,
 * rebuilds the geometry from that copy and shows it live. Mouse-up then commits the live layers or
 * resolves the marquee, and clears the grab state. Edits without a drag, such as deleting or
 * smoothing anchors, skip the live stage and go straight to the surface's stored layers.
 */
#include "Skorra/Plugin/Tools/SkorraPathEditController.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"
#include "Skorra/Plugin/Tools/SkorraPathEditGeometry.hpp"

namespace vantrel {
namespace {

using simd::float2;

// Hit radii in surface units, squared.
constexpr double kAnchorRadiusSquared = 100;  // 10 units
constexpr double kHandleRadiusSquared = 81;   // 9 units
// Also 9 units; a corner widget is only tried once handles and anchors have missed.
constexpr double kCornerRadiusSquared = 81;
constexpr double kSegmentRadiusSquared = 36;  // 6 units
// A plain distance, not a squared one: it is compared with the x and y differences separately.
constexpr double kAnchorSnapDistance = 8;
constexpr double kDoubleClickSeconds = 0.4;
// Straight chords per curve segment when looking for the nearest point on the path.
constexpr int kSegmentSamples = 24;

// Stays squared, so results must be compared with the squared radii above, never with a plain
// distance.
double distanceSquared(SkorraSurfacePoint a, SkorraSurfacePoint b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float2 toFloat2(QVFloat2 p) { return {p.x, p.y}; }
QVFloat2 toQV(float2 p) { return {p.x, p.y}; }

// Replaces the first layer with the same ID and stops; without a match the list stays as it was.
void replaceByID(std::vector<QVBezierPath>& layers, const QVBezierPath& replacement) {
    for (QVBezierPath& layer : layers) {
        if (layer.layerID == replacement.layerID) {
            layer = replacement;
            return;
        }
    }
}

}  // namespace

SkorraPathEditController::SkorraPathEditController(SkorraPenSurface& surface)
    : surface_(surface), clock_(SkorraMediaTimeSeconds) {}

// Asks the surface anew on every call and hands out a copy, so changing the result changes nothing
// until it is written back through the surface.
std::optional<QVBezierPath> SkorraPathEditController::editedLayer() const {
    const std::string layerID = surface_.penSelectedLayerID();
    if (layerID.empty()) return std::nullopt;
    auto layer = surface_.penLayerWithID(layerID);
    if (!layer || layer->isImage || layer->isGroup || !(layer->strokeEnabled || layer->fillEnabled) ||
        layer->count() == 0) {
        return std::nullopt;
    }
    return layer;
}

// Hit tests, insertion, removal and smoothing each ask this before they act. The drag steps do not
// ask again: they rely on a grab that was only granted while the layer was unlocked.
bool SkorraPathEditController::geometryLocked(const QVBezierPath& layer) const {
    return layer.locked || !SkorraPathGeometryEditableAtFraction(layer, surface_.penEditFraction());
}

float SkorraPathEditController::aspect() const { return static_cast<float>(surface_.penCanvasAspect()); }

// Goes from layer space to object space through the context, then to surface units. The context
// must have been made for the same geometry the point comes from, or the layer's projection will
// not match.
SkorraSurfacePoint SkorraPathEditController::surfaceOf(const SkorraProjCtx& context, float2 layerPoint) const {
    return surface_.penSurfacePointFromObj(SkorraProjectWithCtx(&context, layerPoint));
}

// Normalises the two corners, since a marquee can be pulled in any direction. From (50, 80) to
// (20, 100) gives x 20, y 80, width 30, height 20.
SkorraSurfaceRect SkorraPathEditController::marqueeSurfaceRect() const {
    return {std::min(marqueeStart_.x, marqueeEnd_.x), std::min(marqueeStart_.y, marqueeEnd_.y),
            std::abs(marqueeEnd_.x - marqueeStart_.x), std::abs(marqueeEnd_.y - marqueeStart_.y)};
}

// Returns the first match in index order, not the nearest one, and tries the out handle of an
// anchor before its in handle. Two passes are needed: with a single one, an early anchor could win
// over the handle of a later anchor.
SkorraPathEditController::Hit SkorraPathEditController::hitAt(double x, double y) const {
    const auto layer = editedLayer();
    if (!layer || geometryLocked(*layer)) return {};
    const double fraction = surface_.penEditFraction();
    const QVBezierPath working = SkorraPathDrawnAtFraction(*layer, fraction);
    const auto layers = surface_.penAllLayers();
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &working, fraction, aspect());
    const SkorraSurfacePoint mouse{x, y};

    // Handles win over anchors, but a handle shorter than the anchor's own radius is not offered.
    for (std::size_t i = 0; i < working.count(); ++i) {
        const QVBezierPoint point = working.pointAtIndex(i);
        const SkorraSurfacePoint anchor = surfaceOf(context, toFloat2(point.position));
        for (const bool isOut : {true, false}) {
            const QVFloat2 handle = isOut ? point.outHandle : point.inHandle;
            if (!SkorraHandleExists(handle)) continue;
            const SkorraSurfacePoint end =
                surfaceOf(context, {point.position.x + handle.x, point.position.y + handle.y});
            // The first test is strict: a handle whose end is exactly 10 units from its anchor
            // (100 > 100) is not offered, one at 11 units (121 > 100) is. This keeps short handles
            // from covering the anchor they belong to.
            if (distanceSquared(end, anchor) > kAnchorRadiusSquared &&
                distanceSquared(end, mouse) <= kHandleRadiusSquared) {
                return {SkorraPathEditHit::handle, i, isOut};
            }
        }
    }
    for (std::size_t i = 0; i < working.count(); ++i) {
        if (distanceSquared(surfaceOf(context, toFloat2(working.pointAtIndex(i).position)), mouse) <=
            kAnchorRadiusSquared) {
            return {SkorraPathEditHit::anchor, i, false};
        }
    }
    return {};
}

SkorraPathEditHit SkorraPathEditController::hitTest(double x, double y) const { return hitAt(x, y).kind; }

std::optional<std::size_t> SkorraPathEditController::cornerWidgetAt(double x, double y) const {
    if (!cornerWidgetsActive_) return std::nullopt;
    const auto layer = editedLayer();
    if (!layer || geometryLocked(*layer)) return std::nullopt;
    const double fraction = surface_.penEditFraction();
    const QVBezierPath working = SkorraPathDrawnAtFraction(*layer, fraction);
    const auto layers = surface_.penAllLayers();
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &working, fraction, aspect());
    for (std::size_t i = 0; i < working.count(); ++i) {
        // The widget's position is already in object space, so it goes directly to surface units
        // instead of through surfaceOf.
        const SkorraCornerWidget widget = SkorraCornerWidgetObjCtx(working, i, &context);
        if (widget.valid &&
            distanceSquared(surface_.penSurfacePointFromObj(widget.position), {x, y}) <= kCornerRadiusSquared) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<SkorraPathEditController::SegmentHit> SkorraPathEditController::segmentAt(double x, double y) const {
    const auto layer = editedLayer();
    if (!layer || geometryLocked(*layer)) return std::nullopt;
    const double fraction = surface_.penEditFraction();
    const QVBezierPath working = SkorraPathDrawnAtFraction(*layer, fraction);
    const std::size_t n = working.count();
    if (n < 2) return std::nullopt;
    const auto layers = surface_.penAllLayers();
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &working, fraction, aspect());
    // A closed path has one more segment, from the last anchor back to the first. With 4 anchors,
    // closed gives segments 0 to 3 and segment 3 joins anchors 3 and 0; open gives 0 to 2.
    const std::size_t segments = working.closed() ? n : n - 1;

    std::optional<SegmentHit> best;
    // Starting at the limit makes the search and the radius check one comparison: best stays empty
    // unless something is closer than that, and on a tie the earlier segment stays.
    double bestDistance = kSegmentRadiusSquared;
    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t next = (i + 1) % n;
        SkorraSurfacePoint previous = surfaceOf(context, toFloat2(working.evaluatePointAtIndex(i, next, 0.0f)));
        for (int k = 1; k <= kSegmentSamples; ++k) {
            const double t = static_cast<double>(k) / kSegmentSamples;
            const SkorraSurfacePoint current =
                surfaceOf(context, toFloat2(working.evaluatePointAtIndex(i, next, static_cast<float>(t))));
            double s = 0;
            const double d = SkorraDistPtToSeg(&s, x, y, previous.x, previous.y, current.x, current.y);
            if (d < bestDistance) {
                bestDistance = d;
                const double previousT = static_cast<double>(k - 1) / kSegmentSamples;
                // Turns the position s along the chord into a curve parameter by interpolating
                // between the chord's ends. For k = 7 and s = 0.5 it runs from 6/24 = 0.25 to 7/24
                // = 0.2917, giving t of about 0.2708.
                best = SegmentHit{i, previousT + (t - previousT) * s};
            }
            previous = current;
        }
    }
    return best;
}

bool SkorraPathEditController::segmentHit(double x, double y) const {
    return editedLayer() && hitAt(x, y).kind == SkorraPathEditHit::nothing && segmentAt(x, y).has_value();
}

// Tries targets in a fixed order: anchor or handle, then corner widget, then a marquee on whatever
// is left. Each branch sets only its own grab fields, so it depends on the previous mouse-up
// having reset grabCorner_ and marqueeActive_.
bool SkorraPathEditController::mouseDown(double x, double y, std::uint64_t modifiers) {
    didDrag_ = false;
    didEdit_ = false;
    dragMods_ = modifiers;
    const bool shift = (modifiers & SkorraPenMods::shift) != 0;
    const bool option = (modifiers & SkorraPenMods::option) != 0;
    const Hit hit = hitAt(x, y);
    // The geometry as drawn at mouse-down. The drag steps work from this copy, so their offsets do
    // not add up from one step to the next.
    const auto startGeometry = [this] {
        const auto layer = editedLayer();
        return layer ? std::optional(SkorraPathDrawnAtFraction(*layer, surface_.penEditFraction())) : std::nullopt;
    };

    if (hit.kind == SkorraPathEditHit::anchor) {
        const auto index = static_cast<std::int64_t>(hit.anchor);
        const double now = clock_();
        if (index == lastClickAnchor_ && now - lastClickTime_ < kDoubleClickSeconds) {
            // Forgetting the click makes a third one start a new pair. Clicks at 10.0 s and 10.3 s
            // toggle the anchor (0.3 < 0.4); one more at 10.5 s is a first click again. The toggle
            // is stored at once, so no drag starts.
            lastClickTime_ = 0;
            lastClickAnchor_ = -1;
            dragging_ = false;
            toggleSmoothAtIndex(hit.anchor);
            return true;
        }
        lastClickTime_ = now;
        lastClickAnchor_ = index;
        // Shift flips the anchor's membership. A plain click on an unselected anchor selects it
        // alone, while one on an already selected anchor leaves the selection as it is, so that
        // the whole group can be dragged.
        if (shift) {
            if (!selectedAnchors_.erase(hit.anchor)) selectedAnchors_.insert(hit.anchor);
        } else if (!selectedAnchors_.contains(hit.anchor)) {
            selectedAnchors_ = {hit.anchor};
        }
        grabAnchor_ = index;
        grabIsHandle_ = false;
        dragStartGeom_ = startGeometry();
        // Shift-deselecting an anchor must not start dragging it.
        dragging_ = selectedAnchors_.contains(hit.anchor);
        return true;
    }
    if (hit.kind == SkorraPathEditHit::handle) {
        // A press on a handle breaks the click pair, so the next click on an anchor counts as a
        // first one.
        lastClickAnchor_ = -1;
        grabAnchor_ = static_cast<std::int64_t>(hit.anchor);
        grabIsHandle_ = true;
        grabHandleIsOut_ = hit.handleIsOut;
        dragStartGeom_ = startGeometry();
        dragging_ = true;
        return true;
    }
    if (const auto corner = cornerWidgetAt(x, y)) {
        grabCorner_ = static_cast<std::int64_t>(*corner);
        grabAnchor_ = -1;
        dragStartGeom_ = startGeometry();
        dragging_ = true;
        return true;
    }
    lastClickAnchor_ = -1;
    // Shift and Option keep the selection because the marquee will add to it or take from it;
    // otherwise the anchors found at mouse-up are added to an empty set.
    if (!shift && !option) selectedAnchors_.clear();
    marqueeStart_ = marqueeEnd_ = {x, y};
    marqueeActive_ = true;
    dragging_ = true;
    grabAnchor_ = -1;
    return true;
}

void SkorraPathEditController::mouseDragged(double x, double y, std::uint64_t modifiers) {
    if (!dragging_) return;
    didDrag_ = true;
    // Modifiers are taken afresh at each step, so pressing or releasing a key during the drag
    // takes effect with the next move. The marquee uses the last value at mouse-up.
    dragMods_ = modifiers;
    // The guides belong to one step; snapAnchorTarget raises them again if the new position still
    // snaps.
    snapGuideShowX_ = snapGuideShowY_ = false;
    if (marqueeActive_) {
        marqueeEnd_ = {x, y};
        return;
    }
    if (grabCorner_ >= 0) {
        dragCorner(x, y);
        return;
    }
    dragAnchorOrHandle(x, y);
}

void SkorraPathEditController::dragAnchorOrHandle(double x, double y) {
    if (!dragStartGeom_ || grabAnchor_ < 0 || static_cast<std::size_t>(grabAnchor_) >= dragStartGeom_->count()) return;
    const std::size_t grabbed = static_cast<std::size_t>(grabAnchor_);
    const QVBezierPath& start = *dragStartGeom_;
    const double fraction = surface_.penEditFraction();
    const float aspectValue = aspect();
    const auto layers = surface_.penAllLayers();
    didEdit_ = true;

    // Every step starts again from the geometry at mouse-down.
    const float2 target = grabIsHandle_ ? surface_.penObjFromSurface(x, y) : surface_.penSnappedObjFromSurface(x, y);
    // Both kinds of target are in object space. They must be brought back into the layer's own
    // space before the anchor position can be subtracted from them.
    float2 t = SkorraUnprojectLayerPointObj(layers, &start, fraction, aspectValue, target.x, target.y);
    QVBezierPath edited = start;
    const QVBezierPoint grabbedPoint = start.pointAtIndex(grabbed);
    const float2 anchor = toFloat2(grabbedPoint.position);

    if (grabIsHandle_) {
        const auto delta = SkorraConstrainHandleDelta(dragMods_, t - anchor, aspectValue);
        if (!delta) return;
        const QVFloat2 handle = toQV(*delta);
        // The opposite handle gets the same length in the opposite direction: a delta of (0.1,
        // -0.05) is mirrored to (-0.1, 0.05).
        const QVFloat2 mirrored{-delta->x, -delta->y};
        const bool keepOpposite = (dragMods_ & SkorraPenMods::control) != 0;  // Control breaks the symmetry
        edited.setType(kQVPointTypeSmooth, grabbed);
        if (grabHandleIsOut_) {
            edited.setOutHandle(handle, grabbed);
            if (!keepOpposite) edited.setInHandle(mirrored, grabbed);
        } else {
            edited.setInHandle(handle, grabbed);
            if (!keepOpposite) edited.setOutHandle(mirrored, grabbed);
        }
        showLive(edited);
        return;
    }

    // Only the shift flag is passed on, whatever else is held. The constrained delta is measured
    // from where the anchor was at mouse-down, not from the previous step.
    if (dragMods_ & SkorraPenMods::shift) {
        if (const auto locked = SkorraConstrainHandleDelta(SkorraPenMods::shift, t - anchor, aspectValue)) {
            t = anchor + *locked;
        }
    }
    // Runs after the shift constraint, so snapping starts from the constrained point. A path with
    // one anchor has no other to snap to.
    if ((dragMods_ & SkorraPenMods::command) && start.count() > 1) t = snapAnchorTarget(t, layers, fraction);
    const float2 delta = t - anchor;
    // The selected anchors share one delta and so keep their arrangement. If the grabbed one goes
    // from (0.2, 0.3) to (0.25, 0.3), another at (0.6, 0.6) goes to (0.65, 0.6). With an empty
    // selection the grabbed anchor moves alone.
    const SkorraAnchorIndexSet moving = selectedAnchors_.empty() ? SkorraAnchorIndexSet{grabbed} : selectedAnchors_;
    for (const std::size_t index : moving) {
        // The selection can be set from outside without a range check, so an index may lie past
        // the last point.
        if (index >= start.count()) continue;
        edited.moveAtIndex(index, toQV(toFloat2(start.pointAtIndex(index).position) + delta));
    }
    showLive(edited);
}

// Aligns each axis on its own with the nearest anchor that is not moving, measured in surface
// units so that the reach does not depend on zoom. Needs dragStartGeom_ and a valid grabAnchor_,
// which dragAnchorOrHandle has checked.
float2 SkorraPathEditController::snapAnchorTarget(float2 target, const std::vector<QVBezierPath>& layers,
                                                  double fraction) {
    const QVBezierPath& start = *dragStartGeom_;
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &start, fraction, aspect());
    const SkorraSurfacePoint moved = surfaceOf(context, target);
    const auto grabbed = static_cast<std::size_t>(grabAnchor_);
    double bestX = kAnchorSnapDistance;
    double bestY = kAnchorSnapDistance;
    std::optional<double> snapX;
    std::optional<double> snapY;
    for (std::size_t i = 0; i < start.count(); ++i) {
        // Anchors that move along are left out: their mouse-down positions are no longer where
        // they will be.
        if (i == grabbed || selectedAnchors_.contains(i)) continue;
        const SkorraSurfacePoint other = surfaceOf(context, toFloat2(start.pointAtIndex(i).position));
        if (std::abs(other.x - moved.x) < bestX) {
            bestX = std::abs(other.x - moved.x);
            snapX = other.x;
        }
        if (std::abs(other.y - moved.y) < bestY) {
            bestY = std::abs(other.y - moved.y);
            snapY = other.y;
        }
    }
    if (!snapX && !snapY) return target;
    // An axis without a match keeps its own coordinate. With the target at (100, 50) and others at
    // (105, 200) and (97, 300), x snaps to 97 (3 < 5) and y stays 50. A distance of exactly 8 does
    // not snap.
    const float2 object = surface_.penObjFromSurface(snapX.value_or(moved.x), snapY.value_or(moved.y));
    snapGuideShowX_ = snapX.has_value();
    snapGuideShowY_ = snapY.has_value();
    snapGuideObjX_ = object.x;
    snapGuideObjY_ = object.y;
    return SkorraUnprojectLayerPointObj(layers, &start, fraction, aspect(), object.x, object.y);
}

void SkorraPathEditController::dragCorner(double x, double y) {
    if (!dragStartGeom_) return;
    const QVBezierPath& start = *dragStartGeom_;
    const double fraction = surface_.penEditFraction();
    const float aspectValue = aspect();
    const auto layers = surface_.penAllLayers();
    const auto grabbed = static_cast<std::size_t>(grabCorner_);
    // Measured on the mouse-down geometry, so corner, offset and maximum stay fixed while the
    // radius changes.
    const SkorraCornerWidget widget = SkorraCornerWidgetObj(layers, start, grabbed, fraction, aspectValue);
    if (!widget.valid) return;
    didEdit_ = true;

    float2 mouse = surface_.penObjFromSurface(x, y);
    // Scaling x by the aspect puts both axes in the same unit, which the dot product below needs.
    mouse.x *= aspectValue;
    const float2 along = mouse - widget.corner;
    // The distance along the bisector, less the widget's offset. With along (0.06, 0.08), bisector
    // (0.6, 0.8) and offset 0.02 it is 0.036 + 0.064 - 0.02 = 0.08. Pulling back past the offset
    // goes negative and is clamped to radius 0.
    const float travel = along.x * widget.bisector.x + along.y * widget.bisector.y - widget.offset;
    const float radius = std::clamp(travel, 0.0f, widget.maxRadius) * widget.inverseScale;

    SkorraAnchorIndexSet indices;
    // Shift rounds all corners. Otherwise the selection is used only if it has at least two
    // anchors and includes the grabbed one; if not, the grabbed corner changes alone.
    if (dragMods_ & SkorraPenMods::shift) {
        for (std::size_t i = 0; i < start.count(); ++i) indices.insert(i);
    } else if (selectedAnchors_.size() >= 2 && selectedAnchors_.contains(grabbed)) {
        indices = selectedAnchors_;
    } else {
        indices = {grabbed};
    }
    QVBezierPath edited = start;
    for (const std::size_t index : indices) {
        if (index >= start.count()) continue;
        const SkorraCornerWidget own =
            index == grabbed ? widget : SkorraCornerWidgetObj(layers, start, index, fraction, aspectValue);
        if (!own.valid) continue;
        // Each corner has its own limit. For a radius of 0.1, a corner with maxRadius 0.04 and
        // inverseScale 2 stops at 0.08 while a roomier one takes the full 0.1.
        edited.setCornerRadius(std::min(own.maxRadius * own.inverseScale, radius), index);
    }
    showLive(edited);
}

// Writes the edited geometry into a copy of the layer list and shows that; mouseUp commits it.
void SkorraPathEditController::showLive(const QVBezierPath& edited) {
    const auto layer = editedLayer();
    if (!layer) return;
    auto layers = surface_.penAllLayers();
    replaceByID(layers, SkorraPathByWritingWorkingGeometry(*layer, edited, surface_.penEditFraction()));
    surface_.penSetLiveLayers(std::move(layers));
}

void SkorraPathEditController::mouseUp() {
    snapGuideShowX_ = snapGuideShowY_ = false;
    if (marqueeActive_) {
        // Must run while the marquee corners and didDrag_ still describe this gesture, and before
        // the selection is published below.
        finishMarquee();
        marqueeActive_ = false;
    } else if (dragging_ && didEdit_) {
        // Needs didEdit_, so a press and release without a change commits nothing. penInsert sets
        // that flag itself, which is why a new anchor is stored even if it is never moved.
        surface_.penCommitLiveLayers();
    }
    dragging_ = false;
    grabAnchor_ = -1;
    grabCorner_ = -1;
    dragStartGeom_.reset();
    publish();
}

std::vector<std::string> SkorraPathEditController::layerIDsFullyInsideRect(SkorraSurfaceRect rect) const {
    std::vector<std::string> inside;
    if (rect.isEmpty()) return inside;
    const auto layers = surface_.penAllLayers();
    const auto skipped = surface_.penNonSelectableLayerIDs();
    const double fraction = surface_.penEditFraction();
    const float aspectValue = aspect();
    for (const QVBezierPath& layer : layers) {
        if (layer.layerID.empty() || layer.hidden || (skipped && skipped->contains(layer.layerID))) continue;
        std::vector<float2> points;
        // Images and layers with fewer than two points are measured by the corners of their
        // rectangle, or of the unit square when they have none. Other layers are measured by their
        // anchors alone, so a curve or stroke reaching beyond them does not count.
        if (layer.isImage || layer.count() < 2) {
            const auto box = layer.rectShape();
            const float2 low = box ? toFloat2(box->min) : float2{0, 0};
            const float2 high = box ? toFloat2(box->max) : float2{1, 1};
            points = {low, {high.x, low.y}, high, {low.x, high.y}};
        } else {
            const QVBezierPath drawn = SkorraPathDrawnAtFraction(layer, fraction);
            for (const QVBezierPoint& point : drawn.points()) points.push_back(toFloat2(point.position));
        }
        std::vector<float2> projected(points.size());
        SkorraProjectLayerPointsObj(layers, &layer, points.data(), projected.data(), points.size(), fraction,
                                    aspectValue);
        // The inverted start values let the first point set all four bounds. Without any points
        // they stay infinite, and the finite check below leaves the layer out.
        double minX = std::numeric_limits<double>::infinity();
        double minY = minX;
        double maxX = -minX;
        double maxY = -minX;
        for (const float2 object : projected) {
            const SkorraSurfacePoint p = surface_.penSurfacePointFromObj(object);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        const bool valid = std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY);
        if (valid && minX >= rect.x && minY >= rect.y && maxX <= rect.x + rect.width && maxY <= rect.y + rect.height) {
            inside.push_back(layer.layerID);
        }
    }
    return inside;
}

void SkorraPathEditController::finishMarquee() {
    const SkorraSurfaceRect rect = marqueeSurfaceRect();
    const std::vector<std::string> enclosed = layerIDsFullyInsideRect(rect);
    const bool additive = (dragMods_ & SkorraPenMods::shift) != 0;
    const auto layer = editedLayer();
    // Marquees pick anchors first only while exactly one layer is selected and it can be edited;
    // otherwise enclosed layers take precedence.
    const bool editingOne = layer && surface_.penSelectedLayerIDs().size() == 1;
    if (!editingOne) {
        if (!enclosed.empty()) {
            surface_.penSelectLayerIDs(enclosed, additive);
            return;
        }
    } else {
        const std::string primary = surface_.penSelectedLayerID();
        // Enclosing another layer selects layers instead of anchors.
        if (std::any_of(enclosed.begin(), enclosed.end(), [&](const std::string& id) { return id != primary; })) {
            surface_.penSelectLayerIDs(enclosed, additive);
            return;
        }
    }
    // A press and release on empty space is a click, not a marquee, and deselects everything.
    if (!didDrag_) {
        surface_.penDeselectAll();
        return;
    }
    if (!layer || geometryLocked(*layer)) return;
    const double fraction = surface_.penEditFraction();
    const QVBezierPath working = SkorraPathDrawnAtFraction(*layer, fraction);
    const auto layers = surface_.penAllLayers();
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &working, fraction, aspect());
    const bool removing = (dragMods_ & SkorraPenMods::option) != 0;
    for (std::size_t i = 0; i < working.count(); ++i) {
        const SkorraSurfacePoint p = surfaceOf(context, toFloat2(working.pointAtIndex(i).position));
        if (!rect.contains(p.x, p.y)) continue;
        if (removing) {
            selectedAnchors_.erase(i);
        } else {
            selectedAnchors_.insert(i);
        }
    }
}

bool SkorraPathEditController::penInsert(double x, double y) {
    const auto layer = editedLayer();
    if (!layer || geometryLocked(*layer) || hitAt(x, y).kind != SkorraPathEditHit::nothing) return false;
    const auto segment = segmentAt(x, y);
    if (!segment) return false;
    const double fraction = surface_.penEditFraction();
    const QVBezierPath working = SkorraPathDrawnAtFraction(*layer, fraction);
    // The hit test and the insertion both use the geometry drawn at the same fraction, so segment
    // and t still refer to the same curve.
    const QVBezierPath inserted = SkorraPathByInsertingAnchor(working, segment->segment, segment->t);
    auto layers = surface_.penAllLayers();
    replaceByID(layers, SkorraPathByWritingWorkingGeometry(*layer, inserted, fraction));
    surface_.penPreviewLayers(std::move(layers));

    // The new anchor is now being dragged; the next mouse-up stores the insertion.
    const std::size_t index = segment->segment + 1;
    selectedAnchors_ = {index};
    grabAnchor_ = static_cast<std::int64_t>(index);
    grabIsHandle_ = false;
    // Drag steps must start from the path that already has the new anchor; in the older geometry
    // this index would name another point or none.
    dragStartGeom_ = inserted;
    dragging_ = true;
    didDrag_ = false;
    didEdit_ = true;
    return true;
}

bool SkorraPathEditController::removeAnchor(double x, double y) {
    const Hit hit = hitAt(x, y);
    if (hit.kind != SkorraPathEditHit::anchor) return false;
    return removeAnchorsAtIndexes({hit.anchor}, false);
}

bool SkorraPathEditController::removeAnchorsAtIndexes(const SkorraAnchorIndexSet& indexes, bool breakPath) {
    if (indexes.empty()) return false;
    const auto layer = editedLayer();
    if (!layer || geometryLocked(*layer)) return false;
    const double fraction = surface_.penEditFraction();
    const QVBezierPath working = SkorraPathDrawnAtFraction(*layer, fraction);
    const std::size_t n = working.count();
    SkorraAnchorIndexSet removed;
    for (const std::size_t index : indexes) {
        // Indexes past the end are dropped here, so the loops below can use the rest unchecked.
        if (index < n) removed.insert(index);
    }
    if (removed.empty()) return false;
    const std::int64_t keypose = SkorraPathActiveKeyposeAtFraction(*layer, fraction, kSkorraKeyposeMatchTolerance);

    QVBezierPath edited = working;
    // Opening the path is limited to geometry that is not on a keypose and has a single contour.
    // In other cases the points are removed and the path stays closed.
    if (breakPath && working.closed() && keypose < 0 && n > 1 && working.contourCount() < 2) {
        // The closed path opens where the first anchor went: it now starts after it.
        const std::size_t first = *removed.begin();
        std::vector<QVBezierPoint> kept;
        std::vector<float> radii;
        // Walks once round the path from the point after the first removed one. With 5 anchors and
        // {1, 3} removed, the order is 2, 4, 0. The last step comes back to the first removed
        // index, which is skipped.
        for (std::size_t j = 1; j <= n; ++j) {
            const std::size_t index = (first + j) % n;
            if (removed.contains(index)) continue;
            kept.push_back(working.pointAtIndex(index));
            radii.push_back(working.cornerRadiusAtIndex(index));
        }
        edited.setBezierPoints(kept, false);
        // Radii belong to indexes, and the points now have new ones, so each radius is set again
        // at its point's new place.
        if (working.hasCornerRadii()) {
            for (std::size_t i = 0; i < radii.size(); ++i) edited.setCornerRadius(radii[i], i);
        }
    } else {
        // The kit keeps contour starts in step as points go.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) edited.removeAtIndex(*it);
    }

    std::optional<QVBezierPath> replacement;
    // Too few points are left for a path. On a keypose only that keypose is removed; otherwise the
    // replacement stays empty, which makes storeReplacing erase the layer.
    if (edited.count() < 2) {
        if (keypose >= 0) replacement = SkorraPathByRemovingKeypose(*layer, keypose);
    } else {
        replacement = SkorraPathByWritingWorkingGeometry(*layer, edited, fraction);
    }
    // Remaining points may have moved to other indexes, so the old selection would name the wrong
    // anchors.
    selectedAnchors_.clear();
    publish();
    storeReplacing(layer->layerID, std::move(replacement));
    return true;
}

bool SkorraPathEditController::toggleSmoothAtIndex(std::size_t index) {
    const auto layer = editedLayer();
    if (!layer || geometryLocked(*layer)) return false;
    const double fraction = surface_.penEditFraction();
    QVBezierPath edited = SkorraPathDrawnAtFraction(*layer, fraction);
    if (index >= edited.count()) return false;
    const QVBezierPoint point = edited.pointAtIndex(index);
    // One existing handle is enough to count as smooth: both are then cleared and the point
    // becomes a corner. Only a point without handles is smoothed.
    if (SkorraHandleExists(point.inHandle) || SkorraHandleExists(point.outHandle)) {
        edited.setInHandle({}, index);
        edited.setOutHandle({}, index);
        edited.setType(kQVPointTypeCorner, index);
    } else {
        SkorraPathAutoSmoothAnchor(edited, index, surface_.penCanvasAspect());
    }
    storeReplacing(layer->layerID, SkorraPathByWritingWorkingGeometry(*layer, edited, fraction));
    return true;
}

bool SkorraPathEditController::toggleSmooth(double x, double y) {
    const Hit hit = hitAt(x, y);
    return hit.kind == SkorraPathEditHit::anchor && toggleSmoothAtIndex(hit.anchor);
}

// Finds the layer by ID in the list the surface passes in, not in an earlier copy. An empty
// replacement erases the layer, and an ID that is no longer there changes nothing.
void SkorraPathEditController::storeReplacing(const std::string& layerID, std::optional<QVBezierPath> replacement) {
    surface_.penMutateBlob(
        [&](std::vector<QVBezierPath>& layers) {
            const auto found = std::find_if(layers.begin(), layers.end(),
                                            [&](const QVBezierPath& layer) { return layer.layerID == layerID; });
            if (found == layers.end()) return;
            if (replacement) {
                *found = *replacement;
            } else {
                layers.erase(found);
            }
        },
        "");
}

void SkorraPathEditController::clearSelection() {
    selectedAnchors_.clear();
    publish();
}

// Indexes are taken as given. Dragging and removal skip those beyond the path's last point.
void SkorraPathEditController::setSelectedAnchorIndexes(std::optional<SkorraAnchorIndexSet> indexes) {
    selectedAnchors_ = indexes ? std::move(*indexes) : SkorraAnchorIndexSet{};
}

void SkorraPathEditController::publish() const {
    SkorraPublishAnchorSelection(surface_.penInstanceUUID(), surface_.penSurfaceTag(), surface_.penSelectedLayerID(),
                                 selectedAnchors_);
}

}  // namespace vantrel
