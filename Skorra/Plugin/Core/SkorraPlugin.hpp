#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxPlugIn.hpp"
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"
#include "Skorra/Plugin/Core/SkorraInspectorHooks.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLinkSources.hpp"
#include "Skorra/Plugin/Core/SkorraRetiming.hpp"
#include "Skorra/Plugin/Core/SkorraUIState.hpp"
#include "Skorra/Plugin/Core/SkorraVelocityBlur.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVLinkWatcher.hpp"
#include "VantrelKit/QVPlayheadPoller.hpp"
#include "VantrelKit/QVMaintainTimingBake.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/QVRenderCache.hpp"

namespace vantrel {

class GPUTexture;

// Makes the on-screen control of one instance.
using SkorraOnScreenControlMaker = std::function<std::unique_ptr<FxOnScreenControl>(FxAPIManager& apiManager)>;

// Parameter IDs of the drawing plug-in. 9931 (timeline) and 9932 (motion blur) are the kit's.
namespace SkorraParameterID {
constexpr FxParameterID inspectorUI = 200;
constexpr FxParameterID uiState = 201;
constexpr FxParameterID renderNudge = 202;
constexpr FxParameterID layers = 211;
}  // namespace SkorraParameterID

inline constexpr const char* kSkorraPrincipalClassName = "SkorraPlugin";
inline constexpr const char* kSkorraEffectName = "Skorra";
// Motion blur is on by default for drawn layers: a 180-degree shutter, 6 samples, velocity
// reconstruction.
inline constexpr const char* kSkorraMotionBlurDefaultJSON =
    R"({"enabled":true,"shutterAngle":180,"samples":6,"technique":0})";
// The scope under which the on-screen-control defaults are kept; ".vector" or ".raster" follows.
inline constexpr const char* kSkorraOSCDefaultsScope = "Skorra";

// What a help guide saved of the user's work before staging its demo scene. Main thread.
struct SkorraGuideState {
    bool sceneActive = false;
    bool suppressMutate = false;
    bool needsGraphRefresh = false;
    std::string savedLayerB64;
    std::string savedSelPrimary;
    std::vector<std::string> savedSelIDs;
    std::int64_t savedTool = 0;
    std::int64_t runGeneration = 0;
};

// The principal class of the drawing plug-in: one instance per applied effect. The host calls its
// hooks on its own threads; work on the inspector, the instance state and the selection runs on the
// main queue, in the order the changes arrived.
class SkorraPlugin final : public QVPlugin, public FxTileableEffect, public QVLinkManifestSource {
public:
    explicit SkorraPlugin(FxAPIManager& apiManager, SkorraOnScreenControlMaker makeOnScreenControl = {});
    ~SkorraPlugin() override;

    // The control in the host viewer; none without a maker.
    std::unique_ptr<FxOnScreenControl> makeOnScreenControl() override;

    // The lane schema and on-screen-control elements (SkorraLaneSchema.hpp).
    static std::vector<QVLane> availableLanes() { return SkorraAvailableLanes(); }
    static const std::vector<std::vector<std::string>>& oscCompounds() { return SkorraOSCCompounds(); }
    static const std::map<std::string, bool>& defaultOSCElementsForVector(bool vector) {
        return SkorraDefaultOSCElementsForVector(vector);
    }

    // The same dictionary on every call: time may be remapped, any pixel transform, and the output
    // varies while the parameters stay still.
    bool properties(nlohmann::json& properties, FxError* error) override;
    // The kit's standard parameters (200, 201, 202, 9931, 9932 with motion blur on), then the layer
    // parameter 211. False when the kit's or the layer parameter is refused.
    bool addParameters(FxError* error) override;
    // Always true. 201 applies the UI state; 211 reloads the inspector's layer list; 9931 publishes
    // the stamped timeline; every ID updates the instance's UUID bookkeeping.
    bool parameterChanged(FxParameterID parameterID, FxTime time, FxError* error) override;
    // The header (clip timing, motion blur) and the layer blob of parameter 211. Always true.
    bool pluginState(std::vector<std::uint8_t>& state, FxTime renderTime, FxQuality quality, FxError* error) override;
    // Draws the source tile and every drawable layer's picture, fill and stroke over it, back to
    // front, with motion blur when it is on: each layer blurred along its own motion (velocity
    // reconstruction), or the whole picture once per shutter sample (the sampled technique, and the
    // fallback). False with code 5 without a source or destination surface
    // or the picture pipeline.
    bool renderDestinationImage(FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                const std::vector<std::uint8_t>& state, FxTime renderTime, FxError* error) override;
    // The link manifest: every layer with an ID offers the lanes of its timeline.
    std::shared_ptr<const std::vector<QVLane>> linkableLanesForManifest() override;
    std::string linkManifestEffectName() const override { return kSkorraEffectName; }
    std::string linkManifestDisplayName() override { return kSkorraEffectName; }
    // The kit's maintain-timing bake retimes the layers' own timelines here, the layer parameter
    // standing as the plug-in's timeline parameter: reads `parameterID`, retimes every animated
    // layer and writes the parameter back only when a layer changed; the open inspector then
    // reloads its layer list. The caller holds the host action the write belongs to.
    void retimeMaintainTimingBlob(FxParameterID parameterID, const FxParameterRetrievalAPI* retrieval,
                                  FxParameterSettingAPI* setting, const SkorraRetimeRequest& request);
    // 201, 202 and 211 hold the kit's data blobs; the rest what the base gives.
    std::set<std::string> classesForCustomParameterID(FxParameterID parameterID) const override;

    bool usesMotionBlur() const { return true; }

    // The open inspector, or null. The inspector registers itself when it opens; the plug-in holds
    // it weakly. Any thread.
    std::shared_ptr<SkorraInspectorHooks> inspectorView() const;
    void setInspectorView(std::weak_ptr<SkorraInspectorHooks> inspector);
    std::shared_ptr<QVPlayheadPoller> playheadPoller() const;
    void setPlayheadPoller(std::shared_ptr<QVPlayheadPoller> poller);
    std::shared_ptr<QVLinkWatcher> linkWatcher() const;
    void setLinkWatcher(std::shared_ptr<QVLinkWatcher> watcher);

    // The per-instance render cache; the plug-in-state request refreshes it.
    QVRenderCache& renderCache() { return renderCache_; }
    // YES while a saved selection is restored into the inspector, so the inspector's selection
    // callbacks do not write it back. Main thread.
    bool restoringSelection() const { return restoringSelection_; }
    void setRestoringSelection(bool restoring) { restoringSelection_ = restoring; }
    SkorraGuideState& guideState() { return guide_; }

    // Chooses the on-screen-control defaults scope for the layer's kind (a vector layer with stroke
    // or fill on, or anything else) and applies the layer's element visibility: its entry in the
    // instance state's per-layer elements, else the defaults of its kind. Nothing while the
    // instance state does not exist yet. Main thread.
    void applyOSCForLayer(const std::optional<std::string>& layerID, const std::vector<std::string>& elementKeys);

private:
    void applyUIStateOnMainQueue(const SkorraUIState& state, const std::vector<std::string>& elementKeys);
    // With fresh clip timing: rebuilds the link sources when the layers changed, publishes the
    // manifest when its signature changed, and watches the other instances the layers link to.
    // Returns the link hash of the sources the layers refer to.
    std::uint64_t refreshLinks(std::span<const std::uint8_t> layerData, double clipStartSec, double durationSec);
    // Hands the inspector's mini viewer the source frame the render draws over (the kit writes it
    // only while a viewer listens).
    void publishMiniViewerFeed(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                               FxTime renderTime);
    // Hands the layer parameter to the kit's maintain-timing bake, with whether some layer's lanes
    // have duration locks (looked for only while maintain timing is off).
    void bakeRetimedLayers(std::span<const std::uint8_t> layerData);
    // Asks the open inspector, on the main queue, to reload its layer list.
    void postLayerListReload();

    FxAPIManager& api_;
    SkorraOnScreenControlMaker makeOnScreenControl_;
    // The plug-in state and the render run on different host threads; both read the timing.
    mutable std::mutex renderStateMutex_;
    QVRenderCache renderCache_;
    mutable std::mutex membersMutex_;  // guards the inspector, the poller and the watcher
    std::weak_ptr<SkorraInspectorHooks> inspectorView_;
    std::shared_ptr<QVPlayheadPoller> playheadPoller_;
    std::shared_ptr<QVLinkWatcher> linkWatcher_;
    // Retimes the layers' timelines when the clip is trimmed or its duration changes.
    std::shared_ptr<QVMaintainTimingBaker> maintainTimingBaker_;
    bool restoringSelection_ = false;
    SkorraGuideState guide_;

    // Published in the link manifest by the plug-in state, with the hash of the blob they came from.
    mutable std::mutex linkMutex_;
    std::shared_ptr<const std::vector<SkorraLinkLayerSource>> linkLayerSources_;
    std::shared_ptr<const std::vector<QVLane>> linkManifestLanes_;
    std::uint64_t linkLayerBlobHash_ = 0;
    QVLinkManifestPublisher manifestPublisher_{&api_};
    // Render resources, made by the render when first needed.
    SkorraImageTextureCache imageTextureCache_;
    std::shared_ptr<GPUTexture> renderIntermediateTex_;
    SkorraVelocityBlurTextures velocityBlur_;

    // Lets main-queue blocks posted by the hooks find out whether the instance still exists.
    struct Life {
        std::mutex mutex;
        SkorraPlugin* plugin = nullptr;
    };
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

// Registers the principal class with a host. The on-screen control is built outside the plug-in's
// core (it needs the editing tools, which build on the core); the module's entry hands its maker
// in, and without one the plug-in offers no control.
void SkorraRegisterPrincipalClass(FxPrincipalRegistrar& registrar,
                                  SkorraOnScreenControlMaker makeOnScreenControl = {});

}  // namespace vantrel
