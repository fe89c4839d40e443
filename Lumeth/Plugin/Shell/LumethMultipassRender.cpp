// The multipass render of LumethPlugin: buffer passes A to D into textures of their own, replayed
// over the frames before the asked one when a buffer reads a previous frame (feedback), then the
// Image pass into the destination.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Render/LumethBufferPasses.hpp"
#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"
#include "Lumeth/Plugin/Render/LumethFeedbackSet.hpp"
#include "Lumeth/Plugin/Render/QVGLSLMetalResources.hpp"
#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Shell/LumethRenderUniforms.hpp"
#include "Lumeth/Plugin/Shell/LumethSinglePassDraw.hpp"
#include "Platform/Crypto/Digest.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {

namespace {

// Writes width, height, 1 and 0, so a 1920 by 1080 texture gives 1920, 1080, 1, 0.
void setChannelResolution(float (&out)[4], const GPUTexture& texture) {
    out[0] = static_cast<float>(texture.width());
    out[1] = static_cast<float>(texture.height());
    out[2] = 1.0f;
    out[3] = 0.0f;
}

// The feedback set's key: the output size, the rack entry, and a digest of the buffers' code, so
// that buffers whose code changed never resume from state the old code made.
std::string feedbackKey(std::uint64_t width, std::uint64_t height, const std::string& entryID,
                        const std::array<std::string, 4>& bufferSources) {
    std::string key = std::to_string(width) + "x" + std::to_string(height);
    if (!entryID.empty()) key += "#" + entryID;
    std::string code;
    // The zero byte marks where each source ends. Without it, moving text from the end of one
    // buffer to the start of the next would give the same digest.
    for (const auto& source : bufferSources) code += source + '\0';
    const SHA256DigestBytes digest = sha256Digest(code);
    // Two hex digits and the terminating zero.
    char hex[3];
    key += "|";
    // The first eight digest bytes become sixteen hex digits, so a key looks like `1920x1080#2|`
    // followed by those digits.
    for (std::size_t i = 0; i < 8; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        key += hex;
    }
    return key;
}

}  // namespace

// Returns false without drawing when the device, the media size, the Image pipeline or a queue is
// missing. The Image pass is prepared first because the buffer passes read its channels 0 and 1
// through `prepared`; it is drawn last because it reads what the buffers wrote.
bool LumethPlugin::renderCustomMultipass(const LumethMultipassFrame& frame, const FxImageTile& destination,
                                         const std::vector<FxImageTile>& sources) {
    auto& kit = QVMetalDeviceCache::sharedCache();
    const auto device = kit.deviceWithRegistryID(destination.deviceRegistryID);
    if (!device) return false;
    const auto registryID = device->registryID();
    const auto mediaWidth = static_cast<std::uint64_t>(frame.uniforms.qvResTime[0]);
    const auto mediaHeight = static_cast<std::uint64_t>(frame.uniforms.qvResTime[1]);
    // The size comes from floats cut down to whole numbers, so anything below one pixel ends here
    // instead of reaching texture creation.
    if (mediaWidth == 0 || mediaHeight == 0) return false;

    // The Image pass: pipeline (or the error shader's), channels 0 and 1 with their conversions.
    QVRenderSetup setup;
    std::array<std::shared_ptr<GPUTexture>, 2> prepared;
    const bool transition = QVLooksLikeTransitionShader(frame.imageSource);
    // An explicit `surfaceLinear` wins; without one, the surface counts as linear when
    // `qvExtra[3]` is exactly zero.
    const bool linear = frame.surfaceLinear.value_or(frame.uniforms.qvExtra[3] == 0.0f);
    const auto draw = LumethPrepareSinglePassDraw(frame.imageSource, destination, sources,
                                                  LumethSinglePassInputs{transition, frame.transitionMode, linear,
                                                                         frame.renderTime, frameDurationSeconds(),
                                                                         frame.chainInput, frame.commonLineCount},
                                                  renderTextures_, &setup, &prepared);
    if (!draw) return false;
    const auto noise = QVCustomChannelNoiseTexture(device);
    const auto channelSampler = QVCustomChannelSampler(device);
    const auto sourceSampler = QVCustomSourceSampler(device);

    const LumethBufferPasses buffers = LumethBuildBufferPasses(frame.bufferSources, registryID, frame.commonLineCount);
    const bool feedback = LumethBufferPassesFeedBack(buffers);
    const auto [simWidth, simHeight] = LumethBufferSimulationSize(static_cast<std::uint32_t>(mediaWidth),
                                                                  static_cast<std::uint32_t>(mediaHeight), feedback);

    // The set outlives this call in `feedbackSets_`, which is how the next frame finds the state
    // this one leaves. A change of size, rack entry or buffer code leads to another key.
    const auto set = LumethFeedbackSet::setInStore(
        feedbackSets_, feedbackKey(mediaWidth, mediaHeight, frame.entryID, frame.bufferSources), simWidth, simHeight);
    // A queue taken from the cache has to go back on each path that returns after this point,
    // while the chain's queue stays with the chain.
    const bool borrowed = !frame.chainQueue;
    auto queue = borrowed ? kit.commandQueueWithRegistryID(registryID, QVMetalDeviceCache::pixelFormatForImageTile(destination))
                          : frame.chainQueue;
    if (!queue) return false;

    // Without feedback the buffers draw once, as the frame itself: its own time and frame number.
    const std::int64_t ownFrame = std::max<std::int64_t>(frame.frameIndex, 0);
    LumethSimRange range{ownFrame, ownFrame, false};
    if (feedback) {
        std::int64_t restores = 0;
        range = LumethSimRangeForSet(*set, frame.frameIndex, device, queue.get(), &restores);
        // Restoring a checkpoint can cost waits; they are added up for `reportStrayRenderWaits`.
        strayWaits_.restore += restores;
    }

    std::unique_ptr<GPUCommandBuffer> commandBuffer;
    // The setup must be encoded exactly once, in whichever command buffer comes first. The flag
    // carries it over to the Image pass if no buffer pass opens one.
    bool setupPending = static_cast<bool>(setup);
    // Submits without waiting and empties the pointer, so that the next pass opens a new command
    // buffer. With nothing pending it does nothing.
    const auto commit = [&] {
        if (!commandBuffer) return;
        commandBuffer->commit();
        commandBuffer.reset();
    };
    const auto w = static_cast<std::uint32_t>(simWidth), h = static_cast<std::uint32_t>(simHeight);
    // If the range is empty, as when `first` is past `last`, no pass runs and the Image pass reads
    // the textures the set already holds.
    for (std::int64_t f = range.first; f <= range.last; ++f) {
        // Only the first replayed frame starts from nothing; those after it read what it wrote.
        const bool clear = range.reset && f == range.first;
        QVGLSLUniforms block = frame.uniforms;
        block.qvResTime[0] = static_cast<float>(simWidth);
        block.qvResTime[1] = static_cast<float>(simHeight);
        if (frame.frameIndex >= 0) {
            // Steps back from the asked frame's time. With `frameIndex` 100, `f` 98, a time of 4.0
            // and a step of 0.04, the replayed time is 4.0 - 2 * 0.04 = 3.92, and the frame number
            // below becomes 235.2.
            block.qvResTime[3] = frame.uniforms.qvResTime[3] - static_cast<float>(frame.frameIndex - f) * frame.timeStep;
            // iFrame is the shader's time at 60 frames a second in every pass, as iTimeDelta is a
            // 60th of a second: a replayed frame's number follows its own time.
            block.qvExtra[1] = block.qvResTime[3] * 60.0f;
        }
        // The two texture groups trade places each frame: with `prevIdx` 0 the passes write group
        // 1 and read group 0, so a pass does not read the previous frame from the texture it is
        // drawing into.
        auto& next = set->tex[static_cast<std::size_t>(1 - set->prevIdx)];
        const auto& previous = set->tex[static_cast<std::size_t>(set->prevIdx)];
        for (std::size_t i = 0; i < 4; ++i) {
            if (!buffers[i].present()) continue;
            // Made on first use and kept in the set for later frames. If creation fails, this pass
            // is left out and the others go on.
            if (!next[i]) next[i] = LumethNewBufferTexture(device, w, h);
            if (!next[i]) continue;
            // Passing null for the previous group on a reset keeps state from before the reset out
            // of the first frame. `next` also goes in, so a pass can be given what an earlier pass
            // drew in this same frame.
            const auto channels =
                LumethBufferChannels(buffers, i, next, clear ? nullptr : &previous, prepared[0], prepared[1]);
            // Channel sizes differ from pass to pass, so they go into a copy; a channel without a
            // texture keeps the frame's own values.
            QVGLSLUniforms passBlock = block;
            for (std::size_t j = 0; j < 4; ++j) {
                if (channels[j]) setChannelResolution(passBlock.qvChanRes[j], *channels[j]);
            }
            try {
                if (!commandBuffer) commandBuffer = queue->commandBuffer();
            } catch (const GPUError&) {
                continue;  // no command buffer: the pass is skipped
            }
            // Goes in ahead of the first pass drawn, since that pass may already read the prepared
            // channels.
            if (setupPending) {
                setup(*commandBuffer);
                setupPending = false;
            }
            const auto& pass = buffers[i];
            QVEncodeFullScreenQuadIntoTexture(
                next[i], destination, *commandBuffer, {},
                [&](GPURenderCommandEncoder& encoder, const QVSourceTextures&) {
                    encoder.setRenderPipelineState(pass.pipeline);
                    QVBindGLSLUniforms(encoder, &passBlock, frame.pool, frame.poolCount);
                    QVBindCustomChannelTextures(encoder, *pass.result, {channels[0], channels[1], channels[2], channels[3]},
                                                sourceSampler, noise, channelSampler);
                    encoder.drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
                });
        }
        // Swaps only after all four buffers are done, so they share one previous frame. When the
        // loop ends, `prevIdx` names the newest output.
        set->prevIdx = 1 - set->prevIdx;
        // Frames at multiples of the interval, frame 0 included, are kept as checkpoints for later
        // replays. The commit comes first so that the passes which drew this frame are submitted
        // before the snapshot is taken.
        if (feedback && f >= 0 && frame.frameIndex >= 0 && f % kLumethCheckpointInterval == 0) {
            commit();
            ++strayWaits_.snapshot;
            set->snapshotFrame(f, device, queue.get());
        }
    }
    // Submits the passes encoded since the last checkpoint, so that they precede the Image pass
    // that reads their textures.
    commit();
    // The asked frame is recorded only if something was replayed. With a negative index the set is
    // marked as holding state, but `lastFrame` is left as it was.
    if (frame.frameIndex >= 0 && range.first <= range.last) {
        set->lastFrame = frame.frameIndex;
        set->hasState = true;
    } else if (frame.frameIndex < 0) {
        set->hasState = true;
    }

    // The Image pass reads the newest output of each buffer in its place.
    std::array<std::shared_ptr<GPUTexture>, 4> channels{};
    for (std::size_t j = 0; j < 4; ++j) {
        if (buffers[j].present()) channels[j] = set->tex[static_cast<std::size_t>(set->prevIdx)][j];
    }
    // Empty when a buffer pass has already encoded the setup, which keeps it from running twice.
    const QVRenderSetup pendingSetup = setupPending ? setup : QVRenderSetup{};
    const QVGLSLUniforms image = frame.uniforms;
    if (frame.chainOutput) {
        // An entry inside the chain: its picture goes to the next entry, committed without waiting.
        bool encoded = false;
        try {
            auto entryBuffer = queue->commandBuffer();
            if (pendingSetup) pendingSetup(*entryBuffer);
            // The pipeline must match the texture being drawn into, which here is the chain's and
            // not the host's destination.
            const auto format = frame.chainOutput->pixelFormat();
            encoded = QVEncodeFullScreenQuadIntoTexture(
                frame.chainOutput, destination, *entryBuffer, {},
                [&](GPURenderCommandEncoder& encoder, const QVSourceTextures& textures) {
                    draw(encoder, textures, LumethDrawArguments{image, frame.pool, frame.poolCount, format, channels});
                });
            entryBuffer->commit();
        } catch (const GPUError&) {
            encoded = false;
        }
        // Also reached after a caught GPU error, so a failed entry does not keep the borrowed
        // queue.
        if (borrowed) kit.returnCommandQueueToCache(std::move(queue));
        return encoded;
    }
    bool rendered = false;
    // Motion blur needs sample records and an enabled snapshot, and is not used with feedback. The
    // buffers have been drawn once by now, so the samples share the same `channels`.
    const bool blur = frame.blurRecords && !frame.blurRecords->empty() && frame.snapshot.enabled() && !feedback;
    if (blur) {
        rendered = LumethRenderAccumulatedSamples(draw, pendingSetup, frame.blurRecords->data(),
                                                  static_cast<std::int64_t>(frame.blurRecords->size()), frame.snapshot,
                                                  frame.renderTime, static_cast<double>(mediaWidth),
                                                  static_cast<double>(mediaHeight), frame.uniforms.qvExtra[3],
                                                  destination, sources, channels);
    }
    // Covers both the plain frame and a blur that returned false, so a failed accumulation falls
    // back to one unblurred draw.
    if (!rendered) {
        const LumethPluginState* base = frame.baseRecord;
        LumethPluginState empty;
        rendered = LumethRenderSinglePassDraw(draw, pendingSetup, image, base ? *base : empty, destination, sources,
                                              channels);
    }
    if (borrowed) kit.returnCommandQueueToCache(std::move(queue));
    return rendered;
}

// Logs the waits that renders have added up since the last report, then takes them off the
// counters. While reports are held back, the counts keep growing and show up in the next one.
void LumethPlugin::reportStrayRenderWaits() {
    // Read once into locals, so that the amounts logged and the amounts subtracted below are the
    // same.
    const std::int64_t snapshot = strayWaits_.snapshot.load(), restore = strayWaits_.restore.load(),
                       blurDrain = strayWaits_.blurDrain.load();
    const std::int64_t n = snapshot + restore + blurDrain;
    if (n < 1) return;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    double last = strayWaits_.lastLog.load();
    // One report at most every two seconds; a concurrent render that lost the race leaves it.
    if (now - last <= 2.0 || !strayWaits_.lastLog.compare_exchange_strong(last, now)) return;
    QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__,
                                 "[RenderGuard] render STRAY WAITS n=%ld | snapshot=%ld restore=%ld blurDrain=%ld | "
                                 "mbSamples=%ld (each is a QVMotionBlur commit+wait of its own)",
                                 static_cast<long>(n), static_cast<long>(snapshot), static_cast<long>(restore),
                                 static_cast<long>(blurDrain), static_cast<long>(lastRenderBlurSamples_.load()));
    // Subtracting keeps what other renders add in the meantime: if 5 was read and 2 more arrived,
    // 2 remain for the next report, where storing zero would lose them.
    strayWaits_.snapshot -= snapshot;
    strayWaits_.restore -= restore;
    strayWaits_.blurDrain -= blurDrain;
}

}  // namespace vantrel
