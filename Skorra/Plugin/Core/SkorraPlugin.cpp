#include "Skorra/Plugin/Core/SkorraPlugin.hpp"

#include <algorithm>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVDataBlob.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/QVStandardParameters.hpp"
#include "VantrelKit/QVTimelineParam.hpp"

namespace vantrel {

SkorraPlugin::SkorraPlugin(FxAPIManager& apiManager) : QVPlugin(&apiManager), api_(apiManager) {
    life_->plugin = this;
}

SkorraPlugin::~SkorraPlugin() {
    {
        std::lock_guard lock(life_->mutex);
        life_->plugin = nullptr;
    }
    std::lock_guard lock(membersMutex_);
    if (playheadPoller_) playheadPoller_->invalidate();
    if (linkWatcher_) linkWatcher_->invalidate();
}

bool SkorraPlugin::properties(nlohmann::json& properties, FxError*) {
    static const nlohmann::json kProperties = {{FxPropertyKey::mayRemapTime, true},
                                               {FxPropertyKey::pixelTransformSupport, kFxPixelTransformFull},
                                               {FxPropertyKey::variesWhenParamsAreStatic, true}};
    properties = kProperties;
    return true;
}

bool SkorraPlugin::addParameters(FxError* error) {
    FxParameterCreationAPI* creation =
        QVAddStandardParameters(api_, SkorraParameterID::inspectorUI, SkorraParameterID::uiState,
                                SkorraParameterID::renderNudge, std::string(kSkorraMotionBlurDefaultJSON),
                                usesMotionBlur(), error);
    if (!creation) return false;
    if (!creation->addCustomParameter("", SkorraParameterID::layers, "", FxParameterFlags::notAnimatable)) {
        if (error) {
            *error = FxError{"FxPlugErrorDomain", FxErrorCode::invalidParameter,
                             "The host refused the drawing plug-in's layer parameter."};
        }
        return false;
    }
    return true;
}

std::set<std::string> SkorraPlugin::classesForCustomParameterID(FxParameterID parameterID) const {
    if (parameterID == SkorraParameterID::uiState || parameterID == SkorraParameterID::renderNudge ||
        parameterID == SkorraParameterID::layers) {
        return {std::string(QVDataBlob::className)};
    }
    return FxTileableEffect::classesForCustomParameterID(parameterID);
}

bool SkorraPlugin::parameterChanged(FxParameterID parameterID, FxTime, FxError*) {
    QVInstanceUUIDHandleParameterChanged(&api_, parameterID);
    switch (parameterID) {
    case SkorraParameterID::uiState: {
        std::string text;
        QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI*) {
            text = QVReadCustomParamString(retrieval, SkorraParameterID::uiState);
        });
        SkorraSetUIStateSnapshot(text);
        SkorraUIState state = SkorraUIStateFromJSON(text);
        std::vector<std::string> elementKeys = QVOSCElementKeysForCompounds(oscCompounds());
        // The instance may be gone by the time the block runs.
        DispatchQueue::main().async([life = life_, state = std::move(state), keys = std::move(elementKeys)] {
            std::lock_guard lock(life->mutex);
            if (life->plugin) life->plugin->applyUIStateOnMainQueue(state, keys);
        });
        return true;
    }
    case SkorraParameterID::layers:
        DispatchQueue::main().async([life = life_] {
            std::lock_guard lock(life->mutex);
            if (!life->plugin) return;
            if (const auto inspector = life->plugin->inspectorView()) inspector->reloadLayerList();
        });
        return true;
    case kQVTimelineParameterID:
        QVHandleTimelineParamChanged(&api_, kQVTimelineParameterID,
                                     [this](const QVTimeline& timeline) { return timelineStampedWithClipDuration(timeline); });
        return true;
    default:
        // The motion-blur settings are read afresh by every plug-in state; nothing else to do.
        return true;
    }
}

void SkorraPlugin::applyUIStateOnMainQueue(const SkorraUIState& state, const std::vector<std::string>& elementKeys) {
    const auto inspector = inspectorView();
    if (inspector) {
        inspector->setLoopEnabled(state.loopEnabled);
        inspector->setActiveTab(state.activeTab);
        inspector->setAutoSelect(state.autoSelect);
        inspector->setGridEnabled(state.gridEnabled, state.gridAdaptive, state.gridSpacing, state.gridSnap);
        inspector->setToolbarTool(state.tool, state.miniToolbarX, state.miniToolbarY);
    }
    if (const auto instanceState = QVInstanceStateEnsureForAPI(&api_)) {
        instanceState->setOscMasterVisible(state.oscMasterVisible);
        instanceState->setOscElementsByOwner(state.oscElementsByLayer);
    }
    if (inspector) {
        restoringSelection_ = true;
        inspector->restoreSelectedLayerIDs(state.selectedLayerIDs, state.selectedLayerID);
        restoringSelection_ = false;
    }
    applyOSCForLayer(inspector ? inspector->resolvedSelectedLayerID() : std::nullopt, elementKeys);
}

void SkorraPlugin::applyOSCForLayer(const std::optional<std::string>& layerID,
                                    const std::vector<std::string>& elementKeys) {
    const auto instanceState = QVInstanceStateForAPI(&api_);
    if (!instanceState) return;
    const std::vector<QVBezierPath> layers = SkorraReadLayerPaths(&api_, this);
    const auto layer = std::find_if(layers.begin(), layers.end(),
                                    [&](const QVBezierPath& candidate) { return layerID && candidate.layerID == *layerID; });
    const bool vector = layer != layers.end() && !layer->isImage && !layer->isGroup &&
                        (layer->strokeEnabled || layer->fillEnabled);
    if (const auto inspector = inspectorView()) {
        inspector->setOSCDefaultsScope(std::string(kSkorraOSCDefaultsScope) + (vector ? ".vector" : ".raster"));
    }
    const nlohmann::json byOwner = instanceState->oscElementsByOwner();
    const nlohmann::json* stored = nullptr;
    if (layerID && byOwner.is_object()) {
        if (const auto it = byOwner.find(*layerID); it != byOwner.end() && it->is_object()) stored = &*it;
    }
    const std::map<std::string, bool>& defaults = defaultOSCElementsForVector(vector);
    std::set<std::string> hidden;
    for (const std::string& key : elementKeys) {
        bool visible = true;
        if (stored) {
            if (const auto it = stored->find(key); it != stored->end() && it->is_boolean()) visible = it->get<bool>();
        } else if (const auto it = defaults.find(key); it != defaults.end()) {
            visible = it->second;
        }
        if (!visible) hidden.insert(key);
    }
    instanceState->setHiddenOSCElements(std::move(hidden));
}

bool SkorraPlugin::pluginState(std::vector<std::uint8_t>& state, FxTime, FxQuality, FxError*) {
    // The render reads nothing yet; the state blob arrives with the render.
    state.clear();
    return true;
}

bool SkorraPlugin::renderDestinationImage(FxImageTile&, const std::vector<FxImageTile>&,
                                          const std::vector<std::uint8_t>&, FxTime, FxError* error) {
    if (error) {
        *error = FxError{"FxPlugErrorDomain", FxErrorCode::renderFailed, "The drawing render is not available."};
    }
    return false;
}

std::shared_ptr<SkorraInspectorHooks> SkorraPlugin::inspectorView() const {
    std::lock_guard lock(membersMutex_);
    return inspectorView_.lock();
}

void SkorraPlugin::setInspectorView(std::weak_ptr<SkorraInspectorHooks> inspector) {
    std::lock_guard lock(membersMutex_);
    inspectorView_ = std::move(inspector);
}

std::shared_ptr<QVPlayheadPoller> SkorraPlugin::playheadPoller() const {
    std::lock_guard lock(membersMutex_);
    return playheadPoller_;
}

void SkorraPlugin::setPlayheadPoller(std::shared_ptr<QVPlayheadPoller> poller) {
    std::lock_guard lock(membersMutex_);
    playheadPoller_ = std::move(poller);
}

std::shared_ptr<QVLinkWatcher> SkorraPlugin::linkWatcher() const {
    std::lock_guard lock(membersMutex_);
    return linkWatcher_;
}

void SkorraPlugin::setLinkWatcher(std::shared_ptr<QVLinkWatcher> watcher) {
    std::lock_guard lock(membersMutex_);
    linkWatcher_ = std::move(watcher);
}

void SkorraRegisterPrincipalClass(FxPrincipalRegistrar& registrar) {
    FxPlugInDescription description;
    description.principalClassName = kSkorraPrincipalClassName;
    description.displayName = kSkorraEffectName;
    description.uuid = "8E41C0D7-2B6A-4F95-A3C8-71D0E5B9F362";
    description.makeInstance = [](FxAPIManager& apiManager) -> std::unique_ptr<FxTileableEffect> {
        return std::make_unique<SkorraPlugin>(apiManager);
    };
    registrar.registerPrincipalClass(std::move(description));
}

}  // namespace vantrel
