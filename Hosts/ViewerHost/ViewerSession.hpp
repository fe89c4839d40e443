#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Hosts/ViewerHost/FxViewModule.hpp"
#include "Hosts/ViewerHost/ViewerOSCHost.hpp"

namespace vantrel {

// One effect applied to a clip in the viewer host: the plug-in's instance with its parameters kept
// in memory (undo and redo included), its rendered frame at the playhead, its on-screen controls
// and, when a view module is given, its custom inspector views. The session tells the instance
// about every parameter change once the action that made it has closed, as a host does, and then
// tells its own listener so the viewer can render again. Main thread.
class ViewerSession {
public:
    struct Options {
        std::filesystem::path plugin;
        std::string principalClass;                   // empty: the library's only class
        std::optional<std::filesystem::path> viewModule;
        FxEffectHost::Settings settings;
        std::shared_ptr<FxFrameSource> clip;          // colour bars when empty
    };

    // Throws FxHostError (pluginLoad, noSuchPlugIn, render) and GPUError.
    explicit ViewerSession(Options options);
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    const std::string& principalClassName() const { return principalClassName_; }
    const std::string& displayName() const { return displayName_; }
    FxEffectHost& effect() { return *effect_; }
    FxInMemoryHost& parameters() { return effect_->parameters(); }
    ViewerOSCHost& oscHost() { return oscHost_; }
    // The instance's controls; nullptr when it offers none.
    FxOnScreenControl* onScreenControl() { return onScreenControl_.get(); }

    // The playhead, on frame boundaries of the effect.
    int frameCount() const;
    int frame() const { return frame_; }
    // Clamped to the effect; false when it did not move.
    bool setFrame(int frame);
    FxTime time() const;
    double frameRate() const { return options_.settings.frameRate; }

    // The frame at the playhead, top row first. Throws FxHostError render with the plug-in's error.
    FxHostImage renderCurrentFrame();
    // The frame at `time`, as renderCurrentFrame. Unlike the rest of the session, any one thread at a
    // time: the window renders on a thread of its own while the main thread keeps the controls and
    // parameters, which the effect host and the plug-in guard for themselves.
    FxHostImage renderFrame(FxTime time);

    bool undo() { return parameters().undo(); }
    bool redo() { return parameters().redo(); }

    // The plug-in's view of a custom parameter, as the toolkit's widget, unparented; nullptr when the
    // plug-in has no view module or no view for it. With its size.
    FxViewHandle createCustomView(FxParameterID parameterID);
    std::optional<FxViewSize> customViewSize(FxParameterID parameterID) const;

    // Called after the instance has heard of a parameter change, with the changed parameters.
    void setChangeListener(std::function<void(const std::vector<FxParameterID>&)> listener) {
        changeListener_ = std::move(listener);
    }

private:
    void deliverChanges(const std::vector<FxParameterID>& changed);

    Options options_;
    std::string principalClassName_;
    std::string displayName_;
    std::unique_ptr<FxEffectHost> effect_;
    std::shared_ptr<FxViewModule> viewModule_;
    ViewerOSCHost oscHost_;
    std::unique_ptr<FxOnScreenControl> onScreenControl_;
    int frame_ = 0;
    std::function<void(const std::vector<FxParameterID>&)> changeListener_;
};

// The kit's custom inspector parameter: the view the inspector shows for the whole effect.
inline constexpr FxParameterID kViewerInspectorParameterID = 200;

}  // namespace vantrel
