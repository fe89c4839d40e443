#pragma once

#include <array>
#include <optional>
#include <vector>

#include "VantrelKit/QVMorphSnapshot.hpp"

namespace vantrel {

// The interval that leaves a keypose toward the next one. A transition eases between the two
// keyposes' values along `curve` (codes of QVApplyEasing); a hold (`endpointsLinked`) keeps the
// first keypose's value and may carry a modulation (codes of QVModulationOffset) around it.
struct QVInterval {
    int curve = 3;
    double intensity = 0.5;
    double frequency = 0.5;
    bool endpointsLinked = false;
    int modulation = 0;
    double modulationIntensity = 0.5;
    double modulationFrequency = 0.5;
    bool modulationLinked = true;
    friend bool operator==(const QVInterval&, const QVInterval&) = default;
};

// How a keypose keeps its place when the clip's duration changes. A locked keypose keeps its
// distance in seconds from the clip's start or end; an unlocked one keeps its fraction.
enum class QVDurationLock { none, start, end };

// One keyframe of a lane: its time as a fraction of the clip (0..1), one value per lane component,
// the interval toward the next keypose (absent on the last one, or where the lane simply steps),
// and for shape keyposes the captured geometry (null means the layer's own geometry).
//
// A point lane's path through the frame (its first two values) may curve at a keypose: the path's
// handles there are offsets from the keypose's point, one arriving from the previous keypose and one
// leaving toward the next. Without them the path runs straight on that side.
struct QVKeyPose {
    double time = 0.0;
    std::vector<double> values;
    std::optional<QVInterval> outgoing;
    QVMorphSnapshotRef geometrySnapshot;
    QVDurationLock durationLock = QVDurationLock::none;
    std::optional<std::array<double, 2>> spatialIn;
    std::optional<std::array<double, 2>> spatialOut;

    static QVKeyPose keyposeAtTime(double time, std::vector<double> values) {
        QVKeyPose keypose;
        keypose.time = time;
        keypose.values = std::move(values);
        return keypose;
    }

    friend bool operator==(const QVKeyPose& a, const QVKeyPose& b) {
        const bool sameSnapshot = a.geometrySnapshot == b.geometrySnapshot ||
                                  (a.geometrySnapshot && b.geometrySnapshot && *a.geometrySnapshot == *b.geometrySnapshot);
        return a.time == b.time && a.values == b.values && a.outgoing == b.outgoing && sameSnapshot &&
               a.durationLock == b.durationLock && a.spatialIn == b.spatialIn && a.spatialOut == b.spatialOut;
    }
};

}  // namespace vantrel
