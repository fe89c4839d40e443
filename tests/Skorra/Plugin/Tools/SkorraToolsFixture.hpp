/*
 * Stands in for the real drawing surface so that tool tests can run without a window. Tools read
 * layers, selection and grid settings through the overridden pen methods, and what they write or
 * draw ends up in public fields the test inspects. Layer state has two levels: a live or previewed
 * set hides the stored one until a mutation or commit folds it in and counts an undo step. The
 * JSON helpers then turn the resulting layers into rounded values for comparison, while the path
 * builder and the clock supply input.
 */
#pragma once

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"

namespace vantrel::testing {

// A drawing surface for driving the tools with scripted events: a drawing area of width x height
// surface units (object = surface / size), optional grid snapping every `gridStep` units, layers
// kept as the surface's stored state, and every drawing call recorded.
class RecordingPenSurface : public SkorraPenSurface {
public:
    // Both sizes are used as divisors when surface units become object space, so they must not be
    // zero.
    RecordingPenSurface(double width = 1600, double height = 900) : width_(width), height_(height) {}

    // State the tools read.
    std::vector<QVBezierPath> stored;            // what an undo step wrote last
    // While this holds a value, penAllLayers returns it instead of `stored`, even when it is an
    // empty list.
    std::optional<std::vector<QVBezierPath>> shown;  // a live or previewed state
    bool previewPending = false;
    std::vector<std::string> selection;
    bool gridSnap = false;
    double gridStep = 100;
    bool penActive = false;
    double editFraction = 0;
    std::string tag = "osc";
    std::string uuid = "1B4E28BA-2FA1-41D2-883F-0016D3CCA427";
    std::optional<std::set<std::string>> nonSelectable;
    double aspectOverride = 0;  // 0: width over height

    // What the tools did.
    int undoSteps = 0;  // penMutateBlob and commits
    int liveWrites = 0;
    int deselects = 0;
    struct Dot {
        simd::float2 at;
        bool ghost, hovered, active;
    };
    std::vector<Dot> dots;
    std::vector<simd::float2> warnDots;
    std::vector<std::pair<simd::float2, bool>> rings;
    std::vector<std::vector<simd::float2>> curves;
    std::vector<std::vector<simd::float2>> loops;
    std::vector<std::pair<simd::float2, simd::float2>> handles;
    std::vector<SkorraSurfaceRect> marquees;

    // Forgets the recorded drawing only. Layers, selection and the undo, live-write and deselect
    // counters keep their values, so a test can look at one redraw in the middle of a gesture.
    void clearDrawing() {
        dots.clear();
        warnDots.clear();
        rings.clear();
        curves.clear();
        loops.clear();
        handles.clear();
        marquees.clear();
    }

    // Surface units of an object-space point.
    SkorraSurfacePoint at(double objectX, double objectY) const { return {objectX * width_, objectY * height_}; }

    simd::float2 penObjFromSurface(double x, double y) const override {
        return {static_cast<float>(x / width_), static_cast<float>(y / height_)};
    }
    simd::float2 penSnappedObjFromSurface(double x, double y) const override {
        if (gridSnap) {
            // Rounds to the nearest grid line in surface units, before the division by the size.
            // With a step of 100 and a width of 1600, x = 149 becomes 100 and yields 0.0625, while
            // x = 150 is a tie, goes away from zero to 200 and yields 0.125. The step must not be
            // zero while snapping is on.
            x = std::round(x / gridStep) * gridStep;
            y = std::round(y / gridStep) * gridStep;
        }
        return penObjFromSurface(x, y);
    }
    SkorraSurfacePoint penSurfacePointFromObj(simd::float2 p) const override {
        return {p.x * width_, p.y * height_};
    }
    bool penGridSnapping() const override { return gridSnap; }
    double penCanvasAspect() const override { return aspectOverride != 0 ? aspectOverride : width_ / height_; }
    bool penToolActive() const override { return penActive; }
    std::optional<QVBezierPath> penLayerWithID(const std::string& id) const override {
        // Searches the state the tools currently see, so a layer that exists only in a live or
        // previewed set is found too. The result is a copy; changing it does not change the
        // surface.
        for (const QVBezierPath& layer : penAllLayers()) {
            if (layer.layerID == id) return layer;
        }
        return std::nullopt;
    }
    std::string penSelectedLayerID() const override { return selection.empty() ? "" : selection.front(); }
    std::vector<std::string> penSelectedLayerIDs() const override { return selection; }
    void penDeselectAll() override {
        selection.clear();
        ++deselects;
    }
    std::optional<std::set<std::string>> penNonSelectableLayerIDs() const override { return nonSelectable; }
    std::string penSurfaceTag() const override { return tag; }
    std::string penInstanceUUID() const override { return uuid; }
    std::vector<QVBezierPath> penAllLayers() const override { return shown ? *shown : stored; }
    double penEditFraction() const override { return editFraction; }
    void penMutateBlob(const std::function<void(std::vector<QVBezierPath>&)>& mutate,
                       const std::string& selectLayerID) override {
        // The mutation starts from the shown state if there is one, so live edits become part of
        // the same undo step. It works on a copy, and `stored` changes only after `mutate` has
        // returned.
        std::vector<QVBezierPath> layers = penAllLayers();
        mutate(layers);
        stored = std::move(layers);
        // Without this reset penAllLayers would go on returning the old live state and hide what
        // was just stored.
        shown.reset();
        previewPending = false;
        ++undoSteps;
        // An empty id leaves the selection as it was; any other id replaces the whole selection.
        if (!selectLayerID.empty()) selection = {selectLayerID};
    }
    void penSetLiveLayers(std::vector<QVBezierPath> layers) override {
        shown = std::move(layers);
        // Only live writes are counted. A preview sets `previewPending` instead, which lets a test
        // tell the two apart although both fill `shown`.
        ++liveWrites;
    }
    void penPreviewLayers(std::vector<QVBezierPath> layers) override {
        shown = std::move(layers);
        previewPending = true;
    }
    void penCommitLiveLayers() override {
        // With nothing shown the stored layers stay as they are, but the call still counts as an
        // undo step.
        if (shown) stored = *shown;
        shown.reset();
        previewPending = false;
        ++undoSteps;
    }
    void penDrawDot(simd::float2 p, bool ghost, bool hovered, bool active) override {
        dots.push_back({p, ghost, hovered, active});
    }
    void penDrawWarnDot(simd::float2 p) override { warnDots.push_back(p); }
    void penDrawRing(simd::float2 p, bool maxed) override { rings.emplace_back(p, maxed); }
    void penDrawCurve(std::span<const simd::float2> points) override { curves.emplace_back(points.begin(), points.end()); }
    void penDrawColoredCurve(std::span<const simd::float2> points, SkorraPenColor) override {
        // The colour is dropped and the points join the same list as plain curves, in drawing
        // order.
        curves.emplace_back(points.begin(), points.end());
    }
    void penDrawSnappedLoop(std::span<const simd::float2> points, SkorraPenColor) override {
        loops.emplace_back(points.begin(), points.end());
    }
    void penDrawHandle(simd::float2 from, simd::float2 to) override { handles.emplace_back(from, to); }
    void penDrawMarqueeRect(SkorraSurfaceRect rect) override { marquees.push_back(rect); }
    void penSelectLayerIDs(const std::vector<std::string>& ids, bool additive) override {
        if (!additive) selection.clear();
        for (const std::string& id : ids) {
            // Skips ids already present, so repeated ids are kept once. New ids go to the end, so
            // an additive call on a non-empty selection leaves penSelectedLayerID unchanged.
            if (std::find(selection.begin(), selection.end(), id) == selection.end()) selection.push_back(id);
        }
    }

private:
    double width_;
    double height_;
};

// A layer as JSON for comparing with expected results: name, closed, stroke and every point as
// [x, y, type, inX, inY, outX, outY] rounded to 1e-4 (handles left out for corner points).
inline nlohmann::json layerJSON(const QVBezierPath& layer) {
    // Adding 0.0 turns a negative zero into a plain zero: -0.00001 scales to -0.1, rounds to -0.0
    // and would otherwise print as "-0.0". A value such as 0.12345 comes out as 0.1235 or 0.1234,
    // depending on its nearest float.
    auto round4 = [](float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0 + 0.0; };
    nlohmann::json points = nlohmann::json::array();
    for (const QVBezierPoint& p : layer.points()) {
        nlohmann::json point = {round4(p.position.x), round4(p.position.y), p.type};
        // A point has three entries or seven. A type 0 point still gets its handles when either
        // one is non-zero, so stray handles show up in a comparison.
        if (p.type != 0 || p.inHandle != QVFloat2{} || p.outHandle != QVFloat2{}) {
            for (float v : {p.inHandle.x, p.inHandle.y, p.outHandle.x, p.outHandle.y}) point.push_back(round4(v));
        }
        points.push_back(point);
    }
    // Stroke values go in without round4, unlike positions, handles and radii.
    nlohmann::json json = {{"name", layer.name},
                           {"closed", layer.closed()},
                           {"stroke", {layer.strokeEnabled, layer.strokeWidth, layer.strokeR, layer.strokeG, layer.strokeB}},
                           {"points", points}};
    // The "radii" key exists only for layers that have corner radii, so expected JSON must leave
    // it out for the others.
    if (layer.hasCornerRadii()) {
        nlohmann::json radii = nlohmann::json::array();
        for (std::size_t i = 0; i < layer.count(); ++i) radii.push_back(round4(layer.cornerRadiusAtIndex(i)));
        json["radii"] = radii;
    }
    return json;
}

inline nlohmann::json layersJSON(const std::vector<QVBezierPath>& layers) {
    nlohmann::json all = nlohmann::json::array();
    // Keeps the layer order, so a comparison also fails when layers are merely reordered.
    for (const QVBezierPath& layer : layers) all.push_back(layerJSON(layer));
    return all;
}

// A stroked open path through object-space points (corners).
inline QVBezierPath strokedPath(std::initializer_list<QVFloat2> positions, bool closed = false) {
    QVBezierPath layer;
    layer.name = "Path";
    // Stroke width and colour are not set here and keep the defaults of QVBezierPath.
    layer.strokeEnabled = true;
    std::vector<QVFloat2> points(positions);
    layer.setLinearPositions(points, closed);
    return layer;
}

// A scripted clock the tools read for double clicks.
struct ScriptedClock {
    double now = 100;
    SkorraToolClock function() {
        // Captures the clock by pointer: a later change to `now` is seen on the next call, and the
        // clock must outlive every tool holding the function.
        return [this] { return now; };
    }
};

}  // namespace vantrel::testing
