#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVColorLanes.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// A lane of `key` holding `values` from time 0 on.
inline QVLane SkorraTestKeyedLane(const std::string& key, std::vector<double> values) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, std::move(values)));
    return lane;
}

// Stores the lanes as the layer's own timeline.
inline void SkorraTestSetLayerLanes(QVBezierPath& layer, std::vector<QVLane> lanes) {
    QVTimeline timeline;
    timeline.lanes = std::move(lanes);
    layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
}

// Colours the layer's `group` ("Stroke", "Fill") with a linear gradient at 90 degrees (along +x):
// red at the start, blue at the end.
inline void SkorraTestSetRedToBlueGradient(QVBezierPath& layer, const std::string& group) {
    SkorraTestSetLayerLanes(layer, {SkorraTestKeyedLane(QVColorLanesModeLabel(group), {1}),
                                    SkorraTestKeyedLane(QVColorLanesGradientLabel(group),
                                                        {1, 90, 0, 1, 0, 0, 0.5, 1, 0, 0, 1, 0.5})});
}

}  // namespace vantrel
