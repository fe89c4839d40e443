#include "VantrelKit/UI/QVGuideOSCForcing.hpp"

#include <QObject>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

namespace vantrel {

namespace {

// One view's forcing: the instance state it holds while a run of that view is under way. The state
// is held weakly; it ends on the very object it began on, even if the instance has made a new one.
class ViewForcing {
public:
    ViewForcing(QVPlugin& plugin, std::vector<std::string> keys, FxParameterID nudgeParamID)
        : plugin_(&plugin), alive_(plugin.lifetimeToken()), keys_(std::move(keys)), nudgeParamID_(nudgeParamID) {}

    void begin() {
        if (held_) return;  // the run under way already holds one
        QVPlugin* plugin = owner();
        if (plugin == nullptr) return;
        const auto state = QVInstanceStateEnsureForAPI(plugin->apiManager());
        if (!state) return;
        const Shown before = shown(*state);
        state->beginOSCForcing(keys_);
        held_ = state;
        // The nudge is a host write, hence an undo step: only for a change the viewer must draw.
        if (shown(*state) != before) plugin->writeRenderNudge(nudgeParamID_);
    }

    void end() {
        if (!held_) return;
        const auto state = held_->lock();
        held_.reset();
        if (!state) return;
        const Shown before = shown(*state);
        state->endOSCForcing();
        if (QVPlugin* plugin = owner(); plugin != nullptr && shown(*state) != before) {
            plugin->writeRenderNudge(nudgeParamID_);
        }
    }

private:
    using Shown = std::pair<bool, std::set<std::string>>;
    static Shown shown(const QVInstanceState& state) { return {state.oscMasterVisible(), state.hiddenOSCElements()}; }

    QVPlugin* owner() const { return alive_.expired() ? nullptr : plugin_; }

    QVPlugin* plugin_;
    std::weak_ptr<void> alive_;
    std::vector<std::string> keys_;
    FxParameterID nudgeParamID_;
    std::optional<std::weak_ptr<QVInstanceState>> held_;
};

}  // namespace

void QVInstallGuideOSCForcing(QVPlugin& plugin, QVTimelineInspectorView& view, std::vector<std::string> elementKeys,
                              FxParameterID nudgeParamID) {
    auto forcing = std::make_shared<ViewForcing>(plugin, std::move(elementKeys), nudgeParamID);
    auto willBegin = std::move(view.onGuideRunWillBegin);
    view.onGuideRunWillBegin = [forcing, willBegin] {
        if (willBegin) willBegin();
        forcing->begin();
    };
    auto didEnd = std::move(view.onGuideRunDidEnd);
    view.onGuideRunDidEnd = [forcing, didEnd](bool completed) {
        if (didEnd) didEnd(completed);
        forcing->end();
    };
    // A view closed in the middle of a run never reports its end.
    QObject::connect(&view, &QObject::destroyed, [forcing] { forcing->end(); });
}

}  // namespace vantrel
