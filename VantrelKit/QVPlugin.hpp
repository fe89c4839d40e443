#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The base of the kit's plug-in classes: it holds the host's API manager for one effect instance
// and offers the instance-wide helpers that every plug-in uses. The manager is owned by the host
// and outlives the plug-in. The kit's per-instance state (QVInstanceState, the instance UUID) lives
// as long as the plug-in: a new instance starts without it, and the plug-in's end forgets it, so an
// instance that gets the address of an earlier one's manager inherits nothing. Main thread unless a
// method says otherwise.
class QVPlugin {
public:
    explicit QVPlugin(FxAPIManager* apiManager);
    virtual ~QVPlugin();
    QVPlugin(const QVPlugin&) = delete;
    QVPlugin& operator=(const QVPlugin&) = delete;

    FxAPIManager* apiManager() const { return apiManager_; }

    // Expires with the instance: callbacks that may outlive it (its views, AI results arriving
    // later, blocks posted to the main queue) hold it weakly and do nothing once it has expired.
    std::weak_ptr<void> lifetimeToken() const { return lifetime_; }

    // What this instance's renders hand to its inspector's mini viewer. Any thread.
    QVMiniViewerFeed& miniViewerFeed() { return miniViewerFeed_; }

    // Sets one key of the UI-state JSON object in `parameterID` and writes the object back, inside
    // one undoable action (joining an action that is already open). A missing or unreadable UI
    // state starts from an empty object. False when no action could be opened or the write failed.
    bool patchUIStateKey(const std::string& key, const nlohmann::json& value, FxParameterID parameterID);

    // Writes a fresh value into the render-nudge parameter `parameterID`, so the host renders the
    // frame and draws the on-screen controls again, inside one action (joining one already open).
    // False when no action could be opened or the write failed.
    bool writeRenderNudge(FxParameterID parameterID);

    // A copy of the timeline stamped with the clip's current duration, or nothing while the host
    // reports none. Any thread.
    std::optional<QVTimeline> timelineStampedWithClipDuration(const QVTimeline& timeline) const;

    // The instance's open views of its timeline (its inspector and detached copies) register how
    // to show the stored timeline again; the plug-in calls refreshTimelineViews after the host
    // reports a change of the timeline parameter (an undo, another view's edit, an AI result).
    // Main thread.
    void setTimelineViewsRefresh(std::function<void()> refresh) { timelineViewsRefresh_ = std::move(refresh); }
    void refreshTimelineViews() const {
        if (timelineViewsRefresh_) timelineViewsRefresh_();
    }

    // The instance's help window (its inspector's help panel). A guide run closes it, so that it
    // covers nothing the guide points at, and opens it again when the run is over. The inspector
    // registers how; without it both do nothing. Main thread.
    void setHelpWindowHandlers(std::function<void()> close, std::function<void()> open) {
        closeHelpWindow_ = std::move(close);
        openHelpWindow_ = std::move(open);
    }
    void closeRemoteWindowIfSupported() const {
        if (closeHelpWindow_) closeHelpWindow_();
    }
    void openHelpRemoteWindow() const {
        if (openHelpWindow_) openHelpWindow_();
    }
    // The help guides the user went through to their end on this instance, by identifier. The help
    // content is built afresh on each opening and marks them from here. Main thread.
    void markHelpGuideCompleted(const std::string& identifier) { completedHelpGuides_.insert(identifier); }
    bool helpGuideCompleted(const std::string& identifier) const {
        return completedHelpGuides_.count(identifier) > 0;
    }

private:
    FxAPIManager* apiManager_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    QVMiniViewerFeed miniViewerFeed_;
    std::function<void()> timelineViewsRefresh_;
    std::function<void()> closeHelpWindow_, openHelpWindow_;
    std::set<std::string> completedHelpGuides_;
};

}  // namespace vantrel
