/*
 * Renders the preview frame of the drawing plug-in and tells the canvas when to draw again. Plain
 * frames and motion-blurred ones meet in renderFrame, which turns the source over into one work
 * texture, draws the layers into a second and turns that over into the destination. Unsaved edits
 * of the selected layer travel beside the stored layers as a timeline override, so the layer list
 * itself stays unchanged. Clip timing comes from background reads whose state is shared through a
 * mutex, and a frame uses whatever the last finished read left there.
 */
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {
namespace {

constexpr double kLinkTimingRefreshSeconds = 2;

// The steady clock never jumps when the system time is set, so differences between two values
// hold, but a single value is no time of day.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The caller passes its own function name and line, because taken in here they would name this
// helper.
void logFailure(const char* function, int line, const std::string& message) {
    QVLog::shared().logFlagValue(1, __FILE__, function, line, "SkorraMiniViewerRenderer: " + message);
}

// Draws `source` over the whole of `destination` turned upside down. The preview's textures hold
// their top row first and the plug-in's render passes their bottom row first, so a frame is
// turned over on the way in and on the way out.
bool encodeTurnedOver(GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& source,
                      const std::shared_ptr<GPUTexture>& destination) {
    // The pipeline is asked for by the destination's device and pixel format, since a render
    // pipeline only fits targets of the format it was built for. Blending is off, so the source's
    // pixels, alpha included, replace what is there.
    const auto pipeline = QVMetalDeviceCache::sharedCache().buildAndRegisterPipelineStateForPluginID(
        "com.vantrel.Skorra.mini.turnOver", destination->deviceRegistryID(), destination->pixelFormat(),
        "com.vantrel.VantrelKit", "QVVertexShader", "QVTexturePassthroughFragment",
        static_cast<std::uint32_t>(GPUBlendMode::none));
    // Returns before any encoder exists, so a failure leaves the command buffer as it was.
    if (!pipeline)
        return false;
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0].texture = destination;
    pass.colorAttachments[0].loadAction = GPULoadAction::clear;
    pass.colorAttachments[0].clearColor = {0, 0, 0, 0};
    pass.colorAttachments[0].storeAction = GPUStoreAction::store;
    auto encoder = commandBuffer.renderCommandEncoder(pass);
    encoder->setRenderPipelineState(pipeline);
    // A viewport of negative height mirrors the quad vertically.
    encoder->setViewport(0, destination->height(), destination->width(), -static_cast<double>(destination->height()));
    encoder->setFragmentTexture(source, 0);
    // Four vertices make a strip of two triangles. With a height of 100 the viewport starts at row
    // 100 and runs up to row 0, so the quad's top edge lands at the bottom of the destination.
    encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    encoder->endEncoding();
    return true;
}

}  // namespace

// The last clip timing read from the instance's manifest, and what a finished read tells.
struct SkorraMiniViewerRenderer::LinkTimingReads {
    // Pool threads and the main thread both reach the fields below, so hold this once a read may
    // be running.
    std::mutex mutex;
    // Clip start and duration in seconds; empty until a first manifest has been read.
    std::optional<std::pair<double, double>> timing;
    double askedAt = 0;  // when the last read was asked for (steady seconds); 0 before the first
    // Keeps reads from overlapping: set when one is queued and cleared when it ends, with or
    // without a manifest.
    bool reading = false;
    std::function<void()> changed;  // main thread; cleared when the renderer goes
};

SkorraMiniViewerRenderer::SkorraMiniViewerRenderer()
    : pen_(*this), pathEdit_(*this), shape_(*this), toolbar_(SkorraMakeToolbar(false, false, false)) {
    // The motion path maps through the selected layer's centre and groups, as the Position handle.
    positionMini_.setViewToValue(
        [this](FxOSCPoint viewPoint, const QVRect& contentRect) { return valueForViewPoint(viewPoint, contentRect); });
    // Both lambdas hold a plain pointer to this renderer, as does the timing callback below.
    // positionMini_ is a member and goes with the renderer, whereas the timing state can outlive
    // it, so the destructor has to clear that callback.
    positionMini_.setGridSnapValue(
        [this](FxOSCPoint value, const QVRect& contentRect) { return snapValueToGrid(value, contentRect); });
    linkTiming_ = std::make_shared<LinkTimingReads>();
    linkTiming_->changed = [this] {
        if (QVMiniViewerCanvas* view = canvas())
            view->setNeedsDisplay();
    };
}

// A read still under way keeps the shared state alive through its own pointer. Clearing the
// callback stops it from reaching the destroyed renderer.
SkorraMiniViewerRenderer::~SkorraMiniViewerRenderer() {
    std::lock_guard lock(linkTiming_->mutex);
    linkTiming_->changed = nullptr;
}

// An unchanged ID returns early and causes no redraw. Otherwise both picture and handles are
// redrawn, because the timeline override and the handles follow the selected layer.
void SkorraMiniViewerRenderer::setSelectedLayerID(std::string layerID) {
    if (layerID == selectedLayerID_)
        return;
    selectedLayerID_ = std::move(layerID);
    if (QVMiniViewerCanvas* view = canvas()) {
        view->setNeedsDisplay();
        view->setHandlesNeedDisplay();
    }
}

// Only the view is redrawn here; unlike a selection change, hovering does not ask for the handles
// again.
void SkorraMiniViewerRenderer::setHoveredLayerID(std::string layerID) {
    if (layerID == hoveredLayerID_)
        return;
    hoveredLayerID_ = std::move(layerID);
    if (QVMiniViewerCanvas* view = canvas())
        view->setNeedsDisplay();
}

// Returns what is known now and at most starts a read, so a new value reaches a later frame.
// Nothing polls in the background: the refresh happens only when this is called.
std::optional<std::pair<double, double>> SkorraMiniViewerRenderer::linkTiming() {
    const double now = nowSeconds();
    std::lock_guard lock(linkTiming_->mutex);
    LinkTimingReads& reads = *linkTiming_;
    // Only this instance's manifest, read on a pool thread: the frame never waits on the file.
    if (!reads.reading && !instanceUUID.empty() &&
        (reads.askedAt == 0 || now - reads.askedAt > kLinkTimingRefreshSeconds)) {
        // Both fields are set before the work is queued and under the lock, so another call cannot
        // start a second read. A read that finds no manifest also waits out the interval.
        reads.askedAt = now;
        reads.reading = true;
        // The block owns the shared state and a copy of the ID and never touches the renderer,
        // which may be gone by the time it runs.
        DispatchQueue::global().async([shared = linkTiming_, uuid = instanceUUID] {
            const auto manifest = QVLinkBus::manifestForUUID(uuid);
            bool changed = false;
            {
                // Taken only after the manifest has been read, so a frame asking for the timing
                // never waits for the file.
                std::lock_guard readLock(shared->mutex);
                // With no manifest the timing known before stays.
                if (manifest) {
                    const std::pair timing{manifest->clipStartSec, manifest->clipDurSec};
                    // An empty timing differs from any pair, so the first manifest counts as a
                    // change and brings a redraw. Later ones do so only if start or duration
                    // differ.
                    changed = shared->timing != timing;
                    shared->timing = timing;
                }
                shared->reading = false;
            }
            if (!changed)
                return;
            // The callback belongs to the main thread. The weak pointer lets the state go if the
            // renderer and the read have both released it before this runs.
            DispatchQueue::main().async([weak = std::weak_ptr(shared)] {
                const auto alive = weak.lock();
                if (!alive)
                    return;
                std::function<void()> changedCallback;
                {
                    std::lock_guard changedLock(alive->mutex);
                    // Copied under the lock but called outside it: the mutex is not recursive, so
                    // a callback that led back into linkTiming() on this thread would deadlock.
                    changedCallback = alive->changed;
                }
                if (changedCallback)
                    changedCallback();
            });
        });
    }
    // A duration that is zero, negative or not a number counts as unknown, so a stored pair of 12
    // and 0 yields nothing.
    if (!reads.timing || !(reads.timing->second > 0))
        return std::nullopt;
    return reads.timing;
}

// When the clip's own duration is not positive, the longest one remembered by the lanes stands in:
// lanes with 4 and 6 seconds give 6.
double SkorraMiniViewerRenderer::clipDurationForTime() const {
    double duration = clipDurationSeconds();
    if (duration <= 0) {
        for (const QVLane& lane : timeline().lanes)
            duration = std::max(duration, lane.lastKnownClipDuration);
    }
    return duration;
}

// Keeps the slot's texture while size, format and device match, so steady playback allocates
// nothing. A change in any of them replaces it. The texture is both drawn into and sampled, hence
// the two usages.
std::shared_ptr<GPUTexture> SkorraMiniViewerRenderer::workTexture(std::shared_ptr<GPUTexture>& slot, GPUDevice& device,
                                                                  const GPUTexture& like) {
    if (!slot || slot->width() != like.width() || slot->height() != like.height() ||
        slot->pixelFormat() != like.pixelFormat() || slot->deviceRegistryID() != like.deviceRegistryID()) {
        slot = device.makeTexture({like.width(), like.height(), like.pixelFormat(),
                                   GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    }
    return slot;
}

bool SkorraMiniViewerRenderer::encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source,
                                                      const std::shared_ptr<GPUTexture>& destination,
                                                      GPUCommandBuffer& commandBuffer) {
    // Any negative previous fraction selects the plain path without blur.
    return renderFrame(source, destination, commandBuffer, -1.0);
}

// Takes a snapshot of the live timeline, so whoever holds the result is unaffected by later edits.
// Without a selection the timeline pointer is null, which callers test for.
SkorraTimelineOverride SkorraMiniViewerRenderer::shownTimelineOverride() const {
    if (selectedLayerID_.empty())
        return {};
    return {selectedLayerID_, std::make_shared<const QVTimeline>(timeline())};
}

// Works on a copy, so unsaved edits never get into the stored layers. Only the first layer with
// the selected ID is changed.
std::vector<QVBezierPath> SkorraMiniViewerRenderer::layersAsShown() const {
    std::vector<QVBezierPath> shown = layers;
    const SkorraTimelineOverride edited = shownTimelineOverride();
    if (!edited.timeline)
        return shown;
    for (QVBezierPath& layer : shown) {
        if (layer.layerID == edited.layerID) {
            SkorraApplyTimelineToPath(edited.timeline.get(), &layer);
            break;
        }
    }
    return shown;
}

// The frame: the source, then every drawable layer back to front, as the plug-in renders them.
// With a previous fraction at or above 0 each layer is blurred along its motion since then.
bool SkorraMiniViewerRenderer::renderFrame(const std::shared_ptr<GPUTexture>& source,
                                           const std::shared_ptr<GPUTexture>& destination,
                                           GPUCommandBuffer& commandBuffer, double previousFraction) {
    // False means that nothing was drawn and the caller may try another way; true means that the
    // frame is settled.
    if (!source || !destination)
        return false;
    const std::uint32_t width = destination->width(), height = destination->height();
    if (width == 0 || height == 0 || source->width() == 0 || source->height() == 0)
        return true;

    // Links into this instance see the inspector's edits of the selected layer.
    const SkorraTimelineOverride edited = shownTimelineOverride();
    QVLinkOverrideProvider resolver;
    if (!instanceUUID.empty()) {
        // Everything is captured by value, so the resolver does not depend on the renderer's
        // members while links are being resolved.
        resolver = [uuid = instanceUUID, layersCopy = layers, edited,
                    templates = laneTemplates](double fraction, const std::string& sourceUUID,
                                               const std::string& key) -> std::optional<std::vector<double>> {
            if (sourceUUID != uuid)
                return std::nullopt;
            for (const QVBezierPath& layer : layersCopy) {
                if (layer.layerID.empty() || !key.starts_with(layer.layerID + "."))
                    continue;
                // The dot is part of the match: for layer A1 the key A1.Position gives Position,
                // while A10.Position is not mistaken for a lane of A1.
                const std::string laneKey = key.substr(layer.layerID.size() + 1);
                if (layer.layerID == edited.layerID) {
                    // The live lane wins; a lane the edited timeline lacks is looked up in the
                    // stored timeline below.
                    if (const QVLane* lane = edited.timeline->laneWithKey(laneKey)) {
                        return QVLaneDisplayValueAtFraction(*lane, fraction);
                    }
                }
                const QVTimeline stored = SkorraLayerTimelineForPath(&layer, templates);
                if (const QVLane* lane = stored.laneWithKey(laneKey))
                    return QVLaneDisplayValueAtFraction(*lane, fraction);
                return std::nullopt;
            }
            return std::nullopt;
        };
    }
    if (const auto timing = linkTiming()) {
        SkorraLinkScopePushWithOverride(resolver, timing->first, timing->second);
    }
    struct ScopeCloser {
        ~ScopeCloser() { SkorraLinkScopePop(); }
    } closeScope;

    // The render size is the destination's and the output size the source's; both stay readable
    // through the accessors after the frame.
    renderWidth_ = width;
    renderHeight_ = height;
    outputWidth_ = source->width();
    outputHeight_ = source->height();

    const auto device = GPUDevice::deviceWithRegistryID(destination->deviceRegistryID());
    const SkorraRenderPipelines pipelines =
        device ? SkorraBuildRenderPipelines(device->registryID(), destination->pixelFormat()) : SkorraRenderPipelines{};
    try {
        // Without a device the pipelines are empty too. This counts as a finished frame, so a blur
        // request does not go on to a second attempt.
        if (!device || !pipelines.image) {
            logFailure(__func__, __LINE__, "no kit pipelines; the source is shown alone");
            QVMiniViewerRenderer::encodeEffectFromSource(source, destination, commandBuffer);
            return true;
        }
        auto turned = workTexture(turnedSource_, *device, *destination);
        auto work = workTexture(workFrame_, *device, *destination);
        if (previousFraction >= 0) {
            // The blur runs its passes on a queue of its own at once: the source must be ready first.
            auto& cache = QVMetalDeviceCache::sharedCache();
            const auto queue = cache.commandQueueWithRegistryID(device->registryID(), turned->pixelFormat());
            if (!queue)
                return false;
            auto commands = queue->commandBuffer();
            const bool turnedOver = encodeTurnedOver(*commands, source, turned);
            commands->commit();
            commands->waitUntilCompleted();
            // Handed back before the result is tested, so the early return below does not keep the
            // queue out of the cache.
            cache.returnCommandQueueToCache(queue);
            if (!turnedOver)
                return false;
        } else if (!encodeTurnedOver(commandBuffer, source, turned)) {
            return true;
        }

        const double fraction = editFraction();
        SkorraLayerPassInput input;
        // The stored layers go in as they are, with the edits passed separately through the
        // override. Passing layersAsShown() would supply the edits twice.
        input.layers = layers;
        input.image = {static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f};
        input.fraction = fraction;
        input.pixelScale = strokeScaleOverride > 0 ? strokeScaleOverride : 1.0f;
        // Clip time at the edit fraction: 8 seconds at 0.25 gives 2 seconds.
        input.timeSeconds = clipDurationForTime() * fraction;
        input.imageTextures = &imageTextures_;
        // Points at the local snapshot, which lives until this function returns and so outlasts
        // the pass.
        input.timelineOverride = edited.timeline ? &edited : nullptr;
        const std::vector<std::int64_t> order =
            SkorraOrderedDrawables(layers, fraction, input.image, input.timelineOverride);
        input.order = order;
        if (previousFraction >= 0) {
            input.previousFraction = previousFraction;
            if (!SkorraRenderVelocityBlur(velocityBlur_, work, turned, *device, device->registryID(), pipelines,
                                          input)) {
                return false;
            }
        } else {
            SkorraEncodeLayerPass(commandBuffer, work, *device, turned, pipelines, input);
        }
        encodeTurnedOver(commandBuffer, work, destination);
    } catch (const GPUError& e) {
        logFailure(__func__, __LINE__, std::string("render failed: ") + e.what());
        // A failed blur returns false so that the caller renders the frame another way; a failed
        // plain frame has no such fallback and reports true.
        return previousFraction < 0;
    }
    return true;
}

bool SkorraMiniViewerRenderer::encodeFastMotionBlurFromSource(const std::shared_ptr<GPUTexture>& source,
                                                              const std::shared_ptr<GPUTexture>& destination,
                                                              double shutterFraction, GPUCommandBuffer& commandBuffer) {
    // Written as a negated comparison so that a shutter that is not a number is refused along with
    // zero and negative ones.
    if (!destination || !(shutterFraction > 0) || layers.empty())
        return false;
    // The clamp matters beyond the clip's start, since a negative value would switch blur off. An
    // edit fraction of 0.5 with a shutter of 0.02 gives 0.48, and 0.01 with the same shutter gives
    // 0.
    return renderFrame(source, destination, commandBuffer, std::max(editFraction() - shutterFraction, 0.0));
}

bool SkorraMiniViewerRenderer::processSourceTexture(QVMiniViewerCanvas& view, const std::shared_ptr<GPUTexture>& source,
                                                    const std::shared_ptr<GPUTexture>& destination,
                                                    GPUCommandBuffer& commandBuffer) {
    // Set before anything is drawn, because the timing callback and the selection setters reach
    // the view through canvas().
    setCanvas(&view);
    if (previewMotionBlurEnabled() &&
        encodeFastMotionBlurFromSource(source, destination, previewMotionBlurShutterFraction(), commandBuffer)) {
        return true;
    }
    return QVMiniViewerRenderer::processSourceTexture(view, source, destination, commandBuffer);
}

}  // namespace vantrel
