/*
 * Replaces selected shapes with their boolean combination, adds outlines made from strokes, or
 * previews either without touching the list. For a boolean, the closed shapes are collected from
 * the bottom up, baked into the frame of the topmost one and passed to the kit; the result takes
 * that shape's place. For outlines, corners are expanded and each result goes in right after its
 * source. Both edits compute everything first and change the list last, so an early return leaves
 * it as it was, and both order their changes so that collected indices stay valid.
 */
#include "Skorra/Plugin/Geometry/SkorraPathOperations.hpp"

#include <algorithm>
#include <utility>

#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"
#include "VantrelKit/QVPathOperations.hpp"

namespace vantrel {
namespace {

// Edits and previews share this test, so images and groups are left out of each of them alike.
bool selected(const std::set<std::string>& selectedIDs, const QVBezierPath& layer) {
    return !layer.isImage && !layer.isGroup && selectedIDs.contains(layer.layerID);
}

// Rounded corners become real geometry.
QVBezierPath withCornersExpanded(const QVBezierPath& layer, float aspect) {
    return layer.hasCornerRadii() ? SkorraPathByExpandingCorners(layer, aspect) : layer;
}

// Without a positive height there is no ratio to form, and 1 stands in.
float aspectOf(float width, float height) { return height > 0.0f ? width / height : 1.0f; }

// The source layer re-expressed in the target's frame at the fraction: each point shown through
// the source's transforms and groups, then taken back through the target's.
QVBezierPath bakedInto(std::span<const QVBezierPath> layers, const QVBezierPath& source, const QVBezierPath& target,
                       double fraction, float aspect) {
    // Corners are expanded before the mapping, so the fillets pass through the same transforms as
    // the other points.
    const QVBezierPath shape = withCornersExpanded(source, aspect);
    // Built from `source`, which is the layer in the list, and not from the expanded copy.
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &source, fraction, aspect);
    auto mapped = [&](float x, float y) {
        const simd::float2 shown = SkorraProjectWithCtx(&context, {x, y});
        const simd::float2 back = SkorraUnprojectLayerPointObj(layers, &target, fraction, aspect, shown.x, shown.y);
        return QVFloat2{back.x, back.y};
    };
    std::vector<QVBezierPoint> points;
    points.reserve(shape.count());
    for (const QVBezierPoint& point : shape.points()) {
        const QVFloat2 p = point.position;
        // Handles are offsets from their point, so their tips are mapped as positions and the
        // mapped point is subtracted again. If the mapping doubles x and adds 0.1, a point at 0.2
        // with a handle of 0.1 lands at 0.5, its tip at 0.7, and the handle becomes 0.2.
        const QVFloat2 at = mapped(p.x, p.y);
        const QVFloat2 in = mapped(p.x + point.inHandle.x, p.y + point.inHandle.y);
        const QVFloat2 out = mapped(p.x + point.outHandle.x, p.y + point.outHandle.y);
        points.push_back({at, {in.x - at.x, in.y - at.y}, {out.x - at.x, out.y - at.y}, point.type});
    }
    QVBezierPath baked = shape;
    baked.setBezierPoints(points, shape.closed());
    baked.setContourStarts(shape.contourStarts());
    // The points now sit in the target's frame, while the stored animation and morph targets still
    // describe the source's, so they are dropped. The placement comes from the target for the same
    // reason, and the ID is cleared so that the copy does not pass for the source layer.
    baked.animationJSON.clear();
    baked.morphTargets.clear();
    SkorraCopyLayerPlacement(target, baked);
    baked.layerID.clear();
    return baked;
}

// The selected closed shapes from the bottom of the list up, with their indices.
std::vector<std::pair<std::size_t, const QVBezierPath*>> closedShapesBottomUp(const std::vector<QVBezierPath>& layers,
                                                                               const std::set<std::string>& selectedIDs) {
    std::vector<std::pair<std::size_t, const QVBezierPath*>> collected;
    // Index 0 is the top of the list, so the result runs from the highest index to the lowest. The
    // pointers refer into `layers` and hold only until the list changes.
    for (std::size_t i = layers.size(); i-- > 0;) {
        if (selected(selectedIDs, layers[i]) && layers[i].closed()) collected.emplace_back(i, &layers[i]);
    }
    return collected;
}

// Every collected shape baked into the frame of the last one (the one nearest the top).
std::vector<QVBezierPath> bakedShapes(const std::vector<QVBezierPath>& layers,
                                      const std::vector<std::pair<std::size_t, const QVBezierPath*>>& collected,
                                      double fraction, float aspect) {
    // Needs at least one collected shape; the callers insist on two.
    const QVBezierPath& target = *collected.back().second;
    std::vector<QVBezierPath> baked;
    baked.reserve(collected.size());
    for (const auto& [index, layer] : collected) baked.push_back(bakedInto(layers, *layer, target, fraction, aspect));
    return baked;
}

}  // namespace

std::string SkorraBooleanOperationTooltip(int operation) {
    switch (operation) {
    case kQVPathBooleanUnion: return "Union";
    case kQVPathBooleanSubtract: return "Subtract";
    case kQVPathBooleanIntersect: return "Intersect";
    case kQVPathBooleanExclude: return "Exclude";
    default: return {};
    }
}

std::optional<std::vector<std::string>> SkorraApplyBooleanOp(std::vector<QVBezierPath>& layers,
                                                             const std::set<std::string>& selectedIDs, int operation,
                                                             float aspect, double fraction) {
    if (selectedIDs.size() < 2) return std::nullopt;
    const auto collected = closedShapesBottomUp(layers, selectedIDs);
    if (collected.size() < 2) return std::nullopt;
    auto result = QVPathBooleanApply(bakedShapes(layers, collected, fraction, aspect), operation);
    if (!result) return std::nullopt;
    // A reference into the list, so placement and name are read from it before the erasures below.
    const QVBezierPath& target = *collected.back().second;
    const std::size_t targetIndex = collected.back().first;
    SkorraCopyLayerPlacement(target, *result);
    result->name = target.name;
    std::vector<std::size_t> indices;
    for (const auto& [index, layer] : collected) indices.push_back(index);  // highest first
    // Erasing from the highest index down leaves the lower ones valid: for 5, 3 and 1, removing 5
    // does not shift 3 or 1. The target has the lowest index, so no removal shifts its place and
    // the result can go in at 1.
    for (const std::size_t index : indices) layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(index));
    const std::string id = result->layerID;
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(targetIndex), std::move(*result));
    return std::vector<std::string>{id};
}

std::optional<std::vector<std::string>> SkorraApplyOutlineOp(std::vector<QVBezierPath>& layers,
                                                             const std::set<std::string>& selectedIDs, float width,
                                                             float height) {
    if (selectedIDs.empty()) return std::nullopt;
    const float aspect = aspectOf(width, height);
    std::vector<std::size_t> indices;
    std::vector<QVBezierPath> sources;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!selected(selectedIDs, layers[i]) || !layers[i].strokeEnabled) continue;
        // `indices` and `sources` grow together; entry k of one belongs to entry k of the other.
        indices.push_back(i);
        sources.push_back(withCornersExpanded(layers[i], aspect));
    }
    if (sources.empty()) return std::nullopt;
    std::vector<std::optional<QVBezierPath>> outlines = QVPathStrokeToOutline(sources, width, height);
    // Outlines are matched to their sources by position, which a different count would break.
    if (outlines.size() != sources.size()) return std::nullopt;
    std::vector<std::string> ids;
    // Backwards, so that an insertion does not shift the indices still to come: with sources at 1
    // and 4, the outline of 4 goes in at 5 first, then that of 1 at 2. The IDs therefore come out
    // in the same bottom-up order.
    for (std::size_t k = outlines.size(); k-- > 0;) {
        // A source that got no outline keeps its stroke, as otherwise it would vanish with nothing
        // in its place.
        if (!outlines[k]) continue;
        const std::size_t index = indices[k];
        layers[index].strokeEnabled = false;
        if (!outlines[k]->layerID.empty()) ids.push_back(outlines[k]->layerID);
        layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(*outlines[k]));
    }
    return ids;
}

std::optional<SkorraPathOpPreviewResult> SkorraPathOpPreview(const std::vector<QVBezierPath>& layers,
                                                             const std::set<std::string>& selectedIDs, bool isOutline,
                                                             int operation, float width, float height,
                                                             double fraction) {
    const float aspect = aspectOf(width, height);
    SkorraPathOpPreviewResult preview;
    // Strokes are outlined in each layer's own frame, so `fraction` and `operation` matter to the
    // boolean branch alone.
    if (isOutline) {
        for (std::size_t i = layers.size(); i-- > 0;) {
            if (selected(selectedIDs, layers[i]) && layers[i].strokeEnabled) {
                preview.sources.push_back(withCornersExpanded(layers[i], aspect));
            }
        }
        if (preview.sources.empty()) return std::nullopt;
        for (auto& outline : QVPathStrokeToOutline(preview.sources, width, height)) {
            if (outline) preview.results.push_back(std::move(*outline));
        }
    } else {
        const auto collected = closedShapesBottomUp(layers, selectedIDs);
        if (collected.size() < 2) return std::nullopt;
        preview.sources = bakedShapes(layers, collected, fraction, aspect);
        // A failed operation leaves `results` empty, which the check below turns into nothing.
        if (auto result = QVPathBooleanApply(preview.sources, operation)) preview.results.push_back(std::move(*result));
    }
    if (preview.results.empty()) return std::nullopt;
    return preview;
}

}  // namespace vantrel
