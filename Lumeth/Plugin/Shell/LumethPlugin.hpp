#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Shell/LumethSinglePassDraw.hpp"
#include "Lumeth/Plugin/Shell/LumethStateBlob.hpp"
#include "Lumeth/Plugin/Render/LumethFeedbackSet.hpp"
#include "Platform/FxPlug/FxPlugIn.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVLinkWatcher.hpp"
#include "VantrelKit/QVPlayheadPoller.hpp"
#include "VantrelKit/QVMaintainTimingBake.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/QVRenderCache.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

class LumethShaderModel;

// Parameter IDs of the shader plug-in. 9931 (timeline) and 9932 (motion blur) are the kit's.
namespace LumethParameterID {
constexpr FxParameterID inspectorUI = 200;
constexpr FxParameterID uiState = 201;
constexpr FxParameterID renderNudge = 202;
constexpr FxParameterID audioTickets = 203;
constexpr FxParameterID to = 204;
constexpr FxParameterID from = 205;
}  // namespace LumethParameterID

inline constexpr const char* kLumethPrincipalClassName = "LumethPlugin";
inline constexpr const char* kLumethEffectName = "Lumeth";
// The error code of a state request on a host without parameter retrieval.
inline constexpr std::int32_t kLumethMissingRetrievalErrorCode = 100020;

// What the inspector shows of the UI state; the last values a UI-state change read.
struct LumethInspectorUIState {
    bool loopEnabled = false;
    std::int64_t activeTab = 0;  // 1 "Advanced", anything else "Basic"
    std::optional<std::string> selectedRackEntryID;
    // The whole state as read (an object; empty when unreadable), for the handles it hides.
    nlohmann::json uiState = nlohmann::json::object();
};

// One frame of a multipass shader as the render entry hands it over.
struct LumethMultipassFrame {
    QVGLSLUniforms uniforms{};  // for the render time at full media size
    const LumethPluginState* baseRecord = nullptr;
    const LumethPoolEntry* pool = nullptr;
    std::int32_t poolCount = 0;
    std::string imageSource;                   // prefixed
    std::array<std::string, 4> bufferSources;  // prefixed; empty for an absent buffer
    std::int64_t commonLineCount = 0;          // lines the Common code puts before each section
    std::int64_t frameIndex = -1;              // -1 while the frame duration is unknown
    float timeStep = 0;                        // seconds of shader time per frame
    QVMotionBlurSnapshot snapshot;
    FxTime renderTime;
    // One record per motion-blur sample for accumulated blur; null for none.
    std::shared_ptr<const std::vector<LumethPluginState>> blurRecords;
    std::int32_t transitionMode = 0;
    // In a rack chain; all empty outside one.
    std::shared_ptr<GPUTexture> chainInput;       // the previous entry's output, read as channel 0
    std::shared_ptr<GPUTexture> chainOutput;      // drawn into instead of the destination, without blur
    std::shared_ptr<GPUCommandQueue> chainQueue;  // carries all of the render's GPU work
    std::string entryID;                          // keeps the feedback sets of entries apart
    std::optional<bool> surfaceLinear;            // replaces the destination's encoding
};

// GPU waits a render made outside its normal submission (feedback checkpoints saved and restored),
// counted until the next report. Renders of one instance may update them concurrently.
struct LumethStrayWaits {
    std::atomic<std::int64_t> snapshot{0};
    std::atomic<std::int64_t> restore{0};
    std::atomic<std::int64_t> blurDrain{0};  // nothing here drains blur samples; reported as 0
    std::atomic<double> lastLog{0};          // seconds of the last report
};

// The principal class of the shader plug-in: one instance per applied effect. The host calls the
// hooks on its own threads; the per-request timeline cache is instance state and is only touched
// inside one state request (or a query made outside one, which it then serves until the next
// request ends).
class LumethPlugin final : public QVPlugin, public FxTileableEffect, public QVLinkManifestSource {
public:
    explicit LumethPlugin(FxAPIManager& apiManager);
    ~LumethPlugin() override;

    bool properties(nlohmann::json& properties, FxError* error) override;
    bool addParameters(FxError* error) override;
    bool parameterChanged(FxParameterID parameterID, FxTime time, FxError* error) override;
    bool pluginState(std::vector<std::uint8_t>& state, FxTime renderTime, FxQuality quality, FxError* error) override;
    bool renderDestinationImage(FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                const std::vector<std::uint8_t>& state, FxTime renderTime, FxError* error) override;
    // The kit's clip requests, both image wells and the neighbour frames the shaders ask for
    // (LumethInputScheduling.cpp).
    bool scheduleInputs(std::vector<FxImageTileRequest>& requests, const std::vector<std::uint8_t>& state,
                        FxTime renderTime, FxError* error) override;
    // The shader's handles, compare toolbar and divider in the host viewer (LumethOSC).
    std::unique_ptr<FxOnScreenControl> makeOnScreenControl() override;

    // 201 (UI state) and 202 (render nudge) hold the kit's data blobs; the rest the default text.
    std::set<std::string> classesForCustomParameterID(FxParameterID parameterID) const override;

    bool usesMotionBlur() const { return true; }

    // Fills `count` records for the sample times; with `rackEntries`, also one entry per rack entry
    // when the rack holds two or more (else it is left empty). False only without parameter retrieval.
    bool buildStates(LumethPluginState* states, const FxTime* times, std::int64_t count,
                     std::vector<LumethStateBlobEntry>* rackEntries, FxError* error);

    // The timeline of parameter 9931, parsed and kept for the rest of the current state request.
    const QVTimeline* timelineFromParams();
    // The kept timeline of the current request, else as timelineFromParams.
    const QVTimeline* tickTimelineFromParams();
    void clearTickTimeline();
    const std::optional<std::string>& tickTimelineJSON() const { return tickTimelineJSON_; }

    // The clip timing and UI-state values of the last state request; renders read them while the
    // next request refreshes them, so both go through a lock and a render works on a copy.
    QVRenderCache renderCache() const {
        std::lock_guard lock(renderCacheMutex_);
        return renderCache_;
    }
    double frameDurationSeconds() const {
        std::lock_guard lock(renderCacheMutex_);
        return renderCache_.frameDurSec;
    }
    LumethInspectorUIState inspectorUIState() const;
    // How many times parameter 9931 was parsed; lets callers see the per-request cache at work.
    std::int64_t timelineParseCount() const { return timelineParses_; }

    // The audio-analysis tickets of parameter 203, as last read.
    // A copy: the tickets are replaced on the main thread while state requests read them.
    nlohmann::json audioTickets() const;
    // Re-reads parameter 203; anything but a JSON object reads as no tickets.
    void reloadAudioTickets();

    // What the link manifest offers other instances: every rack entry's lanes, with the timeline's
    // keyposes and link expressions where the timeline animates them. Null without parameter
    // retrieval. The same list comes back while the timeline and the tickets are unchanged.
    std::shared_ptr<const std::vector<QVLane>> linkableLanesForManifest() override;
    std::string linkManifestEffectName() const override { return kLumethEffectName; }
    std::string linkManifestDisplayName() override;
    // True when the manifest must be written again for this timeline: the timeline, the tickets,
    // the clip's place in the project or the effect's duration changed since the last time.
    bool shouldPublishLinkManifestForJSON(std::string_view timelineJSON);
    // Writes this instance's link manifest now; false when it could not be written.
    bool writeLinkManifestWithClipStartSec(double clipStartSec, double durationSec);

    // Brings the audio tickets up to date for the timeline's audio controls; nothing for null.
    // Main thread (it opens a host action).
    void syncAudioTicketsForTimeline(const QVTimeline* timeline);

    // The watcher of the lanes this instance follows in other instances; null until a state
    // request first saw the timeline link elsewhere.
    std::shared_ptr<QVLinkWatcher> linkWatcher() const;
    // The inspector's playhead poller, set by the inspector when it is built.
    std::shared_ptr<QVPlayheadPoller> playheadPoller() const;
    void setPlayheadPoller(std::shared_ptr<QVPlayheadPoller> poller);

    // Rendering (LumethPluginRender.cpp, LumethMultipassRender.cpp).
    // Motion-blur samples the last single-entry render accumulated (0 when it did not).
    std::int64_t lastRenderBlurSamples() const { return lastRenderBlurSamples_.load(); }
    // The stray GPU waits counted since the last report.
    const LumethStrayWaits& strayWaits() const { return strayWaits_; }
    // Draws the buffer passes (replaying the frames a feedback shader needs) and then the Image
    // pass into the destination; false without a device, an output size or any image pipeline.
    bool renderCustomMultipass(const LumethMultipassFrame& frame, const FxImageTile& destination,
                               const std::vector<FxImageTile>& sources);
    // Logs the stray waits, at most every two seconds, and starts counting anew.
    void reportStrayRenderWaits();
    // Prepares the draw of one Image section; empty when not even the error shader builds.
    LumethDrawFunction singlePassDrawForSource(std::string_view source, const FxImageTile& destination,
                                               const std::vector<FxImageTile>& sources, bool transitionShader,
                                               std::int32_t transitionMode, bool linearDestination,
                                               FxTime renderTime, QVRenderSetup* setup,
                                               std::int64_t commonLineCount = 0);
    // `commonLineCount`: the lines of Common code `source` starts with, so a compile error is logged
    // at the user's line.
    bool renderSinglePassWithUniforms(const QVGLSLUniforms& uniforms, const LumethPluginState& base,
                                      std::string_view source, FxTime renderTime, const FxImageTile& destination,
                                      const std::vector<FxImageTile>& sources, std::int64_t commonLineCount = 0);
    bool renderSinglePassMotionBlurWithStates(const LumethPluginState* states, std::int64_t count,
                                              const QVMotionBlurSnapshot& mbState, FxTime renderTime,
                                              std::string_view source, double mediaWidth, double mediaHeight,
                                              float encodeSRGB, const FxImageTile& destination,
                                              const std::vector<FxImageTile>& sources,
                                              std::int64_t commonLineCount = 0);

    // The AI button's run block: one prompt read from the plug-in, sent to the agent and applied
    // (LumethAIPrompt). A result that arrives after the instance is gone is dropped. Main thread.
    void runAIPrompt(const std::string& prompt, const std::string& productContext);

    // While set, the plug-in is putting back a rack selection it read from its UI state, and the
    // inspector does not store the selection again. Main thread.
    bool restoringRackSelection() const { return restoringRackSelection_; }
    void setRestoringRackSelection(bool restoring) { restoringRackSelection_ = restoring; }

    // How the inspector takes a UI state the host reported (its loop switch, tab and stored rack
    // selection); the plug-in calls it on the main queue after each change, with
    // restoringRackSelection set. Main thread.
    void setInspectorUIStateApplier(std::function<void(const LumethInspectorUIState&)> apply) {
        inspectorUIStateApplier_ = std::move(apply);
    }
    // How the inspector learns where the clip starts in the project (seconds), which places its
    // audio-driven and linked preview values on the timeline; the plug-in calls it on the main
    // queue after each state request whose timing the host gave. Main thread.
    void setClipTimelineStartApplier(std::function<void(double seconds)> apply) {
        clipTimelineStartApplier_ = std::move(apply);
    }

private:
    bool restoringRackSelection_ = false;
    std::function<void(const LumethInspectorUIState&)> inspectorUIStateApplier_;
    std::function<void(double)> clipTimelineStartApplier_;
    // Posts the render cache's clip start to the inspector (clipTimelineStartApplier_).
    void publishClipTimelineStart(double clipProjectStartSec);

    bool renderDestinationImageInner(FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                     const std::vector<std::uint8_t>& state, FxTime renderTime, FxError* error);
    bool renderRackChain(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                         const std::vector<std::uint8_t>& state, FxTime renderTime, double mediaWidth,
                         double mediaHeight, float encodeSRGB);
    bool renderRackEntry(std::int64_t index, const std::vector<std::uint8_t>& state, LumethMultipassFrame chain,
                         bool final, double mediaWidth, double mediaHeight, float encodeSRGB,
                         const FxImageTile& destination, const std::vector<FxImageTile>& sources);
    void publishMiniViewerFeeds(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                FxTime renderTime, const std::string& neighborSource, bool transitionShader,
                                bool technicalTransform);
    void applyViewerCompareToDestination(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                         const std::vector<std::uint8_t>& state, FxTime renderTime);
    std::atomic<std::int64_t> lastRenderBlurSamples_{0};
    LumethStrayWaits strayWaits_;
    // Renders of one instance take turns: they share its reusable textures and the feedback sets
    // of its multipass shaders, which hold GPU work in flight until the render has waited for it.
    std::mutex renderMutex_;
    LumethFeedbackSet::Store feedbackSets_;
    LumethRenderTextureCache renderTextures_;

    FxAPIManager& api_;
    mutable std::mutex renderCacheMutex_;
    QVRenderCache renderCache_;
    std::optional<std::string> tickTimelineJSON_;
    std::optional<QVTimeline> tickTimeline_;
    bool tickTimelineRead_ = false;
    std::int64_t timelineParses_ = 0;
    mutable std::mutex ticketsMutex_;
    nlohmann::json audioTickets_ = nlohmann::json::object();
    std::string linkManifestLanesSignature_;
    std::shared_ptr<const std::vector<QVLane>> linkManifestLanesCache_;
    void updateLinkSources(const QVTimeline* timeline);

    QVLinkManifestPublisher manifestPublisher_{&api_};
    std::shared_ptr<QVMaintainTimingBaker> maintainTimingBaker_ = std::make_shared<QVMaintainTimingBaker>(&api_, this);
    mutable std::mutex linkMutex_;  // guards the watcher and the poller, which any hook may reach
    std::shared_ptr<QVLinkWatcher> linkWatcher_;
    std::shared_ptr<QVPlayheadPoller> playheadPoller_;
    // Lets main-queue blocks posted by the hooks find out whether the instance still exists.
    struct Life {
        std::mutex mutex;
        LumethPlugin* plugin = nullptr;
    };
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    mutable std::mutex inspectorMutex_;
    LumethInspectorUIState inspector_;
};

// Values of the first lane whose key is exactly `key`, at the fraction; nullopt without such a lane.
std::optional<std::vector<double>> LumethLaneValuesForKey(const QVTimeline* timeline, std::string_view key,
                                                          double fraction, double timelineSeconds,
                                                          double effectDuration);
// Fills one record of one rack entry at one sample.
void LumethFillPluginState(const QVTimeline* timeline, const std::string& entryID, LumethPluginState& record,
                           double fraction, double effectDuration, double timelineSeconds);
bool LumethIsProgressControl(const LumethShaderModel* model, std::string_view label);
// The uniform under a directive marked preview=selection (mode 1) or preview=active-key (mode 2).
std::optional<std::string> LumethPreviewUniformName(std::string_view source, int previewMode,
                                                    std::string_view directive, std::string_view type);
// The two preview controls a frame's state and render look for: the bool marked
// preview=selection and the choice (an int) marked preview=active-key. Read once per text.
struct LumethPreviewUniforms {
    std::optional<std::string> selection;
    std::optional<std::string> activeKey;
};
LumethPreviewUniforms LumethPreviewUniformsForSource(std::string_view source);
// The audio sources the audio controls of the timeline's code select: for each control, the first
// value at fraction 0 of the first lane named after it, when that rounds to a non-zero number.
std::vector<double> LumethSelectedAudioSources(const QVTimeline* timeline);
// The rack entries a frame renders, in rack order: with preview mode 2 and a preview entry among
// `all`, that entry alone (enabled or not); else the enabled ones among the first n, n being the
// preview entry's place + 1 for mode 1 (when found) and every entry otherwise.
std::vector<std::string> LumethPreviewChainEntryIDs(const std::vector<std::string>& all,
                                                    const std::set<std::string>& enabled, std::int64_t previewMode,
                                                    const std::string& previewEntryID);
// The rack's entry IDs in rack order (at most kLumethMaxRackEntries), or ["0"].
std::vector<std::string> LumethRackEntryIDs(const QVTimeline* timeline);

// Registers the principal class with a host.
void LumethRegisterPrincipalClass(FxPrincipalRegistrar& registrar);

}  // namespace vantrel
