/*
 * Publishes a changed timeline parameter to the rest of the process. QVHandleTimelineParamChanged
 * reads the text, parses it, lets the stamp adjust it and only then replaces the shared snapshot.
 * QVTimelineStampedWithClipDuration can do the work of such a stamp once the clip's duration is
 * known.
 */
#include "VantrelKit/QVTimelineParam.hpp"

#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVProcessState.hpp"

namespace vantrel {

std::optional<QVTimeline> QVTimelineStampedWithClipDuration(const QVTimeline& timeline, double clipDurationSeconds) {
    // Negated so that NaN is refused as well.
    if (!(clipDurationSeconds > 0.0)) return std::nullopt;
    QVTimeline stamped = timeline;
    for (QVLane& lane : stamped.lanes) {
        // With 6 seconds given, a lane at 0 becomes 6 and a lane at 4 stays 4.
        if (!(lane.lastKnownClipDuration > 0.0)) lane.lastKnownClipDuration = clipDurationSeconds;
    }
    return stamped;
}

std::shared_ptr<const QVTimeline> QVHandleTimelineParamChanged(FxAPIManager* apiManager, FxParameterID timelineParamID,
                                                               const QVTimelineStamp& stamp) {
    if (!apiManager) return nullptr;
    const std::string text = QVReadCustomParamString(apiManager->parameterRetrievalAPI(), timelineParamID);
    if (text.empty()) return nullptr;
    std::optional<QVTimeline> timeline = QVTimeline::timelineFromJSON(text);
    if (!timeline) return nullptr;
    if (stamp) {
        if (auto stamped = stamp(*timeline)) timeline = std::move(stamped);
    }
    QVSetProcessTimelineSnapshot(&*timeline);
    return QVProcessTimelineSnapshot();
}

}  // namespace vantrel
