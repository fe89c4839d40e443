/*
 * Connects the host to the drawing: it creates the parameters, packs them into a byte state,
 * renders frames from that state and keeps the inspector in step. pluginState() reads the stored
 * texts, refreshes renderCache_ and encodes a header plus the layer bytes;
 * renderDestinationImage() decodes those bytes but takes its timing from a copy of renderCache_.
 * Four mutexes divide the shared state: renderStateMutex_ guards the cache, linkMutex_ the link
 * lanes, membersMutex_ the helper pointers and life_->mutex the pointer back to the plugin. Work
 * posted to the main queue on the plugin's behalf captures life_ instead of the plugin and checks
 * that pointer under its lock.
 */
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"

#include <algorithm>
#include <cstdio>
#include <span>

#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraPluginState.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"
#include "VantrelKit/QVMotionBlur.hpp"
#include "VantrelKit/QVRenderEncoding.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVDataBlob.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/QVStandardParameters.hpp"
#include "VantrelKit/QVTimelineParam.hpp"

namespace vantrel {

SkorraPlugin::SkorraPlugin(FxAPIManager& apiManager, SkorraOnScreenControlMaker makeOnScreenControl)
    : QVPlugin(&apiManager),
      api_(apiManager),
      makeOnScreenControl_(std::move(makeOnScreenControl)),
      maintainTimingBaker_(std::make_shared<QVMaintainTimingBaker>(&apiManager, this)) {
    // The shared life_ block can outlast the plugin; closures that copied it find either this
    // pointer or null, so they need no ownership of the instance.
    life_->plugin = this;
}

// Taking life_->mutex waits for a block that is using the plugin, and blocks that lock it
// afterwards find null. That lock is released before membersMutex_ is taken. Posted blocks take
// the two nested, life_->mutex first and then membersMutex_ through inspectorView(), so code here
// must not nest them the other way round.
SkorraPlugin::~SkorraPlugin() {
    maintainTimingBaker_->invalidate();
    {
        std::lock_guard lock(life_->mutex);
        life_->plugin = nullptr;
    }
    std::lock_guard lock(membersMutex_);
    if (playheadPoller_) playheadPoller_->invalidate();
    if (linkWatcher_) linkWatcher_->invalidate();
}

bool SkorraPlugin::properties(nlohmann::json& properties, FxError*) {
    // Built once on first use; callers receive a copy, so changing the result does not affect
    // later calls.
    static const nlohmann::json kProperties = {{FxPropertyKey::mayRemapTime, true},
                                               {FxPropertyKey::pixelTransformSupport, kFxPixelTransformFull},
                                               {FxPropertyKey::variesWhenParamsAreStatic, true}};
    properties = kProperties;
    return true;
}

bool SkorraPlugin::addParameters(FxError* error) {
    // The standard parameters come first because this call also yields the creation API through
    // which the layer parameter is added; a null result ends the setup.
    FxParameterCreationAPI* creation =
        QVAddStandardParameters(api_, SkorraParameterID::inspectorUI, SkorraParameterID::uiState,
                                SkorraParameterID::renderNudge, std::string(kSkorraMotionBlurDefaultJSON),
                                usesMotionBlur(), error);
    if (!creation) return false;
    // The layer list is one custom parameter that cannot be keyframed by the host; animation lives
    // inside the layer data, as each layer's animationJSON.
    if (!creation->addCustomParameter("", SkorraParameterID::layers, "", FxParameterFlags::notAnimatable)) {
        if (error) {
            *error = FxError{"FxPlugErrorDomain", FxErrorCode::invalidParameter,
                             "The host refused the drawing plug-in's layer parameter."};
        }
        return false;
    }
    return true;
}

// The three custom parameters handled here all store their text in a QVDataBlob; other IDs are
// left to the base class.
std::set<std::string> SkorraPlugin::classesForCustomParameterID(FxParameterID parameterID) const {
    if (parameterID == SkorraParameterID::uiState || parameterID == SkorraParameterID::renderNudge ||
        parameterID == SkorraParameterID::layers) {
        return {std::string(QVDataBlob::className)};
    }
    return FxTileableEffect::classesForCustomParameterID(parameterID);
}

bool SkorraPlugin::parameterChanged(FxParameterID parameterID, FxTime, FxError*) {
    // Runs for all IDs, including those the switch below ignores, so it must stay ahead of the
    // switch and its early returns.
    QVInstanceUUIDHandleParameterChanged(&api_, parameterID);
    switch (parameterID) {
    case SkorraParameterID::uiState: {
        std::string text;
        QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI*) {
            text = QVReadCustomParamString(retrieval, SkorraParameterID::uiState);
        });
        // The snapshot is replaced on the calling thread, before the block is posted, so it does
        // not wait for the main queue. pluginState() sets it again from the same parameter.
        SkorraSetUIStateSnapshot(text);
        SkorraUIState state = SkorraUIStateFromJSON(text);
        std::vector<std::string> elementKeys = QVOSCElementKeysForCompounds(oscCompounds());
        // The instance may be gone by the time the block runs.
        DispatchQueue::main().async([life = life_, state = std::move(state), keys = std::move(elementKeys)] {
            // The lock is held for the whole update, not just the null test, so the destructor
            // cannot finish while the inspector and the controls are being changed.
            std::lock_guard lock(life->mutex);
            if (life->plugin) life->plugin->applyUIStateOnMainQueue(state, keys);
        });
        return true;
    }
    case SkorraParameterID::layers:
        postLayerListReload();
        return true;
    case kQVTimelineParameterID:
        // The callback hands back the timeline stamped with the clip's duration; the helper does
        // the reading and decides what to do with the result.
        QVHandleTimelineParamChanged(&api_, kQVTimelineParameterID,
                                     [this](const QVTimeline& timeline) { return timelineStampedWithClipDuration(timeline); });
        return true;
    default:
        // The motion-blur settings are read afresh by every plug-in state; nothing else to do.
        return true;
    }
}

// The order matters: the per-layer visibility maps go into the instance state and the selection is
// restored before applyOSCForLayer() runs, because that call reads both. Without an inspector the
// view steps are skipped and the controls are set up as for no selected layer.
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
        // The flag covers only what runs inside the restore call, so a selection callback that
        // arrives later would see it already lowered.
        restoringSelection_ = true;
        inspector->restoreSelectedLayerIDs(state.selectedLayerIDs, state.selectedLayerID);
        restoringSelection_ = false;
    }
    applyOSCForLayer(inspector ? inspector->resolvedSelectedLayerID() : std::nullopt, elementKeys);
}

// Works out which on-screen control elements to hide for one layer. It picks a single source of
// visibility for all the keys, collects the hidden ones in a set and replaces the instance's
// previous set with it, so nothing carries over from the layer selected before.
void SkorraPlugin::applyOSCForLayer(const std::optional<std::string>& layerID,
                                    const std::vector<std::string>& elementKeys) {
    const auto instanceState = QVInstanceStateForAPI(&api_);
    if (!instanceState) return;
    const std::vector<QVBezierPath> layers = SkorraReadLayerPaths(&api_, this);
    // With no layer ID the test fails for each candidate, so the search ends at end() and the
    // raster scope below applies, just as for an ID that is no longer in the list.
    const auto layer = std::find_if(layers.begin(), layers.end(),
                                    [&](const QVBezierPath& candidate) { return layerID && candidate.layerID == *layerID; });
    // A group or an image counts as raster even if its stroke or fill is enabled, and so does a
    // path with both switched off.
    const bool vector = layer != layers.end() && !layer->isImage && !layer->isGroup &&
                        (layer->strokeEnabled || layer->fillEnabled);
    const std::string scope = std::string(kSkorraOSCDefaultsScope) + (vector ? ".vector" : ".raster");
    if (const auto inspector = inspectorView()) inspector->setOSCDefaultsScope(scope);
    // The layer's own map wins; without one the user's defaults for its kind, then the class's.
    const nlohmann::json byOwner = instanceState->oscElementsByOwner();
    // Points into byOwner, which therefore has to stay alive and unchanged until the loop over the
    // keys is done.
    const nlohmann::json* stored = nullptr;
    if (byOwner.is_object()) {
        if (const auto it = byOwner.find(layerID.value_or("")); it != byOwner.end() && it->is_object()) stored = &*it;
    }
    // The defaults are looked up only when the layer has no map of its own; the two sources are
    // not merged key by key.
    const auto scoped = stored ? std::nullopt : QVOSCVisibilityDefaultsRead(scope);
    std::set<std::string> hidden;
    for (const std::string& key : elementKeys) {
        // A key that the layer's map lacks, or holds as something other than a boolean or number,
        // stays visible. With a map of {"a": 0, "b": 1} and keys a, b and c, only a is hidden.
        bool visible = true;
        if (stored) {
            // Maps hold 1 and 0 (as the controls and the inspector write them) or booleans.
            if (const auto it = stored->find(key); it != stored->end() && it->is_boolean()) {
                visible = it->get<bool>();
            } else if (it != stored->end() && it->is_number()) {
                visible = it->get<double>() != 0;
            }
        } else if (scoped) {
            // The saved defaults list the hidden keys, the reverse of the layer map, so finding a
            // key here means it is not shown.
            visible = !scoped->contains(key);
        } else {
            visible = SkorraDefaultOSCElementVisible(vector, key);
        }
        if (!visible) hidden.insert(key);
    }
    instanceState->setHiddenOSCElements(std::move(hidden));
    if (const auto inspector = inspectorView()) inspector->showOSCVisibility(SkorraOSCChecklistCompounds(vector));
}

// Without a retrieval API the layer data and blur settings stay empty, yet a state is still
// encoded and true returned, so the renderer has to cope with a state that has no layers.
bool SkorraPlugin::pluginState(std::vector<std::uint8_t>& state, FxTime renderTime, FxQuality, FxError*) {
    FxParameterRetrievalAPI* retrieval = api_.parameterRetrievalAPI();
    std::vector<std::uint8_t> layerData;
    std::string motionBlurJSON;
    if (retrieval) {
        const std::string uiText = QVReadCustomParamString(retrieval, SkorraParameterID::uiState);
        if (!uiText.empty()) {
            SkorraSetUIStateSnapshot(uiText);
            // With exceptions turned off, malformed text gives a discarded JSON value instead of
            // throwing out of the host's call.
            const nlohmann::json uiState = nlohmann::json::parse(uiText, nullptr, false);
            std::lock_guard lock(renderStateMutex_);
            QVRenderCacheApplyUIState(renderCache_, uiState);
        }
        const std::string layerText = QVReadCustomParamString(retrieval, SkorraParameterID::layers);
        // Text that is not valid Base64 leaves layerData empty, which the later steps treat as no
        // layers.
        if (auto decoded = Base64::decode(layerText)) layerData = std::move(*decoded);
        motionBlurJSON = QVReadCustomParamString(retrieval, kQVMotionBlurParameterID);
    }
    SkorraPluginStateHeader header;
    bool refreshed = false;
    {
        // The two times are copied out while the lock is held and the lock ends with this block.
        // bakeRetimedLayers() below takes the same mutex, so it must not be called from inside.
        std::lock_guard lock(renderStateMutex_);
        refreshed = QVRefreshRenderCache(&api_, renderCache_);
        if (refreshed) {
            header.clipProjectStartSec = renderCache_.clipProjectStartSec;
            header.effectDurationSec = renderCache_.effectDurSec;
        }
    }
    // The hash stands for the change stamps of the linked sources, so a change in another effect
    // can alter the state although none of this effect's own parameters moved. If the cache could
    // not be refreshed, the header keeps its default times and hash.
    if (refreshed) header.linkHash = refreshLinks(layerData, header.clipProjectStartSec, header.effectDurationSec);
    bakeRetimedLayers(layerData);
    header.motionBlur = QVMotionBlur::snapshotStateFromJSON(motionBlurJSON, api_.timingAPI(), renderTime);
    state = SkorraEncodePluginState(header, layerData);
    return true;
}

// Brings the link data in line with the layers: it rebuilds the lane sources if the blob changed,
// publishes the manifest if its signature changed, points the watcher at the external names and
// returns a hash of the sources' change stamps.
std::uint64_t SkorraPlugin::refreshLinks(std::span<const std::uint8_t> layerData, double clipStartSec,
                                         double durationSec) {
    if (const auto poller = playheadPoller()) DispatchQueue::main().async([poller] { poller->ensureRunning(); });
    const std::uint64_t blobHash = SkorraLayerBlobHash(layerData);
    std::shared_ptr<const std::vector<SkorraLinkLayerSource>> sources;
    {
        std::lock_guard lock(linkMutex_);
        // The second test forces the first build, even if the blob's hash happens to equal the
        // initial value of linkLayerBlobHash_.
        if (blobHash != linkLayerBlobHash_ || !linkLayerSources_) {
            std::vector<QVBezierPath> layers;
            // A blob that cannot be read is cached as an empty list under its hash, so it is not
            // decoded again here until the bytes change.
            if (!layerData.empty()) layers = QVBezierPath::pathsFromBlob(layerData).value_or(std::vector<QVBezierPath>{});
            auto built = SkorraLinkLayerSourcesForLayers(layers, availableLanes());
            // The manifest lanes are derived from `built` before the next statement moves it away;
            // swapping the two would derive them from a moved-from vector.
            linkManifestLanes_ = std::make_shared<const std::vector<QVLane>>(SkorraLinkManifestLanes(built));
            linkLayerSources_ = std::make_shared<const std::vector<SkorraLinkLayerSource>>(std::move(built));
            linkLayerBlobHash_ = blobHash;
        }
        // Copying the pointer is enough to read on without the lock: the vector is const, and a
        // rebuild replaces it instead of editing it.
        sources = linkLayerSources_;
    }
    char signature[96];
    // Times are compared to four decimals, so 12.00001 and 12.00002 give the same text. Hash 42,
    // start 1.5 and duration 10 give "42|1.5000|10.0000".
    std::snprintf(signature, sizeof signature, "%llu|%.4f|%.4f", static_cast<unsigned long long>(blobHash),
                  clipStartSec, durationSec);
    if (manifestPublisher_.shouldPublishLinkManifestForSignature(signature)) {
        // Called with linkMutex_ released, because the writer is handed this plugin and
        // linkableLanesForManifest() locks that mutex.
        manifestPublisher_.writeLinkManifestWithClipStartSec(*this, clipStartSec, durationSec);
    }

    const std::set<std::string> names = SkorraLinkSourceNames(*sources);
    std::set<std::string> external = SkorraExternalLinkSourceNames(names, QVInstanceUUIDForAPI(&api_));
    std::shared_ptr<QVLinkWatcher> watcher;
    {
        std::lock_guard lock(membersMutex_);
        // The watcher is made when the first external name appears and is then kept, even if the
        // set becomes empty again.
        if (!external.empty() && !linkWatcher_) {
            linkWatcher_ = std::make_shared<QVLinkWatcher>(&api_, this, SkorraParameterID::renderNudge);
        }
        watcher = linkWatcher_;
    }
    // An empty set clears an existing watcher's sources.
    if (watcher) {
        DispatchQueue::main().async(
            [watcher, external = std::move(external)]() mutable { watcher->setSourceNames(std::move(external)); });
    }
    // Uses the full set of names, not just the external ones given to the watcher, so links within
    // this instance count towards the hash too.
    return SkorraLinkHash(names, [](std::string_view name) { return QVLinkBus::changeStampForLink(name); });
}

std::shared_ptr<const std::vector<QVLane>> SkorraPlugin::linkableLanesForManifest() {
    // The returned pointer keeps its lanes alive for the caller even if refreshLinks() installs a
    // new list in the meantime.
    std::lock_guard lock(linkMutex_);
    return linkManifestLanes_;
}

void SkorraPlugin::publishMiniViewerFeed(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                         FxTime renderTime) {
    QVMiniViewerFeedState state;
    {
        // The lock covers only the copying of the requests and the clip fraction; publishing
        // happens after it is released, so a slow publish does not hold up pluginState().
        std::lock_guard lock(renderStateMutex_);
        state.boundaryReqSecs = renderCache_.boundaryReqSecs;
        state.boundaryReqFracs = renderCache_.boundaryReqFracs;
        state.defaultTag = QVRenderCacheClipFractionAtSeconds(renderCache_, renderTime.seconds());
    }
    state.multiSlotActive = true;
    state.fullResolution = true;
    miniViewerFeed().publish(destination, sources, SkorraMiniViewerDescriptorPathForUUID(QVInstanceUUIDForAPI(&api_)),
                             state);
}

namespace {

// The layers a state carries; none for bytes the kit cannot read or layers holding numbers that
// are not finite.
std::vector<QVBezierPath> layersFromState(std::span<const std::uint8_t> blob) {
    if (blob.empty()) return {};
    auto layers = QVBezierPath::pathsFromBlob(blob);
    if (!layers) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Skorra] layer blob is not readable (%zu bytes)",
                                     blob.size());
        return {};
    }
    // One bad layer empties the whole list, so the render passes receive either all the layers or
    // none.
    for (const QVBezierPath& layer : *layers) {
        if (!SkorraLayerNumbersAreFinite(layer)) {
            QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                         "[Skorra] a layer holds a number that is not finite; no layers are drawn");
            return {};
        }
    }
    return std::move(*layers);
}

// How many output pixels one pixel of the host's image space covers.
float pixelScaleOf(const FxImageTile& source) {
    // Compares the image's width in pixels with the same width taken back through the inverse
    // transform. A 1920-pixel image that maps back to 960 units gives 1920 / 960 = 2. Only the
    // horizontal extent counts, and a missing transform or an extent that is not positive gives 1.
    if (!source.inversePixelTransform) return 1.0f;
    const FxRect& bounds = source.imagePixelBounds;
    const auto low = source.inversePixelTransform->transform2DPoint(bounds.left, bounds.bottom);
    const auto high = source.inversePixelTransform->transform2DPoint(bounds.right, bounds.top);
    const double across = high[0] - low[0];
    return across > 0.0 ? static_cast<float>(bounds.width() / across) : 1.0f;
}

// Closes the calling thread's link scope when the render returns.
struct LinkScopeGuard {
    // Set only after a successful push, so the destructor never pops a scope that this render did
    // not open.
    bool open = false;
    ~LinkScopeGuard() {
        if (open) SkorraLinkScopePop();
    }
};

}  // namespace

// Tries the ways of drawing in turn: velocity blur, averaged shutter samples, one plain pass, then
// the source tile alone. Each falls through to the next when it does not apply or reports failure,
// and the final error is returned only when the last one fails as well.
bool SkorraPlugin::renderDestinationImage(FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                          const std::vector<std::uint8_t>& state, FxTime renderTime, FxError* error) {
    auto fail = [&](std::int32_t code, const char* description) {
        if (error) *error = FxError{"FxPlugErrorDomain", code, description};
        return false;
    };
    if (sources.empty() || !sources[0].hasSurface() || !destination.hasSurface()) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "Skorra render bail: src=%lu",
                                     static_cast<unsigned long>(sources.size()));
        return fail(FxErrorCode::missingSurface, "No source/destination IOSurface");
    }
    // Published before the pipelines are prepared, so the mini viewer is fed even for a frame
    // whose drawing then fails.
    publishMiniViewerFeed(destination, sources, renderTime);
    const std::uint64_t registryID = destination.deviceRegistryID;
    const SkorraRenderPipelines pipelines =
        SkorraBuildRenderPipelines(registryID, QVMetalDeviceCache::pixelFormatForImageTile(destination));
    const auto device = QVMetalDeviceCache::sharedCache().deviceWithRegistryID(registryID);
    if (!pipelines.image || !device) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "Skorra render bail: no image pipeline");
        return fail(FxErrorCode::renderFailed, "The drawing could not be rendered: the GPU could not prepare it.");
    }

    const SkorraDecodedPluginState decoded = SkorraDecodePluginState(state);
    // Declared before the push so that the scope is closed on each return path below, including
    // the early ones after a successful blur.
    LinkScopeGuard linkScope;
    if (decoded.header && decoded.header->effectDurationSec > 0.0) {
        SkorraLinkScopePush(decoded.header->clipProjectStartSec, decoded.header->effectDurationSec);
        linkScope.open = true;
    }
    const std::vector<QVBezierPath> layers = layersFromState(decoded.layerBlob);

    const FxRect& bounds = destination.imagePixelBounds;
    const FxRect& tile = destination.tilePixelBounds;
    SkorraImageGeometry image;
    image.width = static_cast<float>(bounds.width());
    image.height = static_cast<float>(bounds.height());
    // Half the difference of the edge sums is the distance between the two centres. For an image
    // spanning 0 to 1920 and a tile spanning 0 to 960 this is (1920 - 960) / 2 = 480. The vertical
    // offset subtracts the other way round: image 0 to 1080 and tile 0 to 540 give -270. Both are
    // 0 when the tile is the whole image.
    image.offsetX = static_cast<float>((bounds.left + bounds.right) - (tile.left + tile.right)) / 2.0f;
    image.offsetY = static_cast<float>((tile.bottom + tile.top) - (bounds.bottom + bounds.top)) / 2.0f;
    SkorraSetOutputSize(image.width, image.height);

    QVRenderCache timing;
    {
        std::lock_guard lock(renderStateMutex_);
        // One copy serves the whole frame, so all shutter samples share the same timing while
        // pluginState() may refresh the cache, and the lock is not held during GPU work.
        timing = renderCache_;
    }
    auto fractionAt = [&timing](FxTime time) {
        // -1 marks missing timing; the negated test also catches a NaN duration. Otherwise, with
        // start 10 and duration 4, time 11 gives 0.25 and time 20 is clamped to 1, before the
        // maintain-timing remap.
        if (!(timing.effectDurSec > 0.0)) return -1.0;
        const double fraction = std::clamp((time.seconds() - timing.effectStartSec) / timing.effectDurSec, 0.0, 1.0);
        return QVMaintainTimingRemappedFraction(timing, fraction);
    };
    SkorraLayerPassInput input;
    input.layers = layers;
    input.image = image;
    input.fraction = fractionAt(renderTime);
    input.pixelScale = pixelScaleOf(sources[0]);
    input.timeSeconds = std::max(0.0, renderTime.seconds() - timing.effectStartSec);
    input.imageTextures = &imageTextureCache_;
    // The drawing order is worked out once, at the render time's fraction, and the blur passes
    // below reuse it through their copies of `input`.
    const std::vector<std::int64_t> order = SkorraOrderedDrawables(layers, input.fraction, image);
    input.order = order;

    const QVMotionBlurSnapshot blur = decoded.header ? decoded.header->motionBlur : QVMotionBlurSnapshot{};
    if (blur.enabled() && blur.technique() == 0) {
        // Each layer blurred along its motion since the shutter opened.
        SkorraLayerPassInput velocityInput = input;
        const double shutter = FxTime::fromSeconds(blur.shutterSeconds(), 90000).seconds();
        // In a 4-second effect a shutter of 0.02 seconds steps back 0.005 before the remap. At the
        // very start of the effect the earlier time is clamped to 0 as well, so both fractions
        // agree and there is no motion to blur.
        velocityInput.previousFraction = fractionAt(FxTime::fromSeconds(renderTime.seconds() - shutter));
        // Missing timing gives -1 for both fractions, which skips this technique; a velocity blur
        // that returns false goes on to the sampled blur in the same way.
        if (velocityInput.fraction >= 0.0 && velocityInput.previousFraction >= 0.0 &&
            SkorraRenderVelocityBlur(velocityBlur_, destination.metalTextureForDevice(*device),
                                     sources[0].metalTextureForDevice(*device), *device, registryID, pipelines,
                                     velocityInput)) {
            return true;
        }
    }
    // Otherwise the pass is rendered once per shutter sample and the samples averaged.
    if (blur.enabled()) {
        const std::vector<FxTime> times = QVMotionBlur::sampleTimesForState(blur, renderTime);
        const bool blurred = QVMotionBlurApplyToDestinationImage(
            destination, sources, blur, renderTime,
            [&](std::size_t sample, const std::shared_ptr<GPUTexture>& target, GPUCommandBuffer& commands,
                const QVSourceTextures& textures) {
                SkorraLayerPassInput sampleInput = input;
                // Only the fraction differs between samples; order, geometry and timeSeconds stay
                // those of the frame. An index past the list of times falls back to the frame's
                // own fraction.
                sampleInput.fraction = sample < times.size() ? fractionAt(times[sample]) : input.fraction;
                SkorraEncodeLayerPass(commands, target, *device, textures.empty() ? nullptr : textures[0], pipelines,
                                      sampleInput);
                return true;
            });
        if (blurred) return true;
    }
    // One pass straight into the destination.
    auto& cache = QVMetalDeviceCache::sharedCache();
    const auto destinationTexture = destination.metalTextureForDevice(*device);
    const auto queue = cache.commandQueueWithRegistryID(registryID, destinationTexture ? destinationTexture->pixelFormat()
                                                                                     : GPUPixelFormat::invalid);
    bool drawn = false;
    if (destinationTexture && queue) {
        // A GPU error must not leave this function: it is caught here so that the queue is still
        // handed back and the source-only fallback still gets its turn.
        try {
            auto commands = queue->commandBuffer();
            SkorraEncodeLayerPass(*commands, destinationTexture, *device, sources[0].metalTextureForDevice(*device),
                                  pipelines, input);
            commands->commit();
            // The status is only meaningful once the GPU has finished, and waiting also means the
            // destination is complete when the host gets its answer.
            commands->waitUntilCompleted();
            drawn = commands->status() == GPUCommandBuffer::Status::completed;
        } catch (const GPUError& e) {
            QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Skorra] render failed: " + e.detail());
        }
    }
    // Done after the wait and on the error path alike, so a borrowed queue goes back to the cache
    // whether or not the drawing succeeded.
    if (queue) cache.returnCommandQueueToCache(queue);
    if (drawn) return true;
    // The clip still shows, without the drawing, rather than no frame at all.
    if (SkorraRenderSourceTileAlone(destination, sources, pipelines, image)) return true;
    return fail(FxErrorCode::renderFailed, "The drawing could not be rendered.");
}

// Rewrites the layer parameter for a new clip range. No text from the retimer means nothing is
// written, and the list is reloaded only after a successful write. The baker's callback calls this
// with life_->mutex held; the reload is posted, not run in place, so it takes that mutex on its
// own later.
void SkorraPlugin::retimeMaintainTimingBlob(FxParameterID parameterID, const FxParameterRetrievalAPI* retrieval,
                                            FxParameterSettingAPI* setting, const SkorraRetimeRequest& request) {
    const auto text = SkorraRetimedLayerParameterText(QVReadCustomParamString(retrieval, parameterID), request);
    if (text && QVWriteCustomParamString(setting, *text, parameterID)) postLayerListReload();
}

void SkorraPlugin::bakeRetimedLayers(std::span<const std::uint8_t> layerData) {
    QVRenderCache timing;
    {
        std::lock_guard lock(renderStateMutex_);
        timing = renderCache_;
    }
    // Only stored lanes can hold duration locks: the lane templates have none.
    bool hasDurationLocks = false;
    // The layers are decoded only while maintain timing is off; when it is on, the flag passed to
    // the baker stays false.
    if (!timing.maintainTimingEnabled && !layerData.empty()) {
        const auto layers = QVBezierPath::pathsFromBlob(layerData);
        // The loop stops at the first lane with a duration lock, and does not start if the blob
        // could not be decoded.
        for (std::size_t i = 0; layers && i < layers->size() && !hasDurationLocks; ++i) {
            const auto timeline = SkorraCachedLayerTimeline((*layers)[i].animationJSON);
            hasDurationLocks = timeline && std::any_of(timeline->lanes.begin(), timeline->lanes.end(),
                                                       [](const QVLane& lane) { return QVLaneHasDurationLocks(lane); });
        }
    }
    maintainTimingBaker_->bakeMaintainTimingForCache(
        timing, SkorraParameterID::layers, SkorraParameterID::uiState, hasDurationLocks,
        [life = life_](FxParameterID parameterID, FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting,
                       const QVMaintainTimingBakePlan& plan, double edgeEpsilon) {
            // The baker may call back after the instance is gone, so the plugin is reached through
            // life. Holding the lock to the end keeps the destructor waiting until the rewrite is
            // finished.
            std::lock_guard lock(life->mutex);
            if (!life->plugin) return;
            SkorraRetimeRequest request;
            request.fromSourceIn = plan.fromSourceIn;
            request.fromDuration = plan.fromDuration;
            request.toSourceIn = plan.toSourceIn;
            request.toDuration = plan.toDuration;
            request.edgeEpsilon = edgeEpsilon;
            request.durationLocksOnly = plan.kind == QVMaintainTimingBakePlan::Kind::durationLocks;
            life->plugin->retimeMaintainTimingBlob(parameterID, retrieval, setting, request);
        });
}

void SkorraPlugin::postLayerListReload() {
    // The instance may be gone by the time the block runs.
    DispatchQueue::main().async([life = life_] {
        std::lock_guard lock(life->mutex);
        if (!life->plugin) return;
        if (const auto inspector = life->plugin->inspectorView()) inspector->reloadLayerList();
    });
}

std::shared_ptr<SkorraInspectorHooks> SkorraPlugin::inspectorView() const {
    std::lock_guard lock(membersMutex_);
    // The plugin holds the inspector weakly, so this is null once the view is gone. The strong
    // pointer returned keeps the view alive while the caller uses it, after the lock is released.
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
    // Once a watcher is set here, refreshLinks() uses it and makes none of its own.
    linkWatcher_ = std::move(watcher);
}

std::unique_ptr<FxOnScreenControl> SkorraPlugin::makeOnScreenControl() {
    // An empty maker is allowed and means that the effect has no on-screen control.
    return makeOnScreenControl_ ? makeOnScreenControl_(api_) : nullptr;
}

void SkorraRegisterPrincipalClass(FxPrincipalRegistrar& registrar, SkorraOnScreenControlMaker makeOnScreenControl) {
    FxPlugInDescription description;
    description.principalClassName = kSkorraPrincipalClassName;
    description.displayName = kSkorraEffectName;
    description.uuid = "8E41C0D7-2B6A-4F95-A3C8-71D0E5B9F362";
    // The maker is captured by value because the registrar may create instances long after this
    // function has returned; each instance gets its own copy.
    description.makeInstance = [makeOnScreenControl](FxAPIManager& apiManager) -> std::unique_ptr<FxTileableEffect> {
        return std::make_unique<SkorraPlugin>(apiManager, makeOnScreenControl);
    };
    registrar.registerPrincipalClass(std::move(description));
}

}  // namespace vantrel
