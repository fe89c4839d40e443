#include "VantrelKit/UI/QVInspectorTimelineSync.hpp"

#include <QPointer>

#include <map>
#include <vector>

#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

namespace vantrel {

namespace QVInspectorTimelineSync {

namespace {

struct TrackedView {
    const QVPlugin* plugin;
    std::weak_ptr<void> alive;  // the plug-in's lifetime token
    QPointer<QVTimelineInspectorView> view;
    std::string knownJSON;
};

std::vector<TrackedView>& tracked() {
    static std::vector<TrackedView> views;
    return views;
}

void dropGone() {
    auto& views = tracked();
    std::erase_if(views, [](const TrackedView& entry) { return entry.view.isNull() || entry.alive.expired(); });
}

std::string storedTimelineJSON(QVPlugin& plugin) {
    return QVReadCustomParamString(plugin.apiManager() ? plugin.apiManager()->parameterRetrievalAPI() : nullptr,
                                   kQVTimelineParameterID);
}

}  // namespace

void track(QVPlugin& plugin, QVTimelineInspectorView& view) {
    dropGone();
    // The view starts from the stored timeline.
    tracked().push_back({&plugin, plugin.lifetimeToken(), &view, storedTimelineJSON(plugin)});
    QVPlugin* owner = &plugin;
    plugin.setTimelineViewsRefresh([owner, alive = plugin.lifetimeToken()] {
        if (!alive.expired()) refresh(*owner);
    });
}

void noteKnown(const QVTimelineInspectorView& view, const std::string& timelineJSON) {
    for (TrackedView& entry : tracked()) {
        if (entry.view.data() == &view) entry.knownJSON = timelineJSON;
    }
}

void refresh(QVPlugin& plugin) {
    dropGone();
    const std::string stored = storedTimelineJSON(plugin);
    // A new instance stores nothing, and an undo can bring that back: it shows as the empty
    // timeline a view of a new instance starts from.
    const auto timeline = stored.empty() ? std::optional<QVTimeline>(QVTimeline{}) : QVTimeline::timelineFromJSON(stored);
    if (!timeline) return;
    const QVTimeline shown = plugin.timelineStampedWithClipDuration(*timeline).value_or(*timeline);
    // A copy of the list: showing a timeline may open or close views.
    const std::vector<TrackedView> views = tracked();
    for (const TrackedView& entry : views) {
        if (entry.plugin != &plugin || entry.view.isNull() || entry.knownJSON == stored) continue;
        noteKnown(*entry.view, stored);
        entry.view->applyTimeline(shown);
    }
}

}  // namespace QVInspectorTimelineSync

}  // namespace vantrel
