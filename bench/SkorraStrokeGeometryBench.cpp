// Stroke and hatch geometry, rebuilt per frame and layer: tessellating a 1,000-segment closed path
// with round joins inside a draw-on window with the dash distances written (a dashed stroke), and
// hatching a 100-point polygon. The baselines flatten the same paths at the same sampling (the
// least any stroke or hatch must do), so the ratios are the cost of the emission and scan work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraHachure.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"

namespace {

using namespace vantrel;

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

// A wavy closed ring: every anchor turns, so every join does work.
QVBezierPath wavyRing(std::size_t anchors) {
    std::vector<QVFloat2> points;
    for (std::size_t i = 0; i < anchors; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(anchors);
        const float r = 0.3f + 0.02f * ((i % 2 == 0) ? 1.0f : -1.0f);
        points.push_back({0.5f + r * std::cos(a), 0.5f + r * std::sin(a)});
    }
    QVBezierPath path;
    path.setLinearPositions(points, true);
    return path;
}

void TessellateDashedDrawOnRoundJoins(benchmark::State& state) {
    const QVBezierPath path = wavyRing(1000);
    std::vector<SkorraStrokeVertex> vertices(SkorraStrokeVertexCapacity(path));
    std::vector<float> distances(vertices.size());
    std::size_t written = 0;
    for (auto _ : state) {
        written = SkorraTessellateStrokeDrawOn(path, kSkorraLineCapRound, kSkorraLineJoinRound, vertices, distances,
                                               12.0f, 12.0f, kWidth, kHeight, 0.1f, 0.8f, 0.35f, 0.0f, 0.0f);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(written);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(TessellateDashedDrawOnRoundJoins);

void BaselineFlattenRing(benchmark::State& state) {
    const QVBezierPath path = wavyRing(1000);
    std::vector<simd::float2> points(SkorraMaxContourPolyCap(path, true));
    for (auto _ : state) {
        benchmark::DoNotOptimize(SkorraBuildContourPolyline(path, 0, path.count(), true, points, kWidth, kHeight));
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BaselineFlattenRing);

// A new angle each iteration cycles through far more keys than the cache holds, so every call
// hatches afresh.
void HachurePolygonUncached(benchmark::State& state) {
    const QVBezierPath path = wavyRing(100);
    std::size_t count = 0;
    int step = 0;
    for (auto _ : state) {
        const float angle = -0.7f + 0.0001f * static_cast<float>(step++ % 4096);
        const auto segments = SkorraGenerateHachureLines(path, kSkorraFillStyleCross, kWidth, kHeight, 12.0f, angle);
        count = segments.size();
        benchmark::DoNotOptimize(segments.data());
    }
    state.counters["segments"] = static_cast<double>(count);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HachurePolygonUncached);

void HachurePolygonCached(benchmark::State& state) {
    const QVBezierPath path = wavyRing(100);
    for (auto _ : state) {
        const auto segments = SkorraGenerateHachureLines(path, kSkorraFillStyleCross, kWidth, kHeight, 12.0f, -0.7f);
        benchmark::DoNotOptimize(segments.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HachurePolygonCached);

void BaselineSamplePolygon(benchmark::State& state) {
    const QVBezierPath path = wavyRing(100);
    std::vector<simd::float2> samples(path.count() * 16);
    for (auto _ : state) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < path.count(); ++i) {
            for (int t = 0; t < 16; ++t) {
                const QVFloat2 p = path.evaluatePointAtIndex(i, (i + 1) % path.count(), static_cast<float>(t) / 16.0f);
                samples[k++] = {(p.x - 0.5f) * kWidth, (p.y - 0.5f) * kHeight};
            }
        }
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BaselineSamplePolygon);

}  // namespace
