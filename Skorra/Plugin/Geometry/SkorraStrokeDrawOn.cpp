/*
 * Works out which part of a stroke is drawn and how its two end markers look at a moment of the
 * draw-on animation. Marker sizes come from the scaled stroke widths, and the path's arc length
 * turns the window's fractions into lengths. After that there are three ways out: a shifting
 * window that may wrap past the path's end, an untrimmed stroke with full markers, and a growing
 * window whose ends go through one shared marker routine. The start is mirrored so that this
 * routine can treat it like an end.
 */
#include "Skorra/Plugin/Geometry/SkorraStrokeDrawOn.hpp"

#include <algorithm>
#include <cmath>

#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"

namespace vantrel {
namespace {

// One end's marker while the window (offset off) reveals the stroke: `reach` is how far the
// window has come towards this end (the draw-on end for the end marker, 1 - start for the start).
struct MarkerEnd {
    std::uint8_t kind;
    float size;
    float pullback;
    float hiddenLength;
    float reach;
};

void resolveGrowingMarker(MarkerEnd& marker, float baseWidth, float arcLength, float visibleLength) {
    if (marker.kind == kSkorraMarkerNone)
        return;
    if (marker.kind == kSkorraMarkerArrow || marker.kind == kSkorraMarkerArrowhead) {
        // An arrow keeps its place at the window's end and shrinks to fit a short window.
        const float largest = std::max(marker.size, marker.pullback);
        // With size 20, pullback 10 and 5 visible, the scale is 0.25, giving 5 and 2.5. Two zero
        // measures keep scale 1 and avoid dividing by zero.
        const float scale = largest > 0.0f ? std::min(1.0f, visibleLength / largest) : 1.0f;
        marker.size *= scale;
        marker.pullback *= scale;
        // The part of the path beyond the window: a reach of 0.7 on an arc of 200 hides 60.
        marker.hiddenLength = (1.0f - marker.reach) * arcLength;
        if (scale <= 0.001f)
            marker.kind = kSkorraMarkerNone;
        return;
    }
    // Other markers grow in over the last 15 % while the visible end runs ahead to the path's end.
    const float grow = std::clamp((marker.reach - 0.85f) / 0.15f, 0.0f, 1.0f);
    if (grow <= 0.001f) {
        marker.kind = kSkorraMarkerNone;
        return;
    }
    marker.size = baseWidth + (marker.size - baseWidth) * grow;
    // The visible end advances at double speed from 0.85 and arrives when the marker is half
    // grown: 0.88 becomes 0.91 and 0.925 becomes 1. It must follow the grow computation, which
    // needs the original reach.
    marker.reach = std::min(2.0f * marker.reach - 0.85f, 1.0f);
}

}  // namespace

SkorraStrokeDrawOn SkorraResolveStrokeDrawOn(const QVBezierPath& layer, const QVBezierPath& strokedPath,
                                             const SkorraTimelineOverride* timelineOverride, double fraction,
                                             float startWidth, float endWidth, float widthScale, float imageWidth,
                                             float imageHeight) {
    const SkorraStrokeMarkers markers = SkorraStrokeMarkersAtFraction(layer, timelineOverride, fraction);
    const float w0 = startWidth * widthScale;
    const float w1 = endWidth * widthScale;
    const float m0 = markers.startSize * w0;
    const float m1 = markers.endSize * w1;
    const SkorraDrawOnState drawOn = SkorraStrokeDrawOnAtFraction(layer, timelineOverride, fraction);
    const float L = SkorraContourTotalArc(strokedPath, imageWidth, imageHeight);

    SkorraStrokeDrawOn result;
    result.start = drawOn.start;
    result.end = drawOn.end;
    result.offset = drawOn.offset;
    result.startMarkerKind = markers.startKind;
    result.endMarkerKind = markers.endKind;
    result.startMarkerSize = m0;
    result.endMarkerSize = m1;
    result.startPullback = markers.startKind == 0 ? 0.0f : SkorraMarkerPullback(markers.startKind, m0);
    result.endPullback = markers.endKind == 0 ? 0.0f : SkorraMarkerPullback(markers.endKind, m1);
    // Without a positive arc length there is nothing to place markers along, so this returns
    // before any division by a length; an active offset also drops both markers.
    if (!(L > 0.0f)) {
        if (drawOn.offsetActive)
            result.startMarkerKind = result.endMarkerKind = kSkorraMarkerNone;
        return result;
    }
    const float s = drawOn.start;
    const float e = drawOn.end;
    result.trimmed = e < 1.0f || s > 0.0f || drawOn.offsetActive;
    // Judged on the original window, before the marker routine moves its ends; half a unit of arc
    // or less counts as nothing.
    result.empty = (e - s) * L <= 0.5f;
    const float V = L * (e - s);

    if (drawOn.offsetActive) {
        if (V <= 0.5f) {
            result.startMarkerKind = result.endMarkerKind = kSkorraMarkerNone;
            return result;
        }
        // G and H are the window's start and end along the path. For L = 100, start 0.25, end 0.75
        // and offset 0.5, G is 75 and H is 125, wrapped to 25, so startLength and endLength are
        // both 75.
        float G = std::fmod(drawOn.offset * L + s * L, L);
        // fmod keeps the sign of its first argument, so a negative offset needs one more L to land
        // in range.
        if (G < 0.0f)
            G += L;
        float H = V + G;
        if (H > L + 0.5f)
            H -= L;
        result.startLength = G;
        result.endLength = std::max(L - H, 0.0f);
        // The floor of 1 avoids dividing by zero for a marker of no size.
        float startScale = std::min(1.0f, V / std::max(1.0f, m0));
        float endScale = std::min(1.0f, V / std::max(1.0f, m1));
        // A window covering nearly the whole path skips this step, so its markers depend on V
        // alone. In the example above, a start marker of 50 has min(25, 75) = 25 of room and is
        // halved.
        if (V < L - 0.5f) {
            // A wrapped window's ends sit inside the path: a marker shrinks to the room on its side.
            startScale *= std::min(1.0f, std::min(L - G, G) / std::max(1.0f, m0));
            endScale *= std::min(1.0f, std::min(L - H, H) / std::max(1.0f, m1));
        }
        result.startMarkerSize *= startScale;
        result.startPullback *= startScale;
        result.endMarkerSize *= endScale;
        result.endPullback *= endScale;
        if (startScale <= 0.001f)
            result.startMarkerKind = kSkorraMarkerNone;
        if (endScale <= 0.001f)
            result.endMarkerKind = kSkorraMarkerNone;
        return result;
    }
    if (!result.trimmed)
        return result;

    // V is negative when the end lies before the start; clamping keeps the arrow scale from going
    // below zero.
    const float visible = std::max(V, 0.0f);
    MarkerEnd endMarker{result.endMarkerKind, result.endMarkerSize, result.endPullback, 0.0f, e};
    MarkerEnd startMarker{result.startMarkerKind, result.startMarkerSize, result.startPullback, 0.0f, 1.0f - s};
    resolveGrowingMarker(endMarker, w1, L, visible);
    resolveGrowingMarker(startMarker, w0, L, visible);
    result.end = endMarker.reach;
    // Mirrors the start back. A non-arrow start marker at s = 0.1 has reach 0.9, which becomes
    // 0.95, so the stroke starts at 0.05.
    result.start = 1.0f - startMarker.reach;
    result.endMarkerKind = endMarker.kind;
    result.endMarkerSize = endMarker.size;
    result.endPullback = endMarker.pullback;
    result.endLength = endMarker.hiddenLength;
    result.startMarkerKind = startMarker.kind;
    result.startMarkerSize = startMarker.size;
    result.startPullback = startMarker.pullback;
    result.startLength = startMarker.hiddenLength;
    return result;
}

}  // namespace vantrel
