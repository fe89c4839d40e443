#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"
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

}  // namespace vantrel
