/*
 * Turns mouse and key events into a path, one anchor at a time. Pressing the button decides
 * between resuming a selected path, closing or finishing the current one, and placing a pending
 * anchor; dragging shapes handles, and releasing commits through penMutateBlob. The first anchor
 * is held in members, and a layer is created only with the second. After that the session keeps
 * just the layer's ID and looks the layer up afresh, so outside changes are picked up. Drawing
 * reads the same state to preview what a release would commit.
 */
#include "Skorra/Plugin/Tools/SkorraPenController.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"

namespace vantrel {
namespace {

using simd::float2;

constexpr double kNearSquared = 100;     // 10 units: clicks on an anchor
constexpr double kDeadZoneSquared = 36;  // 6 units before a drag pulls out handles
constexpr double kDoubleClickSeconds = 0.4;
constexpr double kDoubleClickDistance = 6;
// Counts intervals, so a curve has 25 points including both ends.
constexpr int kCurveSamples = 24;

float2 toFloat2(QVFloat2 p) { return {p.x, p.y}; }
QVFloat2 toQV(float2 p) { return {p.x, p.y}; }
bool handleShown(float2 handle) { return std::abs(handle.x) + std::abs(handle.y) >= 1e-6f; }

double distanceSquared(SkorraSurfacePoint a, SkorraSurfacePoint b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Both handles are offsets from `position`; add them to it to get control points.
struct Anchor {
    float2 position;
    float2 outHandle;
    float2 inHandle;
};

std::vector<Anchor> anchorsOf(const QVBezierPath& layer) {
    std::vector<Anchor> anchors;
    anchors.reserve(layer.count());
    for (const QVBezierPoint& point : layer.points()) {
        anchors.push_back({toFloat2(point.position), toFloat2(point.outHandle), toFloat2(point.inHandle)});
    }
    return anchors;
}

// Weighs the four control points with the cubic Bernstein polynomials, which add up to 1. At k =
// 12, t is 0.5 and the weights are 0.125, 0.375, 0.375 and 0.125. The first and last samples are
// p0 and p3 themselves.
std::array<float2, kCurveSamples + 1> cubicSamples(float2 p0, float2 p1, float2 p2, float2 p3) {
    std::array<float2, kCurveSamples + 1> samples;
    for (int k = 0; k <= kCurveSamples; ++k) {
        const float t = static_cast<float>(k) / kCurveSamples;
        const float u = 1.0f - t;
        const float a = u * u * u;
        const float b = 3 * u * u * t;
        const float c = 3 * u * t * t;
        const float d = t * t * t;
        samples[static_cast<std::size_t>(k)] = {a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                                                a * p0.y + b * p1.y + c * p2.y + d * p3.y};
    }
    return samples;
}

// Changes the first layer with this ID and does nothing when there is none, so an edit to a layer
// that has since been removed has no effect.
void changeLayerWithID(std::vector<QVBezierPath>& layers, const std::string& layerID,
                       const std::function<void(QVBezierPath&)>& change) {
    for (QVBezierPath& layer : layers) {
        if (layer.layerID == layerID) {
            change(layer);
            return;
        }
    }
}

}  // namespace

// The stroke has to be enabled: resumableBase() turns down layers without one, so the path could
// not be continued later.
QVBezierPath SkorraMakePenLayer() {
    QVBezierPath layer;
    layer.name = SkorraLocalized("Pen Path");
    layer.isImage = false;
    layer.isGroup = false;
    layer.strokeEnabled = true;
    layer.strokeWidth = 20;
    layer.strokeR = 1;
    layer.strokeG = 0;
    layer.strokeB = 0;
    layer.opacity = 1;
    return layer;
}

void SkorraAppendPenAnchor(QVBezierPath& geometry, float2 position, float2 outHandle, float2 inHandle) {
    const std::size_t index = geometry.count();
    geometry.insertAtIndex(index, toQV(position));
    // The sizes of both handles are added, so one handle is enough to make the anchor smooth.
    // Without any, it keeps the type the insertion gave it.
    if (std::abs(inHandle.x) + std::abs(inHandle.y) + std::abs(outHandle.x) + std::abs(outHandle.y) > 1e-6f) {
        geometry.setType(kQVPointTypeSmooth, index);
        geometry.setOutHandle(toQV(outHandle), index);
        geometry.setInHandle(toQV(inHandle), index);
    }
}

SkorraPenController::SkorraPenController(SkorraPenSurface& surface)
    : surface_(surface), clock_(SkorraMediaTimeSeconds) {}

std::optional<QVBezierPath> SkorraPenController::layer() const {
    return layerID_ ? surface_.penLayerWithID(*layerID_) : std::nullopt;
}

// The layer's geometry at the current edit fraction, which is what the user sees and clicks on.
// Empty when the session has no layer or the surface no longer finds it, so callers must check on
// each use.
std::optional<QVBezierPath> SkorraPenController::workingLayer() const {
    const auto current = layer();
    if (!current) return std::nullopt;
    return SkorraPathDrawnAtFraction(*current, surface_.penEditFraction());
}

// Finds the selected layer if its path could be continued. It answers only while nothing is in
// progress, so a session can't switch to another path halfway.
std::optional<QVBezierPath> SkorraPenController::resumableBase() const {
    if (layerID_ || hasFirst_ || pendingActive_) return std::nullopt;
    const std::string selected = surface_.penSelectedLayerID();
    if (selected.empty()) return std::nullopt;
    auto base = surface_.penLayerWithID(selected);
    // A locked layer is never changed by the pen: a click on its end starts a new path.
    if (!base || base->locked || base->isImage || base->isGroup || !base->strokeEnabled || base->closed() ||
        base->count() == 0 ||
        !SkorraPathGeometryEditableAtFraction(*base, surface_.penEditFraction())) {
        return std::nullopt;
    }
    return base;
}

// Compares in surface units, so the reach is the same 10 units at any zoom. The limit is
// inclusive: an offset of (6, 8) gives 36 + 64 = 100 and still counts.
bool SkorraPenController::near(SkorraSurfacePoint point, float2 objectPoint) const {
    return distanceSquared(point, surface_.penSurfacePointFromObj(objectPoint)) <= kNearSquared;
}

// May return nothing, in which case mouseDragged() leaves the previous handles as they are.
std::optional<float2> SkorraPenController::constrainHandle(float2 delta, std::uint64_t modifiers) const {
    return SkorraConstrainHandleDelta(modifiers, delta, surface_.penCanvasAspect());
}

// Counts committed anchors only: 1 while the first is waiting for a layer, then whatever the layer
// holds. An anchor still under a pressed button is not included.
std::size_t SkorraPenController::inProgressPointCount() const {
    if (!active()) return 0;
    if (hasFirst_ && !layerID_) return 1;
    const auto working = workingLayer();
    return working ? working->count() : 0;
}

std::optional<float2> SkorraPenController::lastInProgressPointObj() const {
    if (!active()) return std::nullopt;
    if (hasFirst_ && !layerID_) return firstPos_;
    const auto working = workingLayer();
    if (!working || working->count() == 0) return std::nullopt;
    return toFloat2(working->points().back().position);
}

// Forgets the session without touching the layer, so anchors already written stay. A lone first
// anchor is lost, since it never reached a layer. Callers that still need the layer's ID must copy
// or use it before calling this.
void SkorraPenController::endSession() {
    layerID_.reset();
    cursorValid_ = false;
    handleDragging_ = false;
    pendingActive_ = false;
    selectionSeen_ = false;
    hasFirst_ = false;
    closing_ = false;
    closeDragging_ = false;
    resumedExisting_ = false;
}

// The order of the tests matters: resuming comes first, then closing or finishing at an end
// anchor, then the double click, and only a click that passes all of them becomes a new anchor.
bool SkorraPenController::mouseDown(double x, double y, std::uint64_t) {
    const SkorraSurfacePoint click{x, y};
    downSurface_ = click;

    if (!layerID_) {
        if (const auto base = resumableBase()) {
            const QVBezierPath geometry = SkorraPathDrawnAtFraction(*base, surface_.penEditFraction());
            const bool nearLast = geometry.count() > 0 && near(click, toFloat2(geometry.points().back().position));
            // The last anchor wins when both ends are in reach, which avoids a needless reversal.
            // A single-point path has only a last anchor.
            const bool nearFirst =
                !nearLast && geometry.count() > 1 && near(click, toFloat2(geometry.points().front().position));
            if (nearFirst) {
                // Drawing continues from the first anchor: the path is turned around so it stays at the end.
                const std::string id = base->layerID;
                surface_.penMutateBlob(
                    [&](std::vector<QVBezierPath>& layers) {
                        changeLayerWithID(layers, id,
                                          [](QVBezierPath& layer) { layer = SkorraPathByReversingGeometry(layer); });
                    },
                    "");
            }
            if (nearLast || nearFirst) {
                layerID_ = base->layerID;
                resumedExisting_ = true;
                // The resumed layer is the selected one already, so confirmIfContextLost() may end
                // the session as soon as another layer is selected.
                selectionSeen_ = true;
                // This click only picks the path up. No anchor is pending, so the release that
                // follows adds nothing.
                return true;
            }
        }
    }

    if (layerID_) {
        if (const auto working = workingLayer(); working && working->count() > 1) {
            // Tested before the last anchor, so closing wins when both are in reach. The path is
            // closed on release, which leaves room for a drag to shape the first anchor's handles.
            if (near(click, toFloat2(working->points().front().position))) {
                closing_ = true;
                closeDragging_ = false;
                closeOut_ = closeIn_ = {};
                return true;
            }
            if (near(click, toFloat2(working->points().back().position))) {
                endSession();
                return true;
            }
        }
    }

    const double now = clock_();
    // Copied before being overwritten below; otherwise the click would be compared with itself and
    // always count as a double click.
    const double previousTime = lastClickTime_;
    const SkorraSurfacePoint previousClick = lastClickSurface_;
    lastClickTime_ = now;
    lastClickSurface_ = click;
    // Snapping can put an anchor more than 10 units from where the user clicked, so the end-anchor
    // test above can miss the second click of a double click. This one compares the raw click
    // positions instead. It needs an existing layer to finish.
    if (layerID_ && now - previousTime < kDoubleClickSeconds && std::abs(x - previousClick.x) < kDoubleClickDistance &&
        std::abs(y - previousClick.y) < kDoubleClickDistance) {
        endSession();
        return true;
    }

    const float2 position = surface_.penSnappedObjFromSurface(x, y);
    cursorObj_ = position;
    cursorValid_ = true;
    pendingActive_ = true;
    // The anchor's place is fixed here. Dragging from now on changes only its handles, and
    // mouseUp() commits both.
    pendingPos_ = position;
    dragOut_ = dragIn_ = {};
    handleDragging_ = false;
    return true;
}

void SkorraPenController::mouseMoved(double x, double y) {
    cursorObj_ = surface_.penSnappedObjFromSurface(x, y);
    cursorValid_ = true;
}

void SkorraPenController::mouseDragged(double x, double y, std::uint64_t modifiers) {
    // Measured from the press: an offset of (3, 4) gives 25 and is inside, (6, 0) gives 36 and is
    // not. The zone only delays the start; once a handle has been pulled out, moving back towards
    // the press keeps adjusting it.
    const bool insideDeadZone = distanceSquared({x, y}, downSurface_) < kDeadZoneSquared;
    const bool control = (modifiers & SkorraPenMods::control) != 0;  // Control gives only the out-handle
    const float2 mouse = surface_.penObjFromSurface(x, y);
    // Both ends are converted without snapping, so the handle follows the mouse's real travel and
    // not the gap between the press and a snapped anchor.
    const float2 pulled = mouse - surface_.penObjFromSurface(downSurface_.x, downSurface_.y);
    if (closing_) {
        if (closeDragging_ || !insideDeadZone) {
            if (const auto handle = constrainHandle(pulled, modifiers)) {
                closeOut_ = *handle;
                // Without Control the in-handle mirrors the out-handle, which keeps the curve
                // smooth through the anchor.
                closeIn_ = control ? float2{} : float2{-handle->x, -handle->y};
                closeDragging_ = true;
            }
        }
    } else if (pendingActive_ && (handleDragging_ || !insideDeadZone)) {
        if (const auto handle = constrainHandle(pulled, modifiers)) {
            dragOut_ = *handle;
            dragIn_ = control ? float2{} : float2{-handle->x, -handle->y};
            handleDragging_ = true;
        }
    }
    cursorObj_ = mouse;
    cursorValid_ = true;
}

void SkorraPenController::mouseUp() {
    if (closing_) {
        if (layerID_) {
            const std::string id = *layerID_;
            const bool shaped = closeDragging_;
            const float2 out = closeOut_;
            const float2 in = closeIn_;
            surface_.penMutateBlob(
                [&](std::vector<QVBezierPath>& layers) {
                    changeLayerWithID(layers, id, [&](QVBezierPath& layer) {
                        // After a plain click the first anchor keeps its type and handles; only a
                        // drag replaces them.
                        if (shaped && layer.count() > 0) {
                            layer.setType(kQVPointTypeSmooth, 0);
                            layer.setOutHandle(toQV(out), 0);
                            layer.setInHandle(toQV(in), 0);
                        }
                        layer.setClosed(true);
                    });
                },
                "");
        }
        endSession();
        return;
    }
    if (!pendingActive_) return;
    pendingActive_ = false;
    handleDragging_ = false;
    const float2 position = pendingPos_;
    const float2 out = dragOut_;
    const float2 in = dragIn_;

    if (layerID_) {
        const std::string id = *layerID_;
        const double fraction = surface_.penEditFraction();
        surface_.penMutateBlob(
            [&](std::vector<QVBezierPath>& layers) {
                changeLayerWithID(layers, id, [&](QVBezierPath& layer) {
                    // The new anchor is added to the geometry as drawn at this fraction, and the
                    // result is then written back for the same fraction. Both steps must use one
                    // fraction, so it is read once before the mutation.
                    QVBezierPath geometry = SkorraPathDrawnAtFraction(layer, fraction);
                    SkorraAppendPenAnchor(geometry, position, out, in);
                    layer = SkorraPathByWritingWorkingGeometry(layer, geometry, fraction);
                });
            },
            "");
    } else if (hasFirst_) {
        // The second anchor creates the layer, with the held first anchor appended before it so
        // the drawing order is kept. The layer goes to the front of the list.
        QVBezierPath created = SkorraMakePenLayer();
        SkorraAppendPenAnchor(created, firstPos_, firstOut_, firstIn_);
        SkorraAppendPenAnchor(created, position, out, in);
        const std::string id = created.layerID;
        surface_.penMutateBlob(
            [&](std::vector<QVBezierPath>& layers) { layers.insert(layers.begin(), created); }, id);
        // From here the layer is the only source of anchors; clearing `hasFirst_` afterwards stops
        // the held copy from being used again.
        layerID_ = id;
        hasFirst_ = false;
    } else {
        // The first anchor waits for the second: a single click creates no layer.
        hasFirst_ = true;
        firstPos_ = position;
        firstOut_ = out;
        firstIn_ = in;
    }
}

// Returns false when no session is active or the key means nothing here, so the caller can tell
// that it was not used.
bool SkorraPenController::keyDown(std::uint32_t character) {
    if (!active()) return false;
    if (character == 3 || character == 10 || character == 13) {
        endSession();
        return true;
    }
    if (character == 27) {
        // Cancelling removes only a layer that this session created. A resumed path stays,
        // including the anchors added to it since.
        if (layerID_ && !resumedExisting_) {
            const std::string id = *layerID_;
            surface_.penMutateBlob(
                [&](std::vector<QVBezierPath>& layers) {
                    std::erase_if(layers, [&](const QVBezierPath& layer) { return layer.layerID == id; });
                },
                "");
        }
        endSession();
        return true;
    }
    return false;
}

void SkorraPenController::confirmIfContextLost() {
    if (!surface_.penToolActive()) {
        if (active()) endSession();
        return;
    }
    if (!layerID_) return;
    const std::string selected = surface_.penSelectedLayerID();
    if (selected == *layerID_) {
        selectionSeen_ = true;
    } else if (selectionSeen_ && !selected.empty()) {
        endSession();
    }
}

// Returns 1 over either end of the path in progress, where a click would close or finish it, and 0
// elsewhere. With fewer than two anchors those clicks don't apply.
int SkorraPenController::cursorKindAt(double x, double y) const {
    const auto working = workingLayer();
    if (!working || working->count() < 2) return 0;
    const SkorraSurfacePoint point{x, y};
    return near(point, toFloat2(working->points().front().position)) ||
                   near(point, toFloat2(working->points().back().position))
               ? 1
               : 0;
}

// Not purely a drawing step: it ends the session when its layer can no longer be found.
void SkorraPenController::draw() {
    if (!surface_.penToolActive()) return;
    if (surface_.penGridSnapping() && cursorValid_ && !pendingActive_ && !closing_) {
        surface_.penDrawDot(cursorObj_, true, false, false);
    }
    // Converted back from the stored position, so a snapped cursor is tested where it snapped to.
    // The value means something only while `cursorValid_` is set, which both uses below check.
    const SkorraSurfacePoint cursor = surface_.penSurfacePointFromObj(cursorObj_);
    if (!layerID_ && !hasFirst_ && !pendingActive_ && cursorValid_) {
        if (const auto base = resumableBase()) {
            const QVBezierPath geometry = SkorraPathDrawnAtFraction(*base, surface_.penEditFraction());
            const float2 last = toFloat2(geometry.points().back().position);
            const float2 first = toFloat2(geometry.points().front().position);
            if (near(cursor, last)) {
                surface_.penDrawWarnDot(last);
            } else if (geometry.count() >= 2 && near(cursor, first)) {
                surface_.penDrawWarnDot(first);
            }
        }
    }

    std::vector<Anchor> anchors;
    if (layerID_) {
        const auto working = workingLayer();
        if (!working) {  // the layer was deleted elsewhere
            endSession();
            return;
        }
        anchors = anchorsOf(*working);
    } else if (hasFirst_) {
        anchors.push_back({firstPos_, firstOut_, firstIn_});
    }
    if (anchors.empty() && !pendingActive_) return;

    if (closing_ && closeDragging_ && anchors.size() >= 2) {
        const Anchor& last = anchors.back();
        const Anchor& first = anchors.front();
        // Previews the closing segment from the last anchor to the first, using the in-handle
        // being dragged because the layer doesn't have it yet.
        const auto curve = cubicSamples(last.position, last.position + last.outHandle, first.position + closeIn_,
                                        first.position);
        surface_.penDrawCurve(curve);
        for (const float2 handle : {closeOut_, closeIn_}) {
            if (handleShown(handle)) surface_.penDrawHandle(first.position, first.position + handle);
        }
    }
    if (!closing_ && !anchors.empty()) {
        std::optional<float2> target;
        // A pending anchor takes precedence over the cursor, so the preview ends at the fixed
        // anchor while its handles are dragged.
        if (pendingActive_) {
            target = pendingPos_;
        } else if (cursorValid_) {
            target = cursorObj_;
        }
        if (target) {
            const Anchor& last = anchors.back();
            // Without a dragged handle the second control point falls on the target itself, as for
            // an anchor with no in-handle.
            const float2 towards = handleDragging_ ? *target + dragIn_ : *target;
            surface_.penDrawCurve(cubicSamples(last.position, last.position + last.outHandle, towards, *target));
        }
    }
    // Handles are issued before the dots at the end, so the dots come on top of the lines.
    for (const Anchor& anchor : anchors) {
        for (const float2 handle : {anchor.outHandle, anchor.inHandle}) {
            if (handleShown(handle)) surface_.penDrawHandle(anchor.position, anchor.position + handle);
        }
    }
    if (pendingActive_) {
        for (const float2 handle : {dragOut_, dragIn_}) {
            if (handleShown(handle)) surface_.penDrawHandle(pendingPos_, pendingPos_ + handle);
        }
    }
    std::optional<std::size_t> hovered;
    if (cursorValid_ && !pendingActive_ && anchors.size() >= 2) {
        if (near(cursor, anchors.front().position)) {
            hovered = 0;
        } else if (near(cursor, anchors.back().position)) {
            hovered = anchors.size() - 1;
        }
    }
    // Comparing an empty `hovered` with an index gives false, so no dot is highlighted when
    // neither end is in reach.
    for (std::size_t i = 0; i < anchors.size(); ++i) surface_.penDrawDot(anchors[i].position, false, hovered == i, false);
    if (pendingActive_) surface_.penDrawDot(pendingPos_, false, false, true);
}

}  // namespace vantrel
