// Resolving every lane and the composed model matrix of every layer of a 50-layer drawing at one
// clip fraction: the animation work the drawing plug-in does per frame and motion-blur sample.
// The baseline evaluates the same lanes of the same, already parsed, timelines with the kit's bare
// evaluator and no matrices; the ratio of the two is the cost of the layer machinery.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"

namespace {

using namespace vantrel;

// Ten groups of four paths, then ten loose paths; every layer animates its transform and a few
// style lanes with two to four eased keyposes, the rest keep their seeded values.
std::vector<QVBezierPath> fiftyLayers() {
    const std::vector<QVLane> templates = SkorraAvailableLanes();
    std::vector<QVBezierPath> layers;
    for (int i = 0; i < 50; ++i) {
        QVBezierPath layer;
        layer.layerID = "L" + std::to_string(i);
        const bool group = i < 40 && i % 5 == 0;
        if (group) {
            layer.isGroup = true;
            layer.groupID = "G" + std::to_string(i);
        } else {
            const float x = 0.1f + 0.015f * static_cast<float>(i);
            const std::vector<QVFloat2> points{{x, 0.2f}, {x + 0.1f, 0.3f}, {x + 0.05f, 0.6f}, {x - 0.04f, 0.5f}};
            layer.setLinearPositions(points, i % 2 == 0);
            if (i < 40) layer.parentGroupID = "G" + std::to_string(i - i % 5);
        }
        QVTimeline timeline = SkorraLayerTimelineForPath(&layer, templates);
        for (QVLane& lane : timeline.lanes) {
            if (lane.keyposes.empty() || lane.keyposes[0].values.empty()) continue;
            const bool animate = lane.key == "Position" || lane.key == "Rotation" || lane.key == "Scale" ||
                                 lane.key == "Opacity" || lane.key == "Stroke Width" || lane.key == "Draw On End";
            if (!animate) continue;
            lane.enabled = true;
            const int count = 2 + i % 3;
            std::vector<QVKeyPose> keyposes;
            for (int k = 0; k < count; ++k) {
                std::vector<double> values = lane.keyposes[0].values;
                for (double& value : values) value += (k * 7 + i) % 11 * 0.01 * (lane.key == "Position" ? 1 : 100);
                QVKeyPose keypose = QVKeyPose::keyposeAtTime(static_cast<double>(k) / (count - 1), values);
                if (k + 1 < count) keypose.outgoing = QVInterval{(i + k) % 6, 0.5, 0.5, false, 0, 0.5, 0.5, true};
                keyposes.push_back(keypose);
            }
            lane.keyposes = keyposes;
        }
        SkorraApplyTimelineToPath(&timeline, &layer);
        layers.push_back(layer);
    }
    return layers;
}

void ResolveFiftyLayers(benchmark::State& state) {
    const std::vector<QVBezierPath> layers = fiftyLayers();
    double fraction = 0.37;
    for (auto _ : state) {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const auto timeline = SkorraLayerEffectiveTimeline(layers[i], nullptr);
            for (const QVLane& lane : timeline->lanes) {
                auto values = SkorraResolvedLaneValue(lane, fraction);
                benchmark::DoNotOptimize(values.data());
            }
            const auto matrix = SkorraLayerModelMatrixAtFraction(layers, i, layers[i], nullptr,
                                                                 SkorraLayerObjectCenter(&layers[i]), fraction,
                                                                 {1920, 1080}, {0, 0});
            benchmark::DoNotOptimize(matrix);
        }
        fraction = fraction > 0.99 ? 0.01 : fraction + 0.0137;
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(ResolveFiftyLayers);

void BaselineBareLaneEvaluation(benchmark::State& state) {
    std::vector<QVTimeline> timelines;
    for (const QVBezierPath& layer : fiftyLayers()) timelines.push_back(*QVTimeline::timelineFromJSON(layer.animationJSON));
    std::vector<double> values;
    double fraction = 0.37;
    for (auto _ : state) {
        for (const QVTimeline& timeline : timelines) {
            for (const QVLane& lane : timeline.lanes) {
                QVLaneEvaluateInto(lane, fraction, values);
                benchmark::DoNotOptimize(values.data());
            }
        }
        fraction = fraction > 0.99 ? 0.01 : fraction + 0.0137;
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BaselineBareLaneEvaluation);

}  // namespace
