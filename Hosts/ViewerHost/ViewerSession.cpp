/*
 * Builds one effect instance from a plug-in library and ties it to the playhead, the
 * on-screen-control host and the change listener. Parameter changes come in through the host's
 * observer, go to the instance and then to the listener. Moving the playhead updates the host's
 * time, and rendering takes an explicit time. The effect holds a pointer to oscHost_ and a
 * callback into the session, so teardown has to undo both.
 */
#include "Hosts/ViewerHost/ViewerSession.hpp"

#include <algorithm>
#include <cmath>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Platform/Foundation/Logger.hpp"

namespace vantrel {

ViewerSession::ViewerSession(Options options) : options_(std::move(options)) {
    auto library = FxPlugInLibrary::load(options_.plugin);
    const FxPlugInDescription& description = library->principalClass(options_.principalClass);
    // The name comes from the description and not from the options, where it may be empty; the
    // effect and the view lookups below need the resolved one.
    principalClassName_ = description.principalClassName;
    displayName_ = description.displayName.empty() ? principalClassName_ : description.displayName;
    if (options_.viewModule) viewModule_ = FxViewModule::load(*options_.viewModule);
    if (!options_.clip) {
        options_.clip = std::make_shared<FxTestPatternSource>(options_.settings.width, options_.settings.height);
    }
    effect_ = std::make_unique<FxEffectHost>(library, principalClassName_, options_.settings);
    FxInMemoryHost& host = effect_->parameters();
    host.setOnScreenControlAPI(&oscHost_);
    host.setChangeObserver([this](const std::vector<FxParameterID>& changed) { deliverChanges(changed); });
    // Until a canvas reports its layout, the frame fills a canvas of its own size at 100 percent.
    // This is set before the control is made, so a control that asks for sizes while being built
    // gets usable numbers.
    ViewerOSCHost::Geometry geometry;
    geometry.objectWidth = geometry.frameWidth = geometry.canvasWidth = options_.settings.width;
    geometry.objectHeight = geometry.frameHeight = geometry.canvasHeight = options_.settings.height;
    oscHost_.setGeometry(geometry);
    onScreenControl_ = effect_->instance().makeOnScreenControl();
    host.setPlayheadTime(time());
}

ViewerSession::~ViewerSession() {
    // The controls' code lives in the plug-in: they go before the instance and its library.
    onScreenControl_.reset();
    if (effect_) {
        // oscHost_ is declared after effect_ and so is destroyed before it; without this the
        // effect would briefly hold a pointer to a dead object and a callback into a
        // half-destroyed session.
        effect_->parameters().setChangeObserver(nullptr);
        effect_->parameters().setOnScreenControlAPI(nullptr);
    }
}

int ViewerSession::frameCount() const {
    // Rounded to the nearest frame: 10 seconds at 29.97 is 299.7, so 300. At least 1, which keeps
    // the upper bound of the clamp in setFrame from falling below 0.
    return std::max(1, static_cast<int>(std::lround(options_.settings.durationSeconds * options_.settings.frameRate)));
}

bool ViewerSession::setFrame(int frame) {
    const int clamped = std::clamp(frame, 0, frameCount() - 1);
    // Compared after clamping, so asking for frame -5 while at 0 counts as no move and the host's
    // playhead is left alone.
    if (clamped == frame_) return false;
    frame_ = clamped;
    // The plug-in's views follow the playhead through the host's playhead interface.
    parameters().setPlayheadTime(time());
    return true;
}

FxTime ViewerSession::time() const {
    // The effect host counts time in thousandths of a frame, so frame boundaries stay exact.
    const auto timescale = static_cast<std::int32_t>(std::lround(options_.settings.frameRate * 1000));
    // At 29.97 the timescale is 29970, so frame 30 is 30000/29970 of a second, held as whole
    // numbers.
    return FxTime{static_cast<std::int64_t>(frame_) * 1000, timescale};
}

FxHostImage ViewerSession::renderCurrentFrame() { return renderFrame(time()); }

FxHostImage ViewerSession::renderFrame(FxTime time) { return effect_->renderFrame(time, *options_.clip); }

FxViewHandle ViewerSession::createCustomView(FxParameterID parameterID) {
    const FxCustomViewDescription* views = viewModule_ ? viewModule_->viewsForClass(principalClassName_) : nullptr;
    if (!views) return nullptr;
    return views->createViewForParameterID(
        FxCustomViewRequest{&effect_->instance(), &effect_->parameters(), parameterID});
}

std::optional<FxViewSize> ViewerSession::customViewSize(FxParameterID parameterID) const {
    const FxCustomViewDescription* views = viewModule_ ? viewModule_->viewsForClass(principalClassName_) : nullptr;
    // The size callback is optional: a class may have views without stating a size.
    if (!views || !views->viewSizeForParameterID) return std::nullopt;
    return views->viewSizeForParameterID(parameterID);
}

void ViewerSession::deliverChanges(const std::vector<FxParameterID>& changed) {
    for (FxParameterID parameterID : changed) {
        FxError error;
        // The try sits inside the loop so that a throw over one parameter does not keep the
        // instance from hearing of the rest.
        try {
            effect_->instance().parameterChanged(parameterID, time(), &error);
        } catch (const std::exception& e) {
            // A plug-in's failure to react to a change does not undo the change.
            Logger("Vantrel.Viewer", "session").error("parameter " + std::to_string(parameterID) + " change: " + e.what());
        }
    }
    // Runs once per batch, after the whole loop, and also when the instance threw: the stored
    // values have changed either way.
    if (changeListener_) changeListener_(changed);
}

}  // namespace vantrel
