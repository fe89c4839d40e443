#pragma once

#include <string>

namespace vantrel {

class QVPlugin;
class QVTimelineInspectorView;

// Keeps the open views of one plug-in instance's timeline (its inspector and the detached copies)
// showing what the timeline parameter holds: after an undo, a write of the plug-in's own (an AI
// result) or another view's edit, each view whose last known timeline differs shows the stored one.
// A view's own writes are noted as known, so an edit never comes back to the view that made it
// while the user is still dragging. Main thread.
namespace QVInspectorTimelineSync {

// Follows the view for as long as it lives, and has the plug-in call refresh() after each change
// of its timeline parameter (QVPlugin::refreshTimelineViews).
void track(QVPlugin& plugin, QVTimelineInspectorView& view);
// The view wrote (or was shown) this timeline JSON.
void noteKnown(const QVTimelineInspectorView& view, const std::string& timelineJSON);
// Reads the plug-in's timeline parameter and shows it in every tracked view of the plug-in that
// does not know it yet, stamped with the clip's duration; an empty value is the empty timeline a new
// instance starts from. Nothing for an unreadable value.
void refresh(QVPlugin& plugin);

}  // namespace QVInspectorTimelineSync

}  // namespace vantrel
