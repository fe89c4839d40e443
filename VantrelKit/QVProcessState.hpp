#pragma once

#include <memory>

#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// Process-wide values that a plug-in publishes for its on-screen controls and editors: the last
// frame duration the host reported and the last timeline an inspector showed. The last writer wins;
// any thread may read or write (each value is swapped under a lock).

// The last published frame duration in seconds; 0 when none was published.
double QVProcessFrameDurationSeconds();
// The same; the timeline argument is accepted for callers that pass one and does not change the answer.
double QVProcessFrameDurationSeconds(const QVTimeline* timeline);
void QVSetProcessFrameDurationSeconds(double seconds);

// The last published timeline, shared read-only; null when none was published.
std::shared_ptr<const QVTimeline> QVProcessTimelineSnapshot();
// Publishes a copy of the timeline; null clears the snapshot.
void QVSetProcessTimelineSnapshot(const QVTimeline* timeline);

}  // namespace vantrel
