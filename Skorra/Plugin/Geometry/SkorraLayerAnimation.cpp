/*
 * Builds, stores and evaluates the animation timeline that each layer carries as JSON text. On the
 * editing side, lane templates are merged with the stored lanes into a full timeline, which is
 * then written back as text. On the reading side, a layer's timeline comes from a matching
 * override or from the parse cache, a lane is looked up by key and resolved at a fraction, and the
 * caller's static value or an empty result stands in when nothing applies. The parse cache is
 * shared by all threads under a mutex. The link scope belongs to one thread, so it has to be
 * pushed on the same thread that resolves the lanes, before they are resolved, and popped
 * afterwards.
 */
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"

#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "Platform/Foundation/TextHash.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

constexpr std::size_t kTimelineCacheCount = 512;

// True for an empty list, so a keypose without values does not disqualify its timeline.
bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

// A stored timeline whose keyposes hold infinities would send them into every matrix and vertex
// the layer makes; such a timeline reads as none.
bool keyposesFinite(const QVTimeline& timeline) {
    for (const QVLane& lane : timeline.lanes) {
        for (const QVKeyPose& keypose : lane.keyposes) {
            if (!std::isfinite(keypose.time) || !allFinite(keypose.values)) return false;
        }
    }
    return true;
}

// Unreadable text and non-finite numbers both give null, so callers need a single test. The
// returned timeline is const because the cache hands the same object to several threads.
std::shared_ptr<const QVTimeline> parseLayerTimeline(std::string_view json) {
    auto parsed = QVTimeline::timelineFromJSON(json);
    if (!parsed) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Skorra] layer timeline is not readable (%zu bytes)",
                                     json.size());
        return nullptr;
    }
    if (!keyposesFinite(*parsed)) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                     "[Skorra] layer timeline holds a number that is not finite; it is ignored");
        return nullptr;
    }
    return std::make_shared<const QVTimeline>(std::move(*parsed));
}

// Parsed timelines by their JSON text, the most recently used first. Entries are shared pointers,
// so a render thread keeps its timeline alive while another thread evicts it. A text that did not
// parse is remembered as null, so a broken layer is neither parsed nor logged again every frame.
class TimelineCache {
public:
    static TimelineCache& shared() {
        static TimelineCache* const cache = new TimelineCache;  // lives as long as the process
        return *cache;
    }

    // Looks the text up, parses it on a miss and then looks again before inserting. The lookup
    // takes the string view directly through the transparent hash, so a hit makes no copy of the
    // JSON.
    std::shared_ptr<const QVTimeline> timelineForJSON(std::string_view json) {
        {
            std::lock_guard lock(mutex_);
            if (auto found = entries_.find(json); found != entries_.end()) {
                // Splicing relinks the list node without moving it, so the iterator stored in the
                // entry stays valid.
                order_.splice(order_.begin(), order_, found->second.position);
                return found->second.timeline;
            }
        }
        // Parse outside the lock: other threads keep reading while a large timeline parses.
        auto timeline = parseLayerTimeline(json);
        std::lock_guard lock(mutex_);
        // Another thread may have inserted the same text during the parse. Its timeline is
        // returned and this one dropped; otherwise the list would get a second node for one map
        // entry, and evicting that node would remove an entry still in use.
        if (auto found = entries_.find(json); found != entries_.end()) return found->second.timeline;
        order_.emplace_front(json);
        entries_.emplace(order_.front(), Entry{timeline, order_.begin()});
        // Each insertion adds one entry, so removing one is enough to hold the limit. The new
        // entry is at the front and cannot be the one evicted.
        if (entries_.size() > kTimelineCacheCount) {
            // The map entry has to go first, because the list's last node supplies the key to
            // erase.
            entries_.erase(order_.back());
            order_.pop_back();
        }
        return timeline;
    }

private:
    // `position` points at this entry's node in `order_`, so a hit can move it to the front
    // without searching the list.
    struct Entry {
        std::shared_ptr<const QVTimeline> timeline;
        std::list<std::string>::iterator position;
    };
    std::mutex mutex_;
    std::list<std::string> order_;
    std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries_;
};

// While `active` is false, the other fields are not read, so old times may remain in them after a
// pop.
struct LinkScope {
    bool active = false;
    double clipStartSeconds = 0.0;
    double durationSeconds = 0.0;
    QVLinkOverrideProvider provider;
};

// Each thread starts with an inactive scope of its own, so renders on different threads cannot
// change each other's clip times.
LinkScope& threadLinkScope() {
    thread_local LinkScope scope;
    return scope;
}

}  // namespace

// The pointer refers into the caller's span and is valid only as long as those layers are. An ID
// that matches no layer falls back to the first one, and with duplicate IDs the first match wins.
const QVBezierPath* SkorraSelectedLayerForPaths(std::span<const QVBezierPath> layers, std::string_view selectedID) {
    if (layers.empty()) return nullptr;
    if (!selectedID.empty()) {
        for (const QVBezierPath& layer : layers) {
            if (layer.layerID == selectedID) return &layer;
        }
    }
    return &layers.front();
}

bool SkorraLaneAppliesToPath(const QVLane& laneTemplate, const QVBezierPath& layer) {
    // Each set bit can only rule a layer out, so a mask of 0 applies to every layer and bits
    // combine as "and". A mask of 10 (2 + 8) admits open single-contour layers that are not
    // groups.
    const std::uint32_t mask = laneTemplate.templateScopeMask;
    if ((mask & kSkorraScopeNotImageOrGroup) && (layer.isImage || layer.isGroup)) return false;
    if ((mask & kSkorraScopeNotGroup) && layer.isGroup) return false;
    if ((mask & kSkorraScopeImageOnly) && !layer.isImage) return false;
    if ((mask & kSkorraScopeOpenSingleContour) && (layer.contourCount() > 1 || layer.closed())) return false;
    return true;
}

QVTimeline SkorraLayerTimelineForPath(const QVBezierPath* layer, std::span<const QVLane> templates) {
    QVTimeline timeline = QVTimeline::timeline();
    if (!layer) {
        for (const QVLane& laneTemplate : templates) {
            if (laneTemplate.oscEditedOnly) continue;
            QVLane lane = laneTemplate;
            lane.locked = true;
            timeline.lanes.push_back(std::move(lane));
            timeline.paramOrder.push_back(laneTemplate.key);
        }
        return timeline;
    }

    std::map<std::string, const QVLane*, std::less<>> stored;
    // Keeps the parsed timeline alive while `stored` points into its lanes, even if another thread
    // evicts it from the cache in the meantime.
    std::shared_ptr<const QVTimeline> storedTimeline;
    if (!layer->animationJSON.empty()) storedTimeline = SkorraCachedLayerTimeline(layer->animationJSON);
    if (storedTimeline) {
        for (const QVLane& lane : storedTimeline->lanes) stored[lane.key] = &lane;  // a later lane wins
    }
    const std::string layerLabel = layer->name.empty() ? "Layer" : layer->name;
    for (const QVLane& laneTemplate : templates) {
        if (!SkorraLaneAppliesToPath(laneTemplate, *layer)) continue;
        const auto found = stored.find(laneTemplate.key);
        // The lane is copied because the stored one belongs to the shared cached timeline and must
        // not be edited in place.
        QVLane lane = found != stored.end() ? *found->second : laneTemplate;
        lane.applyTemplateCanonicalFrom(laneTemplate);
        // Comes after the copy and the template settings, so a lane whose template is not
        // animatable ends up disabled whatever the stored lane said.
        if (!laneTemplate.animatable) lane.enabled = false;
        // Only a lane that was not stored is seeded. A stored lane without keyposes stays empty,
        // so its removed keyposes do not come back.
        if (found == stored.end() && laneTemplate.templateSeedProvider) {
            if (auto seed = laneTemplate.templateSeedProvider(layer)) {
                lane.keyposes = {QVKeyPose::keyposeAtTime(0.0, std::move(*seed))};
            }
        }
        // The layer's metadata is written over whatever the stored lane held, so a renamed or
        // newly locked layer shows its current state.
        lane.layerKey = layer->layerID;
        lane.layerLabel = layerLabel;
        lane.layerSymbol = layer->isGroup ? "folder" : "";
        lane.locked = layer->locked;
        timeline.lanes.push_back(std::move(lane));
        // A lane without a key is kept in the timeline but cannot be listed in the parameter
        // order.
        if (!laneTemplate.key.empty()) timeline.paramOrder.push_back(laneTemplate.key);
    }
    return timeline;
}

// No cache entry needs clearing after the change: the cache is keyed by the text, so new JSON is
// looked up as a new entry.
void SkorraApplyTimelineToPath(const QVTimeline* timeline, QVBezierPath* layer) {
    if (!layer) return;
    layer->animationJSON = timeline ? QVTimeline::jsonFromTimeline(*timeline) : std::string();
}

bool SkorraLayerHasConstant(const QVBezierPath* layer, std::span<const QVLane> templates) {
    if (!layer) return false;
    if (layer->animationJSON.empty()) return true;
    const auto timeline = SkorraCachedLayerTimeline(layer->animationJSON);
    // Compares counts and does not match keys: 9 enabled lanes against 12 templates means
    // something is still constant. A timeline that cannot be read counts as 0 enabled.
    const std::size_t enabled =
        timeline ? static_cast<std::size_t>(std::count_if(timeline->lanes.begin(), timeline->lanes.end(),
                                                          [](const QVLane& lane) { return lane.enabled; }))
                 : 0;
    return enabled < templates.size();
}

bool SkorraAnyLayerHasConstant(std::span<const QVBezierPath> layers, std::span<const QVLane> templates) {
    return std::any_of(layers.begin(), layers.end(),
                       [&](const QVBezierPath& layer) { return SkorraLayerHasConstant(&layer, templates); });
}

std::shared_ptr<const QVTimeline> SkorraCachedLayerTimeline(std::string_view animationJSON) {
    if (animationJSON.empty()) return nullptr;
    return TimelineCache::shared().timelineForJSON(animationJSON);
}

std::shared_ptr<const QVTimeline> SkorraLayerEffectiveTimeline(const QVBezierPath& layer,
                                                               const SkorraTimelineOverride* timelineOverride) {
    // The override's ID must not be empty, or it would apply to every layer that has no ID.
    if (timelineOverride && timelineOverride->timeline && !timelineOverride->layerID.empty() &&
        timelineOverride->layerID == layer.layerID) {
        return timelineOverride->timeline;
    }
    return SkorraCachedLayerTimeline(layer.animationJSON);
}

void SkorraLinkScopePushWithOverride(QVLinkOverrideProvider provider, double clipStartSeconds, double durationSeconds) {
    LinkScope& scope = threadLinkScope();
    scope.active = true;
    scope.clipStartSeconds = clipStartSeconds;
    scope.durationSeconds = durationSeconds;
    scope.provider = std::move(provider);
}

void SkorraLinkScopePush(double clipStartSeconds, double durationSeconds) {
    SkorraLinkScopePushWithOverride(nullptr, clipStartSeconds, durationSeconds);
}

// Dropping the provider releases whatever it captured as soon as the scope closes.
void SkorraLinkScopePop() {
    LinkScope& scope = threadLinkScope();
    scope.active = false;
    scope.provider = nullptr;
}

std::vector<double> SkorraResolvedLaneValue(const QVLane& lane, double fraction) {
    const LinkScope& scope = threadLinkScope();
    if (!scope.active || lane.linkExpression.empty()) return QVLaneDisplayValueAtFraction(lane, fraction);
    // Converts the clip fraction to project time: at fraction 0.25 of an 8 second clip that starts
    // at 10 seconds, this is 12 seconds.
    const double projectSeconds = fraction * scope.durationSeconds + scope.clipStartSeconds;
    // Stays empty when the scope has no provider. Otherwise it refers to the scope's provider
    // without copying it, so the scope must not be pushed or popped while the resolver is running.
    QVLinkOverrideProvider wrapper;
    if (scope.provider) {
        // The provider works in this lane's clip fraction, not the source's.
        wrapper = [&provider = scope.provider, fraction](double, const std::string& uuid, const std::string& key) {
            return provider(fraction, uuid, key);
        };
    }
    return QVLinkResolvedLaneValueWithOverride(lane, wrapper, fraction, projectSeconds, scope.durationSeconds);
}

// Unlinked lanes are read with the timeline's own lane function instead of the display value used
// for continuous lanes. Linked ones share the common link path.
std::vector<double> SkorraResolvedDiscreteLaneValue(const QVLane& lane, double fraction) {
    if (!lane.linkExpression.empty()) return SkorraResolvedLaneValue(lane, fraction);
    return QVTimelineLaneValueAtFraction(lane, fraction);
}

bool SkorraLaneOverridesStatic(const QVLane& lane, SkorraLaneLinks links) {
    return !lane.keyposes.empty() || (links == SkorraLaneLinks::count && !lane.linkExpression.empty());
}

std::optional<double> SkorraLaneComponent(const std::vector<double>& values, std::size_t component) {
    if (component >= values.size()) return std::nullopt;
    return values[component];
}

bool SkorraLayerToggleAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                 std::string_view key, bool staticValue, double fraction) {
    // Held in a local for the whole call, because `lane` points into this timeline.
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    const QVLane* lane = timeline ? timeline->laneWithKey(key) : nullptr;
    if (!lane || !SkorraLaneOverridesStatic(*lane, SkorraLaneLinks::count)) return staticValue;
    const auto value = SkorraLaneComponent(SkorraResolvedDiscreteLaneValue(*lane, fraction));
    // A resolved 0.5 is on and 0.49 is off. A lane that overrides the static setting but resolves
    // to no value leaves that setting in place.
    return value ? *value >= 0.5 : staticValue;
}

std::optional<QVColorRecord> SkorraLayerColorLanesAtFraction(const QVBezierPath& layer,
                                                             const SkorraTimelineOverride* timelineOverride,
                                                             std::string_view group, double fraction) {
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    if (!timeline || (!timeline->laneWithKey(QVColorLanesModeLabel(group)) &&
                      !timeline->laneWithKey(QVColorLanesSolidLabel(group)))) {
        return std::nullopt;
    }
    // The resolver asks for the group's lanes by key. A missing lane is reported as nothing, which
    // keeps it distinct from a lane that exists but resolves to an empty value.
    return QVColorLanesResolve(group, nullptr, [&](const std::string& key) -> std::optional<std::vector<double>> {
        const QVLane* lane = timeline->laneWithKey(key);
        if (!lane) return std::nullopt;
        return SkorraResolvedLaneValue(*lane, fraction);
    });
}

}  // namespace vantrel
