// The shader mini viewer's preview: which rack entries it shows and how it runs them one after the
// other on the published frame (each entry's buffer passes, replayed over recent frames when they
// feed back, then its Image pass).

#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"

#include <algorithm>
#include <cmath>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Render/LumethBufferPasses.hpp"
#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"
#include "Lumeth/Plugin/Render/LumethRenderTextureCache.hpp"
#include "Lumeth/Plugin/Render/QVGLSLMetalResources.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Lumeth/Plugin/Shell/LumethAudioPool.hpp"
#include "Lumeth/Plugin/Shell/LumethInputScheduling.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Shell/LumethRenderUniforms.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "VantrelKit/QVEasing.hpp"
#include "VantrelKit/QVLinkResolve.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {

namespace {

// One frame at 60 frames a second, in seconds. It is the step between replayed buffer frames and
// the frame duration handed to the shaders.
constexpr float kFrameStep = 1.0f / 60.0f;
// Names of the code sections that hold buffer passes. The position matters: the buffer at index b
// takes the place of channel b in the Image pass.
constexpr const char* kBufferNames[4] = {"Buffer A", "Buffer B", "Buffer C", "Buffer D"};

void setVector(float (&out)[4], float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// A label without a value yields an empty list, so callers go through this to get a default
// instead of indexing into nothing.
double firstOr(const std::vector<double>& values, double fallback) { return values.empty() ? fallback : values[0]; }

int roundedClamped(double value, int low, int high) {
    const double rounded = std::round(value);  // halves away from zero
    // NaN compares false with both bounds, so std::clamp would let it through to the cast.
    if (std::isnan(rounded)) return low;
    return static_cast<int>(std::clamp(rounded, static_cast<double>(low), static_cast<double>(high)));
}

// Zero stands for "no usable size": negative, infinite and NaN values give it, and so does a
// positive value below one half. renderTargetForDestination tests for it before taking over a
// size.
std::uint32_t roundedPixels(double value) {
    return value > 0 && std::isfinite(value) ? static_cast<std::uint32_t>(std::lround(value)) : 0;
}

// True for the 8-bit formats, whose passes are told to write display-encoded values. For other
// destination formats the last pass of the chain leaves its values unencoded.
bool takesDisplayEncoding(GPUPixelFormat format) {
    return format == GPUPixelFormat::rgba8Unorm || format == GPUPixelFormat::bgra8Unorm;
}

// Starts from transparent black and stores the result, so nothing left in a reused texture from an
// earlier frame or replay step shows through.
GPURenderPassDescriptor clearingPass(const std::shared_ptr<GPUTexture>& texture) {
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    pass.colorAttachments[0].loadAction = GPULoadAction::clear;
    pass.colorAttachments[0].clearColor = {0, 0, 0, 0};
    pass.colorAttachments[0].storeAction = GPUStoreAction::store;
    return pass;
}

// Draws `source` into `destination` turned upside down: preview textures hold their top row first,
// the passes their bottom row first.
void encodeTurnedOver(GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& source,
                      const std::shared_ptr<GPUTexture>& destination) {
    // The pipeline is requested for the destination's own device and pixel format, because this
    // draws both into the preview's texture and into the copies made by turnedOverCopy. Blending
    // is off, so the source's alpha is copied and not mixed in.
    const auto pipeline = QVMetalDeviceCache::sharedCache().buildAndRegisterPipelineStateForPluginID(
        "com.vantrel.Lumeth.miniViewer.turnOver", destination->deviceRegistryID(), destination->pixelFormat(),
        "com.vantrel.VantrelKit", "QVVertexShader", "QVTexturePassthroughFragment",
        static_cast<std::uint32_t>(GPUBlendMode::none));
    // The exception travels up to encodeEffectFromSource, which logs it and reports the frame as
    // not rendered.
    if (!pipeline) throw GPUError(GPUError::Kind::pipelineFailed, "The preview cannot turn its picture over.");
    auto encoder = commandBuffer.renderCommandEncoder(clearingPass(destination));
    encoder->setRenderPipelineState(pipeline);
    // A viewport of negative height mirrors the quad vertically.
    encoder->setViewport(0, destination->height(), destination->width(), -static_cast<double>(destination->height()));
    encoder->setFragmentTexture(source, 0);
    encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    encoder->endEncoding();
}

// Encodes the turn into the given command buffer, so passes encoded after it there can read the
// copy. The texture must not be null. Returns null when the copy cannot be created, and callers
// pass that on as a missing input.
std::shared_ptr<GPUTexture> turnedOverCopy(GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& texture) {
    auto device = GPUDevice::deviceWithRegistryID(texture->deviceRegistryID());
    auto copy = LumethNewBufferTexture(device, texture->width(), texture->height());
    if (!copy) return nullptr;
    encodeTurnedOver(commandBuffer, texture, copy);
    return copy;
}

void setChannelResolution(float (&out)[4], const GPUTexture& texture) {
    setVector(out, static_cast<float>(texture.width()), static_cast<float>(texture.height()), 1.0f, 0.0f);
}

}  // namespace

// Fills the uniforms for one pass. An iteration of 0 or more marks a buffer pass, and a negative
// one the Image pass, which takes the frame's own time.
QVGLSLUniforms LumethMiniViewerUniforms(const LumethMiniFrameValues& values, float width, float height,
                                        bool encodeSRGB, std::int32_t iteration, std::int32_t iterations) {
    QVGLSLUniforms block{};
    const bool buffer = iteration >= 0;
    // Replayed frames count back from the present, so the last iteration lands on values.time.
    // With 8 iterations at speed 1, iteration 5 is drawn at values.time - 2/60 and iteration 7 at
    // values.time. A single unreplayed pass (iteration 0 of 1) also gets the plain time.
    const float time =
        buffer ? values.time - static_cast<float>(iterations - 1 - iteration) * values.speed * kFrameStep : values.time;
    setVector(block.qvResTime, width, height, 1.0f, time);
    setVector(block.iMouse, 0, 0, 0, 0);
    setVector(block.iDate, 0, 0, 0, 0);
    // iFrame is the pass's time at 60 frames a second, as in the host's render: a replayed frame's
    // number follows its own time.
    setVector(block.qvExtra, kFrameStep, time * 60.0f, 0.0f, buffer || encodeSRGB ? 1.0f : 0.0f);
    setVector(block.qvGrain, values.grain, values.grainSize, 0, 0);
    // These channel sizes are defaults. drawPass overwrites the entry of each channel that has a
    // texture bound, so they remain for the unbound ones.
    setVector(block.qvChanRes[0], width, height, 1.0f, 0.0f);
    for (int i = 1; i < 4; ++i) setVector(block.qvChanRes[i], 256.0f, 256.0f, 1.0f, 0.0f);
    setVector(block.qvTransition, values.progress, values.shutter, values.samples,
              static_cast<float>(values.transitionMode));
    return block;
}

// The inputs of one chain render, turned over and converted at most once however many entries
// read them.
struct LumethMiniViewerRenderer::ChainInputs {
    std::shared_ptr<GPUTexture> source;  // as the view gave it
    // Filled on first use by inputFor in encodeRackEntry. The gamma version is the source turned
    // over with its encoding untouched, and the linear version is decoded from that one.
    std::shared_ptr<GPUTexture> sourceGamma, sourceLinear;
    // Separates "not asked yet" from "asked, and the view has none", since channel1 is null in
    // both cases.
    bool channel1Resolved = false;
    std::shared_ptr<GPUTexture> channel1;
    std::shared_ptr<GPUTexture> channel1Gamma, channel1Linear;
};

LumethMiniViewerRenderer::LumethMiniViewerRenderer() : pointSet_(*this), rotSet_(*this), exprSet_(*this) {
    // The preview blurs as the host's render does.
    setPreviewMotionBlurAverage(QVMotionBlurAverage::linearLight);
}
LumethMiniViewerRenderer::~LumethMiniViewerRenderer() = default;

// --- what the preview shows -----------------------------------------------------------------

std::string LumethMiniViewerRenderer::oscEntryID() const { return rackEntryID.empty() ? "0" : rackEntryID; }

// A lane that exists but holds no code gives the passthrough, so the picture stays unchanged.
// Without a lane, entry "0" (or an empty ID) gives the default shader, and other entries give the
// passthrough.
std::string LumethMiniViewerRenderer::customShaderSourceForEntry(std::string_view entryID) const {
    const QVLane* lane = LumethShaderLaneForEntry(&timeline(), entryID);
    if (lane) return lane->codeString.empty() ? std::string(kLumethPassthroughSource) : lane->codeString;
    if (entryID.empty() || entryID == "0") return std::string(LumethCustomDefaultShaderSource());
    return kLumethPassthroughSource;
}

// Maps section names ("Image", "Common", "Buffer A" and so on) to code. An entry other than "0"
// that has no lane gives an empty map, which encodeRackEntry then draws as a passthrough.
std::map<std::string, std::string> LumethMiniViewerRenderer::customSectionsForEntry(std::string_view entryID) const {
    std::map<std::string, std::string> sections;
    const QVLane* lane = LumethShaderLaneForEntry(&timeline(), entryID);
    if (!lane) {
        if (entryID.empty() || entryID == "0") sections["Image"] = std::string(LumethCustomDefaultShaderSource());
        return sections;
    }
    if (!lane->codeString.empty()) sections["Image"] = lane->codeString;
    if (lane->codeTabs) {
        for (const QVCodeTab& tab : *lane->codeTabs) {
            // Empty tabs are left out, so a missing section and an empty one look the same to the
            // reader. With two tabs of one name the later wins, and a tab named "Image" replaces
            // the lane's main code.
            if (!tab.name.empty() && !tab.code.empty()) sections[tab.name] = tab.code;
        }
    }
    return sections;
}

// The clip position from 0 to 1 used for lanes and progress. During live playback it follows the
// edit position, otherwise the stored playhead, which also serves when there is no canvas.
double LumethMiniViewerRenderer::previewFraction() const {
    const QVMiniViewerCanvas* view = canvas();
    return view && view->livePlaybackActive() ? editFraction() : playheadFraction_;
}

// Gathers the rack's entries in timeline order, works out which are enabled at the current
// position, and lets the preview mode choose among them. A timeline without rack entries is
// treated as the single entry "0".
std::vector<std::string> LumethMiniViewerRenderer::previewChainEntryIDs() const {
    std::vector<std::string> ids = QVTimelineSlotInstanceIDs(timeline(), kLumethRackScope);
    if (ids.empty()) ids = {"0"};
    const double fraction = previewFraction();
    std::set<std::string> enabled;
    for (const std::string& id : ids) {
        const QVLane* lane =
            timeline().laneWithKey(QVSlotLaneKey(kLumethRackScope, id.empty() ? "0" : id, "Enabled"));
        // An entry whose Enabled lane is missing or has no keyposes counts as enabled.
        if (!lane || lane->keyposes.empty()) {
            enabled.insert(id);
            continue;
        }
        // The last keypose at or before the fraction decides; before the first, the first does.
        const QVKeyPose* deciding = &lane->keyposes.front();
        for (const QVKeyPose& keypose : lane->keyposes) {
            // The loop keeps the last match, so the keyposes must be in ascending time. With
            // keyposes at 0.25 (on) and 0.75 (off), the entry is on at 0.1 and 0.5 and off from
            // 0.75. The small tolerance keeps rounding from missing a keypose that sits right at
            // the playhead.
            if (keypose.time <= fraction + 1e-9) deciding = &keypose;
        }
        // A deciding keypose that carries no values leaves the entry disabled.
        if (!deciding->values.empty() && deciding->values.front() > 0.5) enabled.insert(id);
    }
    std::int64_t mode = rackPreviewMode;
    std::string chosen = rackPreviewEntryID;
    const std::string inspected = oscEntryID();
    // While the selection matte is active, the inspected entry overrides the chosen preview mode,
    // provided it is in the rack. If it is not, the user's mode stands.
    if (selectionMatteActive && std::find(ids.begin(), ids.end(), inspected) != ids.end()) {
        chosen = inspected;
        mode = 1;
    }
    return LumethPreviewChainEntryIDs(ids, enabled, mode, chosen);
}

// Works out what one entry's passes share within a frame: time, grain, progress, shutter and
// transition mode. The image source decides whether grain and native blur apply. It must be the
// code without the Common section, as encodeRackEntry passes it.
LumethMiniFrameValues LumethMiniViewerRenderer::frameValuesForImageSource(std::string_view imageSource) const {
    const auto model = LumethShaderModel::modelForSource(imageSource);
    const double seed = firstOr(valuesForLabel("Seed"), 0);
    const double speed = firstOr(valuesForLabel("Speed"), 1);
    // An unknown or zero duration counts as one second, so time still advances with the edit
    // position.
    const double clipDuration = clipDurationSeconds() > 0 ? clipDurationSeconds() : 1;
    LumethMiniFrameValues values;
    values.speed = static_cast<float>(speed);
    // The seed is wrapped at 10000 because a float loses its fine steps as it grows, and time
    // would start to stutter. With seed 12345, speed 2 and the middle of a 10 second clip, the
    // time is 2345 + 2 * 5 = 2355.
    values.time = std::fmod(static_cast<float>(seed), 10000.0f) +
                  static_cast<float>(speed) * static_cast<float>(editFraction() * clipDuration);
    if (model->builtins().grain.present) {
        values.grain = static_cast<float>(firstOr(valuesForLabel("Grain"), 0) / 100.0);
        values.grainSize = static_cast<float>(firstOr(valuesForLabel("Grain Size"), 2));
    }
    const int easing = roundedClamped(firstOr(valuesForLabel("Easing"), 0), 0, 5);
    // Progress is read at previewFraction, while time above is read at editFraction, so the two
    // can differ when live playback is off.
    values.progress = static_cast<float>(QVApplyEasing(easing, previewFraction(), 0.5, 0.5));
    // The shutter and sample count are passed on just for shaders that blur by themselves. For
    // accumulated blur the kit renders several samples, see processSourceTexture.
    if (LumethMotionBlurModeForSource(imageSource) == LumethMotionBlurMode::native) {
        values.shutter = motionBlurShutterFraction;
        values.samples = static_cast<float>(previewMotionBlurSamples());
    }
    values.transitionMode = roundedClamped(firstOr(valuesForLabel("Transition Mode"), 0), 0, 2);
    return values;
}

// Fills the entry's control values into the pool and returns the entry count that drawPass binds.
// The order of the fills matters: scaling needs the scalar count from fillScalarPool, and the slot
// counts come last because they give the final count.
std::int32_t LumethMiniViewerRenderer::fillPool(std::string_view imageSource, std::string_view entryIDView,
                                                float targetWidth, float targetHeight, LumethPoolEntry* pool) const {
    const auto model = LumethShaderModel::modelForSource(imageSource);
    const std::string entry = entryIDView.empty() ? "0" : std::string(entryIDView);
    const double fraction = previewFraction();
    const double progress = frameValuesForImageSource(imageSource).progress;
    // Position on the timeline in seconds, used to resolve linked lanes. A negative clip start
    // means the position is unknown, and 0 is used.
    const double slotTime = clipTimelineStartSec() >= 0 ? clipTimelineStartSec() + fraction * clipDurationSeconds() : 0;
    // Looks a control up under this entry's rack key, so two entries with the same label keep
    // separate values. A progress control takes its lane's resolved link if that gives a value,
    // and otherwise the eased progress in percent: 0.25 becomes 25.
    const LumethShaderModel::ValuesForLabel values = [&](const std::string& label) -> std::vector<double> {
        const std::string key = LumethRackLaneKey(entry, label);
        if (!label.empty() && LumethIsProgressControl(model.get(), label)) {
            if (const QVLane* lane = timeline().laneWithKey(key)) {
                auto resolved = QVLinkResolvedLaneValue(*lane, progress, slotTime, clipDurationSeconds());
                if (!resolved.empty()) return resolved;
            }
            return {progress * 100.0};
        }
        return valuesForLabel(key);
    };
    // Slots of entry "0" live directly under their label, while those of other entries are nested
    // under the rack scope and the entry's ID.
    const LumethShaderModel::SlotInstances slotInstances = [&](const std::string& label) {
        const std::string scope = label.empty() || entry == "0" ? label : QVSlotLaneKey(kLumethRackScope, entry, label);
        return QVTimelineSlotInstanceIDs(timeline(), scope);
    };
    model->fillColorPool(pool, values, slotInstances);
    const std::int32_t used = model->fillScalarPool(pool, values, slotInstances);
    // Pixel-sized controls keep their apparent size in the small preview.
    QVSize reference = canvas() ? canvas()->sourcePixelReferenceSize() : QVSize{};
    // Without a canvas or a usable size, a full HD reference prevents a division by zero below.
    if (!(std::min(reference.width, reference.height) > 0)) reference = {1920, 1080};
    // The smaller ratio is used, so a control never outgrows either side. For a 480 by 270 target
    // and a 1920 by 1080 reference the scale is 0.25, and a 40 pixel value becomes 10.
    const float scale = std::min(targetWidth / static_cast<float>(reference.width),
                                 targetHeight / static_cast<float>(reference.height));
    // A zero-sized target gives a scale of 0, which would wipe out the pixel controls, so they are
    // left as they are.
    if (std::isfinite(scale) && scale > 0) LumethScalePixelProps(model.get(), pool, used, scale);
    // While the clip plays live, audio follows its position on the timeline. Otherwise it stays at
    // the time that was set from outside.
    double audioTime = audioTimelineTimeSec;
    if (canvas() && canvas()->livePlaybackActive() && clipTimelineStartSec() >= 0 && clipDurationSeconds() > 0) {
        audioTime = clipTimelineStartSec() + fraction * clipDurationSeconds();
    }
    LumethFillAudioPool(*model, pool, audioTime, values);
    model->fillGradientPool(pool, values);
    return model->fillSlotCountPool(pool, slotInstances);
}

// --- rendering --------------------------------------------------------------------------------

std::shared_ptr<GPUTexture> LumethMiniViewerRenderer::chainTextureAtIndex(std::size_t index, GPUDevice& device,
                                                                          std::uint32_t width, std::uint32_t height) {
    // A null result tells encodeEffectFromSource to end the chain at the current entry.
    if (width == 0 || height == 0) return nullptr;
    // The list grows but does not shrink, so a texture is kept for its position and reused in
    // later frames while the size stays the same.
    if (chainTextures_.size() <= index) chainTextures_.resize(index + 1);
    auto& slot = chainTextures_[index];
    if (slot && slot->width() == width && slot->height() == height) return slot;
    slot = LumethNewBufferTexture(GPUDevice::deviceWithRegistryID(device.registryID()), width, height);
    return slot;
}

// Returns the texture that the last entry draws into. It is kept between frames and rebuilt when
// the size or pixel format changes.
std::shared_ptr<GPUTexture> LumethMiniViewerRenderer::renderTargetForDestination(const GPUTexture& destination,
                                                                                 GPUDevice& device) {
    // A preview shown smaller than the source renders at the source's render size and is filtered
    // down afterwards; never while the kit samples motion blur.
    std::uint32_t width = destination.width(), height = destination.height();
    if (!previewMotionBlurSampling() && canvas()) {
        const QVSize size = canvas()->sourceRenderPixelSize();
        // Both sides must be usable. Otherwise the destination's size is kept, rather than mixing
        // one side from each.
        if (roundedPixels(size.width) && roundedPixels(size.height)) {
            width = roundedPixels(size.width);
            height = roundedPixels(size.height);
        }
    }
    if (renderTarget_ && renderTarget_->width() == width && renderTarget_->height() == height &&
        renderTarget_->pixelFormat() == destination.pixelFormat()) {
        return renderTarget_;
    }
    // It is drawn into by the chain and then read by encodeTurnedOver, so it needs both usages.
    renderTarget_ = device.makeTexture(
        {width, height, destination.pixelFormat(), GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    return renderTarget_;
}

// Renders the whole chain on a queue of its own, not on the caller's command buffer, and returns
// after the GPU has finished. The separate buffer is needed because a feedback replay has to
// commit and wait halfway through the chain. Entries run in order, each reading the previous one's
// texture, and the last draws into the render target.
bool LumethMiniViewerRenderer::encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source,
                                                      const std::shared_ptr<GPUTexture>& destination,
                                                      GPUCommandBuffer&) {
    if (!destination) return false;
    auto device = GPUDevice::deviceWithRegistryID(destination->deviceRegistryID());
    if (!device) return false;
    bool result = false;
    try {
        // The queue is kept between frames and replaced when the destination moves to another
        // device, because command buffers belong to one device.
        if (!queue_ || queue_->device() != device) queue_ = std::make_shared<GPUCommandQueue>(device);
        // Held as a member because encodeRackEntry may commit it and put a fresh one in its place.
        // Code after such a call must use work_ again and not a reference taken before.
        work_ = queue_->commandBuffer();
        const auto target = renderTargetForDestination(*destination, *device);
        const bool encodeSRGB = takesDisplayEncoding(destination->pixelFormat());
        ChainInputs inputs;
        inputs.source = source;
        const std::vector<std::string> ids = previewChainEntryIDs();
        // At least one round runs, so an empty chain still shows the source, through the
        // passthrough.
        const std::size_t n = std::max<std::size_t>(ids.size(), 1);
        std::shared_ptr<GPUTexture> chainInput;
        for (std::size_t i = 0; i < n; ++i) {
            std::map<std::string, std::string> sections;
            std::string entryID;
            if (i < ids.size()) {
                entryID = ids[i];
                sections = customSectionsForEntry(entryID);
            } else {
                sections["Image"] = kLumethPassthroughSource;
            }
            const bool last = i + 1 == n;
            auto intermediate = last ? nullptr : chainTextureAtIndex(i, *device, target->width(), target->height());
            // True for the last entry, and also when an intermediate texture could not be made. In
            // that case the current entry goes straight to the target and the rest of the chain is
            // skipped.
            if (!intermediate) {
                result = encodeRackEntry(entryID, sections, chainInput, inputs, target, encodeSRGB);
                break;
            }
            // Intermediates are written display-encoded whatever the destination's format, because
            // the next entry expects its chain input in that form and decodes it if it is a colour
            // transform.
            if (!encodeRackEntry(entryID, sections, chainInput, inputs, intermediate, true)) {
                result = false;
                break;
            }
            chainInput = intermediate;
        }
        // The inputs were turned once on the way in and the passes share one orientation, so a
        // single turn at the end restores the row order.
        encodeTurnedOver(*work_, target, destination);
        work_->commit();
        // Waiting here means the destination is complete when the caller goes on with its own
        // command buffer.
        work_->waitUntilCompleted();
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "LumethMiniViewerRenderer: preview failed: %s",
                                     e.what());
        result = false;
    }
    // Reached after success and failure alike, so no half-encoded buffer carries over into the
    // next frame.
    work_.reset();
    return result;
}

// Copies the settings that decide the picture. The queue, chain textures, render target and
// neighbour conversions are not copied, so the copy builds its own and the two do not draw into
// each other's textures. A new field that affects the picture must be added here too.
std::unique_ptr<QVMiniViewerRenderer> LumethMiniViewerRenderer::makeRenderCopy() const {
    auto copy = std::make_unique<LumethMiniViewerRenderer>();
    copyRenderStateTo(*copy);
    copy->selectionMatteActive = selectionMatteActive;
    copy->motionBlurShutterFraction = motionBlurShutterFraction;
    copy->motionBlurSamples = motionBlurSamples;
    copy->laneTemplates = laneTemplates;
    copy->rackEntryID = rackEntryID;
    copy->audioTimelineTimeSec = audioTimelineTimeSec;
    copy->rackPreviewMode = rackPreviewMode;
    copy->rackPreviewEntryID = rackPreviewEntryID;
    copy->feedbackBudget = feedbackBudget;
    copy->playheadFraction_ = playheadFraction_;
    return copy;
}

bool LumethMiniViewerRenderer::processSourceTexture(QVMiniViewerCanvas& view, const std::shared_ptr<GPUTexture>& source,
                                                    const std::shared_ptr<GPUTexture>& destination,
                                                    GPUCommandBuffer& commandBuffer) {
    // Must come first, since the chain depends on previewFraction, which asks the canvas whether
    // playback is live.
    setCanvas(&view);
    const auto ids = previewChainEntryIDs();
    std::string image;
    if (!ids.empty()) {
        const auto sections = customSectionsForEntry(ids.back());
        if (const auto found = sections.find("Image"); found != sections.end()) image = found->second;
    }
    // The last entry of the chain decides the blur for the whole preview. If its blur is
    // accumulated, the kit's own sampling runs around encodeEffectFromSource.
    if (LumethMotionBlurModeForSource(image) == LumethMotionBlurMode::accumulate) {
        return QVMiniViewerRenderer::processSourceTexture(view, source, destination, commandBuffer);
    }
    // For other shaders the kit's sampling is switched off for the length of the call, so a shader
    // that blurs by itself is not blurred twice. The user's setting is put back afterwards.
    const bool saved = previewMotionBlurEnabled();
    setPreviewMotionBlurEnabled(false);
    const bool rendered = QVMiniViewerRenderer::processSourceTexture(view, source, destination, commandBuffer);
    setPreviewMotionBlurEnabled(saved);
    return rendered;
}

// Returns the neighbouring frames that the shader declares, turned over and, for colour
// transforms, decoded. Position k belongs to the declared offset k. The conversions are kept
// between frames, so an unchanged neighbour costs no extra pass.
std::vector<std::shared_ptr<GPUTexture>> LumethMiniViewerRenderer::neighborTextures(std::string_view source,
                                                                                   bool technicalTransform,
                                                                                   ChainInputs&) {
    const LumethFrameOffsets offsets = LumethParseFrameOffsets(source);
    if (offsets.count < 1 || !canvas()) return {};
    const auto n = static_cast<std::size_t>(offsets.count);
    const std::size_t pumped = canvas()->auxTextureCount();
    char signature[64];
    std::snprintf(signature, sizeof signature, "%d/%+d/%zu", offsets.count, offsets.offsets[0], pumped);
    // The state is logged when it changes and not on each frame.
    if (signature != neighborBindSignature_) {
        neighborBindSignature_ = signature;
        QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__,
                                     "[Lumeth] mini bind neighbours declared=%d firstOffset=%+d pumped=%zu",
                                     offsets.count, offsets.offsets[0], pumped);
    }
    // With a different number of frames delivered than declared, positions cannot be matched to
    // offsets, so none are bound and the pass uses its fallback texture.
    if (pumped != n) return {};
    neighborConversions_.resize(n);
    std::vector<std::shared_ptr<GPUTexture>> textures;
    for (std::size_t k = 0; k < n; ++k) {
        NeighborConversion& record = neighborConversions_[k];
        auto raw = canvas()->auxTextureAtIndex(k);
        if (!raw) {
            // Drops the old conversion, and the empty place added below keeps later neighbours at
            // their own positions.
            record = {};
            textures.push_back(nullptr);
            continue;
        }
        const std::uint64_t generation = canvas()->auxTextureGenerationAtIndex(k);
        // The generation is compared as well as the texture, because the same texture object can
        // be filled with another frame. A failed conversion leaves converted empty and is tried
        // again on the next call.
        if (!record.converted || record.raw != raw || record.generation != generation ||
            record.technicalTransform != technicalTransform) {
            auto converted = turnedOverCopy(*work_, raw);
            if (converted && technicalTransform) converted = QVGammaDecodeSourceTextureOnBuffer(work_.get(), converted);
            record = {technicalTransform, raw, generation, converted};
        }
        textures.push_back(record.converted);
    }
    return textures;
}

// Draws one entry into the target: it gathers values and inputs, runs the buffer passes, then the
// Image pass over their output. Returns false if neither the Image shader nor the error shader can
// be built. It may commit and replace work_.
bool LumethMiniViewerRenderer::encodeRackEntry(const std::string& entryID,
                                               const std::map<std::string, std::string>& sections,
                                               const std::shared_ptr<GPUTexture>& chainInput, ChainInputs& inputs,
                                               const std::shared_ptr<GPUTexture>& target, bool encodeSRGB) {
    auto device = GPUDevice::deviceWithRegistryID(target->deviceRegistryID());
    const auto section = [&](const char* name) {
        const auto found = sections.find(name);
        return found == sections.end() ? std::string() : found->second;
    };
    std::string image = section("Image");
    if (image.empty()) image = kLumethPassthroughSource;
    // Puts the Common code in front of each buffer and the Image code, so they share its
    // functions.
    const auto prefix = LumethCommonPrefixer(section("Common"));
    const std::uint32_t width = target->width(), height = target->height();
    const LumethMiniFrameValues values = frameValuesForImageSource(image);
    // Zeroed for each entry and bound unchanged to its buffer passes and its Image pass, so they
    // all see the same control values.
    std::array<LumethPoolEntry, kLumethUniformPoolEntries> pool{};
    const std::int32_t poolCount =
        fillPool(image, entryID, static_cast<float>(width), static_cast<float>(height), pool.data());

    // Inputs: display-encoded for most shaders, linear light for colour transforms.
    const bool transform = QVLooksLikeColorTransformShader(image);
    // Gives the form of an input this entry needs and stores it in the chain's inputs, so a later
    // entry finds it ready. If the copy fails the result is null, and the next call tries again.
    const auto inputFor = [&](const std::shared_ptr<GPUTexture>& raw, std::shared_ptr<GPUTexture>& gamma,
                              std::shared_ptr<GPUTexture>& linear) -> std::shared_ptr<GPUTexture> {
        if (!raw) return nullptr;
        if (!gamma) gamma = turnedOverCopy(*work_, raw);
        if (!transform || !gamma) return gamma;
        if (!linear) linear = QVGammaDecodeSourceTextureOnBuffer(work_.get(), gamma);
        return linear;
    };
    std::shared_ptr<GPUTexture> input;
    if (chainInput) {
        input = chainInput;
        if (transform) {
            // A chain input already has its bottom row first, so it is decoded without being
            // turned. If decoding gives nothing, the encoded texture is used.
            if (auto decoded = QVGammaDecodeSourceTextureOnBuffer(work_.get(), chainInput)) input = decoded;
        }
    } else {
        input = inputFor(inputs.source, inputs.sourceGamma, inputs.sourceLinear);
    }
    if (!inputs.channel1Resolved) {
        inputs.channel1Resolved = true;
        inputs.channel1 = canvas() ? canvas()->channel1Texture() : nullptr;
    }
    auto channel1 = inputFor(inputs.channel1, inputs.channel1Gamma, inputs.channel1Linear);
    // Mode 1 makes the main input transparent and mode 2 makes channel 1 transparent, so a
    // transition can run from or to nothing. Mode 0 leaves both in place.
    if (values.transitionMode != 0) {
        const auto transparent = QVCustomTransparentTexture(device);
        if (values.transitionMode == 1) input = transparent;
        if (values.transitionMode == 2) channel1 = transparent;
    }
    const auto sourceSampler = QVCustomSourceSampler(device);
    const auto channelSampler = QVCustomChannelSampler(device);
    const auto noise = QVCustomChannelNoiseTexture(device);
    const auto neighbors = neighborTextures(image, transform, inputs);

    // Buffer passes; a buffer that reads itself or a later one feeds back and is replayed.
    std::array<std::string, 4> bufferSources;
    for (std::size_t b = 0; b < 4; ++b) {
        const std::string code = section(kBufferNames[b]);
        // With a zero-sized target the buffer sources stay empty, so no buffer textures of that
        // size are requested.
        if (!code.empty() && width != 0 && height != 0) bufferSources[b] = prefix(code);
    }
    const std::int64_t commonLineCount = LumethCommonLineCount(section("Common"));
    const LumethBufferPasses buffers = LumethBuildBufferPasses(bufferSources, device->registryID(), commonLineCount);
    const bool feedback = LumethBufferPassesFeedBack(buffers);
    // Buffers may be simulated at a size other than the target's, so their textures and their
    // uniforms both use this size.
    const auto [bufferWidth, bufferHeight] = LumethBufferSimulationSize(width, height, feedback);
    const std::int32_t iterations = feedback ? kFeedbackIterations : 1;
    // Draws one full-frame pass, for buffers and Image alike. The uniforms are taken by value, so
    // channel sizes written here do not leak into another pass. The channel list must have four
    // entries, and empty ones are allowed.
    const auto drawPass = [&](GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& into,
                              const LumethBufferPass& pass, QVGLSLUniforms block, const QVTextureList& channels,
                              const QVTextureList* neighborList, const std::shared_ptr<GPUTexture>& neighborFallback) {
        for (std::size_t c = 0; c < 4; ++c) {
            if (channels[c]) setChannelResolution(block.qvChanRes[c], *channels[c]);
        }
        auto encoder = commandBuffer.renderCommandEncoder(clearingPass(into));
        encoder->setRenderPipelineState(pass.pipeline);
        QVBindGLSLUniforms(*encoder, &block, pool.data(), poolCount);
        QVBindCustomChannelTextures(*encoder, *pass.result, channels, sourceSampler, noise, channelSampler);
        if (neighborList) QVBindCustomNeighborTextures(*encoder, *pass.result, *neighborList, sourceSampler, neighborFallback);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
    };

    // Two sets of buffer textures used in turn: iteration 0 writes set 0, iteration 1 writes set 1
    // and reads set 0, iteration 2 writes set 0 again and reads set 1. A pass therefore need not
    // read the texture it is drawing into.
    std::array<std::array<std::shared_ptr<GPUTexture>, 4>, 2> generations{};
    std::int32_t written = -1;  // the generation the last iteration wrote
    const bool anyBuffer = std::any_of(buffers.begin(), buffers.end(), [](const auto& p) { return p.present(); });
    if (anyBuffer) {
        const auto started = std::chrono::steady_clock::now();
        std::unique_ptr<GPUCommandBuffer> step;
        std::int32_t ran = 0;
        for (std::int32_t i = 0; i < iterations; ++i) {
            if (feedback) {
                // Each replayed frame runs on its own and is waited for, so the replay can stop once
                // it has taken its share of time.
                if (i == 0) {
                    // The replay steps run on their own command buffers and read textures that
                    // work_ has yet to produce, such as the turned-over source or the previous
                    // entry's output. Those must be finished first. Later passes then go into the
                    // new work_.
                    work_->commit();
                    work_->waitUntilCompleted();
                    work_ = queue_->commandBuffer();
                }
                step = queue_->commandBuffer();
            }
            GPUCommandBuffer& commandBuffer = feedback ? *step : *work_;
            auto& next = generations[static_cast<std::size_t>(i % 2)];
            const auto& previous = generations[static_cast<std::size_t>(1 - i % 2)];
            for (std::size_t b = 0; b < 4; ++b) {
                if (!buffers[b].present()) continue;
                if (!next[b]) next[b] = LumethNewBufferTexture(device, bufferWidth, bufferHeight);
                // A buffer whose texture could not be made is skipped, and the others still run.
                if (!next[b]) continue;
                // Buffers run in order A to D, so one can read what an earlier one wrote in this
                // iteration. The first iteration has no earlier generation to offer.
                const auto bound = LumethBufferChannels(buffers, b, next, i == 0 ? nullptr : &previous, input, channel1);
                const QVTextureList channels(bound.begin(), bound.end());
                drawPass(commandBuffer, next[b], buffers[b],
                         LumethMiniViewerUniforms(values, static_cast<float>(bufferWidth),
                                                  static_cast<float>(bufferHeight), true, i, iterations),
                         channels, nullptr, nullptr);
            }
            // Marks the newest set for the Image pass. It stays correct when the replay stops
            // early.
            written = i % 2;
            ++ran;
            if (feedback) {
                step->commit();
                step->waitUntilCompleted();
                // Checked after a step has finished, so at least one frame is drawn however small
                // the budget. No stop is reported after the last iteration, as nothing was cut
                // short.
                if (std::chrono::steady_clock::now() - started > feedbackBudget && i + 1 < iterations) {
                    QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                                 "LumethMiniViewerRenderer: feedback replay stopped after %d of %d "
                                                 "frames (over %lld ms)",
                                                 ran, iterations, static_cast<long long>(feedbackBudget.count()));
                    break;
                }
            }
        }
        // Zero tells that the buffers ran without a replay.
        lastFeedbackIterations_ = feedback ? ran : 0;
        lastFeedbackDuration_ = feedback ? std::chrono::steady_clock::now() - started : std::chrono::nanoseconds{0};
    }

    // The Image pass reads each buffer's newest output in its place.
    LumethBufferPass imagePass;  // drawn like a buffer pass, into the target
    const std::string prefixedImage = prefix(image);
    imagePass.pipeline = LumethCustomPipelineForSource(prefixedImage, target->pixelFormat(), device->registryID(), 0,
                                                       nullptr, LumethPassOrigin{"Image", commonLineCount});
    imagePass.result = QVTranspileGLSL(prefixedImage);
    // If the Image code does not compile, the error shader is drawn in its place, so the preview
    // shows the failure and not an old picture.
    if (!imagePass.present()) {
        const std::string errorSource = prefix(LumethCustomErrorShaderSource());
        imagePass.pipeline = LumethCustomPipelineForSource(errorSource, target->pixelFormat(), device->registryID(), 0);
        imagePass.result = QVTranspileGLSL(errorSource);
        if (!imagePass.present()) return false;
    }
    QVTextureList channels(4);
    for (std::size_t c = 0; c < 4; ++c) {
        // Buffers take precedence over the usual inputs. With Buffer A and Buffer C present,
        // channel 0 is A, channel 1 is the second input, channel 2 is C and channel 3 stays empty.
        if (written >= 0 && buffers[c].present()) channels[c] = generations[static_cast<std::size_t>(written)][c];
        if (!channels[c] && c == 0) channels[c] = input;
        if (!channels[c] && c == 1) channels[c] = channel1;
    }
    // Stands in for missing neighbours: the newest Buffer A, else the entry's input, else noise,
    // so there is a texture to bind even without a source.
    auto fallback = written >= 0 && generations[static_cast<std::size_t>(written)][0]
                        ? generations[static_cast<std::size_t>(written)][0]
                        : (input ? input : noise);
    // No iteration is given, so this pass gets the frame's own time and follows encodeSRGB, unlike
    // buffer passes, which have that flag set in any case.
    drawPass(*work_, target, imagePass,
             LumethMiniViewerUniforms(values, static_cast<float>(width), static_cast<float>(height), encodeSRGB),
             channels, &neighbors, fallback);
    return true;
}

}  // namespace vantrel
