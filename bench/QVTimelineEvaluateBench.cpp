// Evaluating every lane of a 40-lane timeline at one clip fraction: the work a plug-in does for each
// rendered frame and each motion-blur sample.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace {

using namespace vantrel;

// Forty lanes like a busy shader or drawing layer: one to four components, two to eight keyposes,
// every easing curve, holds (some modulated), integer lanes and toggles.
QVTimeline fortyLaneTimeline() {
    QVTimeline timeline;
    for (int l = 0; l < 40; ++l) {
        QVLane lane = QVLane::laneWithKey("uControl" + std::to_string(l), "Control " + std::to_string(l));
        const int components = 1 + l % 4;
        const int keyposes = 2 + l % 7;
        lane.integerValued = l % 9 == 0;
        lane.isToggle = l % 13 == 5;
        lane.componentMin.assign(static_cast<std::size_t>(components), 0.0);
        lane.componentMax.assign(static_cast<std::size_t>(components), 100.0);
        for (int k = 0; k < keyposes; ++k) {
            std::vector<double> values;
            for (int c = 0; c < components; ++c) {
                values.push_back((l * 7 + k * 13 + c * 3) % 100);
            }
            QVKeyPose keypose = QVKeyPose::keyposeAtTime(static_cast<double>(k) / (keyposes - 1), values);
            if (k + 1 < keyposes) {
                QVInterval interval;
                interval.curve = (l + k) % 6;
                interval.endpointsLinked = (l + k) % 5 == 0;
                interval.modulation = interval.endpointsLinked ? (l % 4) : 0;
                keypose.outgoing = interval;
            }
            lane.insertKeypose(keypose);
        }
        timeline.lanes.push_back(lane);
    }
    return timeline;
}

void EvaluateAllLanes(benchmark::State& state) {
    const QVTimeline timeline = fortyLaneTimeline();
    double fraction = 0.37;
    for (auto _ : state) {
        for (const QVLane& lane : timeline.lanes) {
            auto values = QVLaneDisplayValueAtFraction(lane, fraction);
            benchmark::DoNotOptimize(values.data());
        }
        fraction = fraction > 0.99 ? 0.01 : fraction + 0.0137;
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(EvaluateAllLanes);

void EvaluateAllLanesIntoOneBuffer(benchmark::State& state) {
    const QVTimeline timeline = fortyLaneTimeline();
    std::vector<double> values;
    values.reserve(8);
    double fraction = 0.37;
    for (auto _ : state) {
        for (const QVLane& lane : timeline.lanes) {
            QVLaneEvaluateInto(lane, fraction, values);
            benchmark::DoNotOptimize(values.data());
        }
        fraction = fraction > 0.99 ? 0.01 : fraction + 0.0137;
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(EvaluateAllLanesIntoOneBuffer);

// Reading the timeline parameter once per plug-in-state request.
void ParseFortyLaneTimeline(benchmark::State& state) {
    const std::string text = QVTimeline::jsonFromTimeline(fortyLaneTimeline());
    for (auto _ : state) {
        auto timeline = QVTimeline::timelineFromJSON(text);
        benchmark::DoNotOptimize(timeline);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ParseFortyLaneTimeline);

}  // namespace
