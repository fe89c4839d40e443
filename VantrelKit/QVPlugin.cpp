/*
 * Gives a plug-in instance its basic services on top of the host's API manager. It clears the
 * instance state kept for that manager at both ends of its life, writes custom parameters as
 * undoable actions, and stamps a timeline with the effect's duration. The writing methods return
 * true only when the host ran the action and the write itself reported success.
 */
#include "VantrelKit/QVPlugin.hpp"

#include "Platform/Foundation/UUID.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVTimelineParam.hpp"

namespace vantrel {

QVPlugin::QVPlugin(FxAPIManager* apiManager) : apiManager_(apiManager) {
    // Whatever is still kept for this manager's address belongs to no living instance.
    QVInstanceStateRemoveForAPI(apiManager_);
}

QVPlugin::~QVPlugin() { QVInstanceStateRemoveForAPI(apiManager_); }

bool QVPlugin::patchUIStateKey(const std::string& key, const nlohmann::json& value, FxParameterID parameterID) {
    // The action sets this through a reference, so it has to run before QVPerformUndoable returns.
    bool written = false;
    const bool ran = QVPerformUndoable(
        apiManager_, this, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
            const std::string stored = QVReadCustomParamString(retrieval, parameterID);
            nlohmann::json state = nlohmann::json::parse(stored, nullptr, false);
            // Text that does not parse, or is not an object, gives way to an empty state;
            // otherwise the other keys survive, because just one entry is replaced.
            if (state.is_discarded() || !state.is_object()) {
                state = nlohmann::json::object();
            }
            state[key] = value;
            written = QVWriteCustomParamString(
                setting, state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), parameterID);
        });
    return ran && written;
}

bool QVPlugin::writeRenderNudge(FxParameterID parameterID) {
    bool written = false;
    const bool ran = QVPerformUndoable(apiManager_, this, std::nullopt,
                                       [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                                           // A new UUID makes the stored string differ from the
                                           // previous one on each call.
                                           written = QVWriteCustomParamString(setting, newUUIDString(), parameterID);
                                       });
    return ran && written;
}

std::optional<QVTimeline> QVPlugin::timelineStampedWithClipDuration(const QVTimeline& timeline) const {
    FxTimingAPI* timing = apiManager_ ? apiManager_->timingAPI() : nullptr;
    if (!timing) return std::nullopt;
    return QVTimelineStampedWithClipDuration(timeline, timing->durationTimeForEffect().seconds());
}

}  // namespace vantrel
