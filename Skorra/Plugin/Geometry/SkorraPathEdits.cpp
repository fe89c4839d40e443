/*
 * Samples and edits the shape animation that a layer carries as JSON. Reading goes through the
 * cached timeline: the morph finds the interval around the fraction, blends its two snapshots, and
 * returns nothing when the layer's own geometry is to be drawn. Editing parses a separate
 * timeline, changes its shape lane and applies it to a copy of the layer. Moving a selection joins
 * both halves: it checks that the fraction is editable, shifts the drawn geometry and hands it
 * back to be stored in a keypose or in the layer itself.
 */
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "VantrelKit/QVEasing.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

// The shape keyposes in force: the "Points" lane's when it is enabled and has two or more.
const std::vector<QVKeyPose>* shapeKeyposesInForce(const QVTimeline* timeline) {
    // The result points into the timeline, so the caller has to keep the timeline alive for as
    // long as it reads the keyposes.
    const QVLane* lane = timeline ? timeline->laneWithKey(kSkorraShapeLaneKey) : nullptr;
    if (!lane || !lane->enabled || lane->keyposes.size() < 2) return nullptr;
    return &lane->keyposes;
}

// The layer's stored timeline, parsed afresh for editing; nothing without one.
std::optional<QVTimeline> editableTimeline(const QVBezierPath& layer) {
    // Callers change the lanes in place, which must not reach the cached timeline that the render
    // threads read.
    if (layer.animationJSON.empty()) return std::nullopt;
    return QVTimeline::timelineFromJSON(layer.animationJSON);
}

// The closed flag is put back after the snapshot is applied, so the layer and not a keypose
// decides whether the path is closed.
QVBezierPath withSnapshot(const QVBezierPath& layer, const QVMorphSnapshotRef& snapshot) {
    QVBezierPath copy = layer;
    QVMorphSnapshotApply(snapshot, copy);
    copy.setClosed(layer.closed());
    return copy;
}

bool validIndex(std::int64_t index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// The points in reverse order with their handles swapped; corner radii follow their points and
// contours keep their extent (a contour from s to e comes back from n - e to n - s).
void reverseGeometry(QVBezierPath& path) {
    const std::size_t n = path.count();
    std::vector<QVBezierPoint> points(path.points().rbegin(), path.points().rend());
    // Walking the path backwards turns each point's outgoing side into its incoming one; without
    // the swap the curve would change its form.
    for (QVBezierPoint& point : points) std::swap(point.inHandle, point.outHandle);
    // Copied out before the points are replaced, because the last loop reads the radii in their
    // old order.
    const std::vector<float> radii = path.hasCornerRadii() ? path.cornerRadii() : std::vector<float>{};
    std::vector<std::uint32_t> starts;
    // Seven points with a contour start at 3 hold contours of three and four points. Reversed, the
    // four-point one comes first and the start becomes 7 - 3 = 4. The subtraction turns ascending
    // starts into descending ones, hence the sort.
    for (const std::uint32_t start : path.contourStarts()) starts.push_back(static_cast<std::uint32_t>(n - start));
    std::sort(starts.begin(), starts.end());
    path.setBezierPoints(points, path.closed());
    path.setContourStarts(starts);
    for (std::size_t k = 0; k < radii.size(); ++k) {
        // New point k is old point n - 1 - k, so there has to be one radius per point: with four
        // points, new point 0 takes old radius 3.
        if (radii[n - 1 - k] != 0.0f) path.setCornerRadius(radii[n - 1 - k], k);
    }
}

// The drag delta carried into the layer's own frame through its enclosing groups.
simd::float2 localDelta(std::span<const QVBezierPath> layers, const QVBezierPath& layer, simd::float2 delta,
                        double fraction, float aspect) {
    // The corners of the unit square serve as probes: where the enclosing groups take them fixes
    // the perspective map to undo. If none of them moves, the delta needs no conversion.
    constexpr std::array<simd::float2, 4> kCorners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    std::array<simd::float2, 4> mapped{};
    bool moved = false;
    for (std::size_t i = 0; i < kCorners.size(); ++i) {
        mapped[i] = SkorraComposedGroupPointObj(layers, &layer, fraction, aspect, kCorners[i].x, kCorners[i].y);
        moved = moved || !(mapped[i] == kCorners[i]);
    }
    if (!moved) return delta;
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &layer, fraction, aspect);
    // Under perspective the same drag covers different distances at different places, so it is
    // measured at the layer's shown centre: the centre and the centre plus delta are both taken
    // back and subtracted. Inside a group that doubles everything about the origin, a drag of 0.2
    // becomes 0.1.
    const simd::float2 c = SkorraProjectWithCtx(&context, SkorraLayerObjectCenter(&layer));
    const simd::float3x3 h = SkorraSquareToQuadHomography(mapped[0].x, mapped[0].y, mapped[1].x, mapped[1].y,
                                                          mapped[2].x, mapped[2].y, mapped[3].x, mapped[3].y);
    const auto from = SkorraHomographyInverseApply(h, c.x, c.y);
    // The inverse gives homogeneous coordinates that are divided by z below. With no result, or z
    // near zero, there is no finite point, and the unconverted delta is used.
    if (!from || std::fabs(from->z) < 1e-9) return delta;
    const auto to = SkorraHomographyInverseApply(h, c.x + delta.x, c.y + delta.y);
    if (!to || std::fabs(to->z) < 1e-9) return delta;
    return {static_cast<float>(to->x / to->z - from->x / from->z), static_cast<float>(to->y / to->z - from->y / from->z)};
}

// Images and groups move through their "Position" keypose; the layer unchanged when there is no
// keypose to move.
QVBezierPath translatedByPosition(const QVBezierPath& layer, std::span<const QVLane> templates, simd::float2 local,
                                  double fraction) {
    QVTimeline timeline = SkorraLayerTimelineForPath(&layer, templates);
    if (QVLane* position = timeline.laneWithKey("Position")) {
        std::int64_t target = -1;
        // With several keyposes in an enabled lane, the first one within the tolerance takes the
        // move, and away from them the layer stays put. In a disabled lane, or with a single
        // keypose, keypose 0 takes it at whatever fraction.
        if (position->enabled && position->keyposes.size() > 1) {
            for (std::size_t i = 0; i < position->keyposes.size(); ++i) {
                if (std::fabs(position->keyposes[i].time - fraction) <= kSkorraKeyposeMatchTolerance) {
                    target = static_cast<std::int64_t>(i);
                    break;
                }
            }
        } else if (!position->keyposes.empty()) {
            target = 0;
        }
        if (target < 0) return layer;
        std::vector<double>& values = position->keyposes[static_cast<std::size_t>(target)].values;
        // Missing coordinates start at 0.5 so that both can be shifted. A local move of (0.1, 0.2)
        // takes {0.5, 0.5} to {0.6, 0.3}.
        if (values.size() < 2) values.resize(2, 0.5);
        // The position lane counts y upward, the geometry downward.
        values[0] += local.x;
        values[1] -= local.y;
    }
    QVBezierPath moved = layer;
    SkorraApplyTimelineToPath(&timeline, &moved);
    return moved;
}

}  // namespace

std::optional<QVBezierPath> SkorraPathMorphedAtFraction(const QVBezierPath& layer, double fraction) {
    if (layer.animationJSON.empty()) return std::nullopt;
    const auto timeline = SkorraCachedLayerTimeline(layer.animationJSON);
    const std::vector<QVKeyPose>* keyposes = shapeKeyposesInForce(timeline.get());
    if (!keyposes) return std::nullopt;
    const std::vector<QVKeyPose>& k = *keyposes;
    if (fraction <= k.front().time) return withSnapshot(layer, k.front().geometrySnapshot);
    if (fraction >= k.back().time) return withSnapshot(layer, k.back().geometrySnapshot);
    // Relies on keyposes in ascending time. Both bounds are inclusive, so a fraction exactly on an
    // inner keypose belongs to the interval that ends there, with t = 1 before easing. A NaN
    // fraction fails every comparison and drops out to the final return.
    for (std::size_t i = 1; i < k.size(); ++i) {
        if (!(k[i - 1].time <= fraction && fraction <= k[i].time)) continue;
        const double span = k[i].time - k[i - 1].time;
        // Between keyposes at 0.2 and 0.6, fraction 0.3 gives t = 0.1 / 0.4 = 0.25, which the
        // easing then reshapes. Two keyposes at practically the same time would divide by almost
        // zero, so they start from t = 0.
        double t = span > 1e-9 ? (fraction - k[i - 1].time) / span : 0.0;
        if (const auto& easing = k[i - 1].outgoing) t = QVApplyEasing(easing->curve, t, easing->intensity, easing->frequency);
        QVBezierPath copy = layer;
        QVMorphInterpolateApply(k[i - 1].geometrySnapshot, k[i].geometrySnapshot, copy, t);
        copy.setClosed(layer.closed());
        return copy;
    }
    return std::nullopt;
}

QVBezierPath SkorraPathDrawnAtFraction(const QVBezierPath& layer, double fraction) {
    auto morphed = SkorraPathMorphedAtFraction(layer, fraction);
    return morphed ? std::move(*morphed) : layer;
}

std::int64_t SkorraPathActiveKeyposeAtFraction(const QVBezierPath& layer, double fraction, double eps) {
    if (layer.animationJSON.empty()) return -1;
    const auto timeline = SkorraCachedLayerTimeline(layer.animationJSON);
    const std::vector<QVKeyPose>* keyposes = shapeKeyposesInForce(timeline.get());
    if (!keyposes) return -1;
    for (std::size_t i = 0; i < keyposes->size(); ++i) {
        // The earliest match wins even when a later one is nearer: with keyposes at 0.500 and
        // 0.508 and an eps of 0.01, fraction 0.507 gives index 0.
        if (std::fabs((*keyposes)[i].time - fraction) <= eps) return static_cast<std::int64_t>(i);
    }
    return -1;
}

bool SkorraPathGeometryEditableAtFractionEps(const QVBezierPath& layer, double fraction, double eps) {
    // The morph also covers the stretches before the first and after the last keypose, so there
    // too an edit needs a keypose within `eps`.
    return !SkorraPathMorphedAtFraction(layer, fraction) || SkorraPathActiveKeyposeAtFraction(layer, fraction, eps) >= 0;
}

bool SkorraPathGeometryEditableAtFraction(const QVBezierPath& layer, double fraction) {
    return SkorraPathGeometryEditableAtFractionEps(layer, fraction, kSkorraKeyposeMatchTolerance);
}

QVBezierPath SkorraPathBySettingKeyposeGeometry(const QVBezierPath& layer, std::int64_t keyposeIndex,
                                                const QVBezierPath& geometry) {
    auto timeline = editableTimeline(layer);
    QVLane* lane = timeline ? timeline->laneWithKey(kSkorraShapeLaneKey) : nullptr;
    if (!lane || !validIndex(keyposeIndex, lane->keyposes.size())) return layer;
    // Captured before anything is written, since it has to be the geometry that keyposes without a
    // snapshot have stood for until now.
    const QVMorphSnapshotRef before = QVMorphSnapshotCapture(layer);
    const QVMorphSnapshotRef edited = QVMorphSnapshotCapture(geometry);
    for (std::size_t i = 0; i < lane->keyposes.size(); ++i) {
        QVKeyPose& keypose = lane->keyposes[i];
        if (i == static_cast<std::size_t>(keyposeIndex)) {
            keypose.geometrySnapshot = edited;
        } else if (!keypose.geometrySnapshot) {
            keypose.geometrySnapshot = before;  // it stood for the old geometry: keep showing it
        }
    }
    QVBezierPath result = layer;
    SkorraApplyTimelineToPath(&*timeline, &result);
    // Comes after the timeline is applied, so that the layer's own geometry ends up as the edited
    // one.
    QVMorphSnapshotApply(edited, result);
    return result;
}

QVBezierPath SkorraPathByWritingWorkingGeometry(const QVBezierPath& layer, const QVBezierPath& edited,
                                                double fraction) {
    const std::int64_t keypose = SkorraPathActiveKeyposeAtFraction(layer, fraction, kSkorraKeyposeMatchTolerance);
    // Off a keypose the whole of `edited` is stored, every field included; on one, just its
    // geometry is taken and the rest comes from `layer`. Callers check editability first, because
    // between keyposes this branch would change geometry that is not being drawn.
    if (keypose < 0) return edited;
    return SkorraPathBySettingKeyposeGeometry(layer, keypose, edited);
}

std::optional<QVBezierPath> SkorraPathByRemovingKeypose(const QVBezierPath& layer, std::int64_t keyposeIndex) {
    auto timeline = editableTimeline(layer);
    QVLane* lane = timeline ? timeline->laneWithKey(kSkorraShapeLaneKey) : nullptr;
    if (!lane || !validIndex(keyposeIndex, lane->keyposes.size())) return layer;
    std::vector<QVKeyPose> remaining = lane->keyposes;
    remaining.erase(remaining.begin() + keyposeIndex);
    if (remaining.empty()) return std::nullopt;
    if (remaining.size() >= 2) {
        lane->keyposes = std::move(remaining);
        QVBezierPath result = layer;
        SkorraApplyTimelineToPath(&*timeline, &result);
        return result;
    }
    // A lane needs two keyposes to be in force, so the survivor's shape has to move into the layer
    // to stay visible.
    QVBezierPath result = withSnapshot(layer, remaining.front().geometrySnapshot);
    if (result.count() <= 1) return std::nullopt;
    // One shape left: it becomes the layer's own, and the shape animation is switched off.
    lane->enabled = false;
    lane->keyposes = {QVKeyPose::keyposeAtTime(0.0, {})};
    SkorraApplyTimelineToPath(&*timeline, &result);
    return result;
}

QVBezierPath SkorraPathByReversingGeometry(const QVBezierPath& layer) {
    if (layer.count() < 2) return layer;
    QVBezierPath result = layer;
    reverseGeometry(result);
    auto timeline = editableTimeline(layer);
    if (!timeline) return result;
    if (QVLane* lane = timeline->laneWithKey(kSkorraShapeLaneKey)) {
        // Every stored snapshot is turned like the layer's geometry, so that a morph never blends
        // a forward shape into a backward one. Keyposes without a snapshot stand for the layer's
        // own geometry, which is reversed already.
        for (QVKeyPose& keypose : lane->keyposes) {
            if (!keypose.geometrySnapshot) continue;
            QVBezierPath shape = withSnapshot(layer, keypose.geometrySnapshot);
            reverseGeometry(shape);
            keypose.geometrySnapshot = QVMorphSnapshotCapture(shape);
        }
    }
    SkorraApplyTimelineToPath(&*timeline, &result);
    return result;
}

void SkorraTranslateSelection(std::vector<QVBezierPath>& layers, const std::set<std::string>& selectedIDs,
                              std::span<const QVLane> templates, simd::float2 delta, double fraction, float aspect) {
    if (selectedIDs.empty()) return;
    for (QVBezierPath& layer : layers) {
        // A layer without an ID does not move, even if the selection holds an empty entry.
        if (layer.layerID.empty() || !selectedIDs.contains(layer.layerID)) continue;
        const simd::float2 local = localDelta(layers, layer, delta, fraction, aspect);
        if (layer.isImage || layer.isGroup) {
            layer = translatedByPosition(layer, templates, local, fraction);
            continue;
        }
        // Between keyposes there is nowhere to store the move, so this shape stays while the rest
        // of the selection goes on.
        if (!SkorraPathGeometryEditableAtFractionEps(layer, fraction, kSkorraKeyposeMatchTolerance)) continue;
        // On a keypose the drawn geometry can differ from the layer's own, so the shift starts
        // from what is shown.
        QVBezierPath moved = SkorraPathDrawnAtFraction(layer, fraction);
        for (std::size_t i = 0; i < moved.count(); ++i) {
            const QVFloat2 position = moved.pointAtIndex(i).position;
            moved.moveAtIndex(i, {position.x + local.x, position.y + local.y});
        }
        layer = SkorraPathByWritingWorkingGeometry(layer, moved, fraction);
    }
}

}  // namespace vantrel
