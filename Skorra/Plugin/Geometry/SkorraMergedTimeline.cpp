/*
 * Gathers the lanes of several layers into one timeline and writes them back. Going out, each
 * layer's timeline is read against the templates, its lanes are copied, and their keys are
 * extended with the layer's ID so that equal lanes of different layers stay apart. Coming back,
 * lanes are grouped by layerKey, their keys are cut to the base again and they are laid over the
 * timeline stored in each layer's JSON. A caller that edits a merged timeline must therefore keep
 * layerKey intact.
 */
#include "Skorra/Plugin/Geometry/SkorraMergedTimeline.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"

namespace vantrel {
namespace {

std::string qualified(std::string_view key, std::string_view layerID) {
    // Cuts the key first, so qualifying a key twice replaces the layer ID instead of adding a
    // second one.
    std::string result(SkorraLaneBaseKey(key));
    result += kSkorraLaneKeySeparator;
    result += layerID;
    return result;
}

// A copy of the layer's lane under its qualified key, with the layer's metadata.
QVLane qualifiedLane(const QVLane& lane, std::string_view baseKey, const QVBezierPath& layer) {
    QVLane copy = lane;
    copy.key = qualified(lane.key.empty() ? baseKey : std::string_view(lane.key), layer.layerID);
    copy.label = std::string(baseKey);
    // An empty key stays empty; qualified, it would turn into a separator and an ID and look like
    // a real reference.
    if (!copy.visibleWhenKey.empty()) copy.visibleWhenKey = qualified(lane.visibleWhenKey, layer.layerID);
    copy.layerKey = layer.layerID;
    copy.layerLabel = layer.name.empty() ? "Layer" : layer.name;
    copy.layerSymbol = layer.isGroup ? "folder" : "";
    copy.locked = layer.locked;
    return copy;
}

// The first choice skips layers without animation JSON and template lanes that are off, then adds
// the controllers; the second filters neither.
enum class Selection { animatedEnabledWithControllers, everything };

QVTimeline merged(std::span<const QVBezierPath> layers, std::span<const QVLane> templates, Selection selection) {
    QVTimeline result;
    const bool all = selection == Selection::everything;
    for (const QVBezierPath& layer : layers) {
        if (!all && layer.animationJSON.empty()) continue;
        const QVTimeline timeline = SkorraLayerTimelineForPath(&layer, templates);
        // The map points into timeline.lanes, so timeline must stay unchanged while the map is in
        // use.
        std::map<std::string, const QVLane*, std::less<>> byKey;
        for (const QVLane& lane : timeline.lanes) byKey.emplace(lane.key, &lane);  // the first of a key
        auto append = [&](const QVLane& lane, const std::string& baseKey) {
            result.lanes.push_back(qualifiedLane(lane, baseKey, layer));
            result.paramOrder.push_back(result.lanes.back().key);
        };
        std::set<std::string, std::less<>> used;
        std::vector<std::string> controllers;
        for (const QVLane& laneTemplate : templates) {
            const auto found = byKey.find(laneTemplate.key);
            if (found == byKey.end() || (!all && !found->second->enabled)) continue;
            append(*found->second, laneTemplate.key);
            used.insert(laneTemplate.key);
            if (!found->second->visibleWhenKey.empty()) controllers.push_back(found->second->visibleWhenKey);
        }
        if (all) continue;
        // Lanes that decide another lane's visibility follow it, even when they are off.
        std::set<std::string, std::less<>> added;
        // Works as a stack, so controllers come after all the layer's template lanes, last
        // collected first: lanes A and B with switched-off controllers X and Y give A, B, Y, X.
        // Controllers of controllers are followed too, and the two sets end a cycle.
        while (!controllers.empty()) {
            const std::string key = std::move(controllers.back());
            controllers.pop_back();
            if (used.contains(key) || added.contains(key)) continue;
            const auto found = byKey.find(key);
            if (found == byKey.end()) continue;
            append(*found->second, key);
            added.insert(key);
            if (!found->second->visibleWhenKey.empty()) controllers.push_back(found->second->visibleWhenKey);
        }
    }
    return result;
}

}  // namespace

std::string_view SkorraLaneBaseKey(std::string_view key) {
    // The result points into the storage behind key and must not outlive it.
    return key.substr(0, key.find(kSkorraLaneKeySeparator));
}

QVTimeline SkorraMergedTimeline(std::span<const QVBezierPath> layers, std::span<const QVLane> templates) {
    return merged(layers, templates, Selection::animatedEnabledWithControllers);
}

QVTimeline SkorraAITimeline(std::span<const QVBezierPath> layers, std::span<const QVLane> templates) {
    return merged(layers, templates, Selection::everything);
}

void SkorraApplyMergedTimelineToPaths(const QVTimeline& merged, std::span<QVBezierPath> layers,
                                      std::span<const QVLane> templates) {
    // Each layer's lanes, unqualified, in merged order; a later lane of a key replaces an earlier one.
    std::map<std::string, std::vector<QVLane>, std::less<>> groups;
    for (const QVLane& lane : merged.lanes) {
        QVLane copy = lane;
        // A lane without a key falls back to its label, which qualifiedLane sets to the base key.
        copy.key = std::string(SkorraLaneBaseKey(lane.key.empty() ? lane.label : lane.key));
        copy.label = copy.key;
        if (!copy.visibleWhenKey.empty()) copy.visibleWhenKey = std::string(SkorraLaneBaseKey(copy.visibleWhenKey));
        copy.layerKey.clear();
        copy.layerLabel.clear();
        copy.layerSymbol.clear();
        // Reads lane, not copy, whose layerKey has just been cleared.
        std::vector<QVLane>& group = groups[lane.layerKey];
        const auto same = std::find_if(group.begin(), group.end(), [&](const QVLane& l) { return l.key == copy.key; });
        if (same != group.end()) {
            *same = std::move(copy);
        } else {
            group.push_back(std::move(copy));
        }
    }
    std::vector<std::string> order;
    for (const QVLane& laneTemplate : templates) order.push_back(laneTemplate.key);
    for (QVBezierPath& layer : layers) {
        const auto group = groups.find(layer.layerID);
        if (group == groups.end() || group->second.empty()) continue;
        // Starts from the stored timeline so that lanes the merge left out, such as those that are
        // off, survive. Empty or unreadable JSON starts from an empty timeline.
        QVTimeline timeline =
            layer.animationJSON.empty() ? QVTimeline{} : QVTimeline::timelineFromJSON(layer.animationJSON).value_or(QVTimeline{});
        for (const QVLane& lane : group->second) {
            if (QVLane* existing = timeline.laneWithKey(lane.key)) {
                *existing = lane;
            } else {
                timeline.lanes.push_back(lane);
            }
        }
        timeline.paramOrder = order;
        layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    }
}

}  // namespace vantrel
