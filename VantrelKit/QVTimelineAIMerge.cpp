/*
 * Gives the AI agent a timeline to read and merges the keyposes it sends back. The merge parses
 * both texts, finds the lane each operation names, turns the operation's list into clean,
 * time-ordered keyposes on frame positions, and swaps them in for the lane's old ones. Bad items
 * and operations are skipped one at a time, so the merge as a whole fails when a text is
 * unreadable or no operation out of a non-empty list could be applied.
 */
#include "VantrelKit/QVTimelineAIMerge.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "VantrelKit/QVCustomParams.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

// Labels of all lanes are tried before any key, so a label match on a later lane wins over a key
// match on an earlier one.
QVLane* findOperationLane(QVTimeline& timeline, const std::string& name) {
    for (QVLane& lane : timeline.lanes) {
        if (lane.label == name) {
            return &lane;
        }
    }
    return timeline.laneWithKey(name);
}

// The operation's keyposes, in time order, or nothing usable.
std::vector<QVKeyPose> readOperationKeyposes(const json& list, const QVLane& lane, double clipDurationSeconds,
                                             double frameDurationSeconds) {
    // Holds at most one keypose per time. Items without a finite numeric time are skipped, since
    // there is nowhere to put them.
    std::vector<QVKeyPose> keyposes;
    for (const json& item : list) {
        if (!item.is_object()) {
            continue;
        }
        auto time = item.find("time");
        if (time == item.end() || !time->is_number() || !std::isfinite(time->get<double>())) {
            continue;
        }
        QVKeyPose keypose;
        keypose.time = QVTimelineAIPlaceOnClip(time->get<double>(), clipDurationSeconds, frameDurationSeconds);
        // The lane still has its keyposes from before this operation, because the caller replaces
        // them after this function returns. These values fill whatever the operation leaves out.
        const std::vector<double> current = QVLaneDisplayValueAtFraction(lane, keypose.time);
        if (auto values = item.find("values"); values != item.end() && values->is_array()) {
            for (const json& value : *values) {
                // An unusable value becomes 0 and is not dropped, so the following ones keep their
                // component: [1, "x", 3] gives 1, 0, 3.
                keypose.values.push_back(value.is_number() && std::isfinite(value.get<double>()) ? value.get<double>()
                                                                                                 : 0.0);
            }
        }
        if (keypose.values.empty()) {
            keypose.values = current;
        } else if (!current.empty() && keypose.values.size() != current.size()) {
            const std::size_t given = keypose.values.size();
            // Resizing cuts a long list, and the loop overwrites the added zeros of a short one.
            // With current values 1, 2, 3, a given [5] becomes 5, 2, 3 and [5, 6, 7, 8] becomes 5,
            // 6, 7. If the lane has no current values, the given list stays as it is.
            keypose.values.resize(current.size());
            for (std::size_t c = given; c < current.size(); ++c) {
                keypose.values[c] = current[c];
            }
        }
        if (auto outgoing = item.find("outgoing"); outgoing != item.end() && outgoing->is_object()) {
            keypose.outgoing = QVIntervalFromJSON(*outgoing);
        }
        // Of two keyposes on one time (often after moving to frames) the later one stands.
        auto same = std::find_if(keyposes.begin(), keyposes.end(),
                                 [&keypose](const QVKeyPose& existing) { return existing.time == keypose.time; });
        if (same != keyposes.end()) {
            *same = std::move(keypose);
        } else {
            keyposes.push_back(std::move(keypose));
        }
    }
    std::stable_sort(keyposes.begin(), keyposes.end(),
                     [](const QVKeyPose& a, const QVKeyPose& b) { return a.time < b.time; });
    if (!keyposes.empty()) {
        // No interval follows the last keypose. This has to come after the sort, since the item
        // listed last need not be the latest.
        keyposes.back().outgoing.reset();
    }
    return keyposes;
}

}  // namespace

double QVTimelineAIPlaceOnClip(double time, double clipDurationSeconds, double frameDurationSeconds) {
    time = std::clamp(time, 0.0, 1.0);
    if (clipDurationSeconds > 0.0 && frameDurationSeconds > 0.0 && frameDurationSeconds < clipDurationSeconds) {
        const double frames = clipDurationSeconds / frameDurationSeconds;
        // On a 2 s clip with 0.5 s frames there are 4 frames, so 0.3 gives 1.2, rounds to 1 and
        // lands on 0.25. The second clamp matters when the clip is no whole number of frames: with
        // 5.5 frames, time 1 rounds to 6, and 6 / 5.5 would lie past the end.
        time = std::clamp(std::round(time * frames) / frames, 0.0, 1.0);
    }
    return time;
}

std::string QVTimelineAICurrentJSON(const FxParameterRetrievalAPI* api, const std::vector<QVLane>& lanes) {
    const std::string stored = QVReadCustomParamString(api, kQVTimelineParameterID);
    QVTimeline timeline = QVTimeline::timelineFromJSON(stored).value_or(QVTimeline{});
    for (const QVLane& lane : lanes) {
        // The search includes lanes appended in earlier passes, so a key that occurs twice in the
        // schema is added once.
        if (timeline.laneWithKey(lane.key) == nullptr) {
            timeline.lanes.push_back(lane);
        }
    }
    return QVTimeline::jsonFromTimeline(timeline);
}

std::optional<std::string> QVTimelineAIMergeMutationJSON(std::string_view currentJSON, std::string_view mutationJSON,
                                                         double clipDurationSeconds, double frameDurationSeconds) {
    // Empty text stands for a timeline with no lanes, while text that is present but unreadable
    // fails the merge.
    auto timeline = currentJSON.empty() ? std::optional<QVTimeline>(QVTimeline{})
                                        : QVTimeline::timelineFromJSON(currentJSON);
    if (!timeline) {
        return std::nullopt;
    }
    const json mutation = json::parse(mutationJSON.begin(), mutationJSON.end(), nullptr, false);
    if (mutation.is_discarded() || !mutation.is_object()) {
        return std::nullopt;
    }
    auto operations = mutation.find("operations");
    if (operations == mutation.end() || !operations->is_array()) {
        return std::nullopt;
    }
    std::size_t applied = 0;
    for (const json& operation : *operations) {
        if (!operation.is_object()) {
            continue;
        }
        auto name = operation.find("lane");
        auto keyposeList = operation.find("keyposes");
        if (name == operation.end() || !name->is_string() || keyposeList == operation.end() ||
            !keyposeList->is_array()) {
            continue;
        }
        // The pointer stays valid through the pass, because the loop changes lanes in place and
        // adds or removes none.
        QVLane* lane = findOperationLane(*timeline, name->get<std::string>());
        if (lane == nullptr) {
            continue;
        }
        std::vector<QVKeyPose> keyposes =
            readOperationKeyposes(*keyposeList, *lane, clipDurationSeconds, frameDurationSeconds);
        // Leaves the lane's old keyposes untouched, so an operation with no usable item cannot
        // empty a lane.
        if (keyposes.empty()) {
            continue;
        }
        if (!lane->animatable) {
            // The list is sorted, so this takes the values of the earliest keypose, not of the one
            // listed first. Its time and interval are dropped.
            QVKeyPose only = QVKeyPose::keyposeAtTime(0.0, keyposes.front().values);
            keyposes = {std::move(only)};
        }
        lane->keyposes = std::move(keyposes);
        lane->enabled = true;
        if (clipDurationSeconds > 0.0) {
            lane->lastKnownClipDuration = clipDurationSeconds;
        }
        ++applied;
    }
    // An empty operations list is no failure and returns the current timeline, written anew.
    if (!operations->empty() && applied == 0) {
        return std::nullopt;
    }
    return QVTimeline::jsonFromTimeline(*timeline);
}

}  // namespace vantrel
