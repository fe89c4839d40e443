// The render side of LumethPlugin: the frame entry that picks a renderer, and the single pass
// with its motion blur.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"
#include "Lumeth/Plugin/Shell/LumethMiniViewerFeeds.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Shell/LumethRenderUniforms.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/Shell/LumethInputScheduling.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"
#include "VantrelKit/QVRenderEncoding.hpp"

namespace vantrel {

namespace {

// What draws the clip unchanged when the effect has no Image code.
constexpr std::string_view kPassThroughSource =
    "void mainImage(out vec4 O, in vec2 fc){ O = texture(iChannel0, fc / iResolution.xy); }";

constexpr std::string_view kFramesDirective = "#frames";

// A missing section and an empty one give the same result, so callers test for empty() alone to
// learn that there is no code.
std::string sectionOrEmpty(const std::map<std::string, std::string>& sections, const std::string& name) {
    const auto found = sections.find(name);
    return found == sections.end() ? std::string() : found->second;
}

}  // namespace

// Splits a frame into two stages: the effect's own render, done under renderMutex_, and the viewer
// compare, painted afterwards on the finished tile. The return value and error come from the first
// stage alone; the compare stage has no result to report.
bool LumethPlugin::renderDestinationImage(FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                          const std::vector<std::uint8_t>& state, FxTime renderTime,
                                          FxError* error) {
    bool rendered = false;
    {
        // The braces end the lock before the compare stage. Renders take turns here because the
        // inner path works with members such as renderTextures_ and lastRenderBlurSamples_, which
        // belong to the plugin instance and not to one call.
        std::lock_guard turn(renderMutex_);
        rendered = renderDestinationImageInner(destination, sources, state, renderTime, error);
    }
    // The compare pass keeps the pixels already in the tile and paints over part of them, so it
    // needs a completed render and is skipped after a failed one.
    if (rendered) applyViewerCompareToDestination(destination, sources, state, renderTime);
    reportStrayRenderWaits();
    return rendered;
}

// Decodes the state blob and picks one of four routes: the rack chain for two or more entries, the
// multipass renderer when a buffer section has code, accumulated single-pass blur, or one plain
// single pass. The order of the tests matters, since a rack never reaches the code below its
// branch, and an effect with buffers never reaches the single-pass code.
bool LumethPlugin::renderDestinationImageInner(FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                               const std::vector<std::uint8_t>& state, FxTime renderTime,
                                               FxError* error) {
    // The empty test has to come first because the next one reads sources[0]. The caller may pass
    // a null error, in which case the failure is reported by the return value alone.
    if (sources.empty() || !sources[0].hasSurface() || !destination.hasSurface()) {
        if (error) *error = FxError{"FxPlugErrorDomain", FxErrorCode::missingSurface, "No source/destination IOSurface"};
        return false;
    }
    // The size comes from the whole image and not from the tile, so the resolution given to the
    // shader is the same whichever tile is being drawn.
    const double mediaWidth = destination.imagePixelBounds.width();
    const double mediaHeight = destination.imagePixelBounds.height();
    const LumethStateBlobBytes blob(state);

    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, blob);
    // A copy, because the selection preview and the pixel scaling below write into the record's
    // pool, while header is still read later for its snapshot and sample count.
    LumethPluginState working = header.first;
    // This flag travels in qvExtra[3]: 1 for a bgra8 surface, 0 for the other formats. Later code
    // takes exactly 0 to mean a linear destination.
    const float encodeSRGB = destination.surfacePixelFormat == FxSurfacePixelFormat::bgra8 ? 1.0f : 0.0f;

    const auto sections = LumethStateBlobReadSections(blob);
    const std::string commonCode = sectionOrEmpty(sections, "Common");
    std::string imageSource = sectionOrEmpty(sections, "Image");
    if (imageSource.empty()) imageSource = std::string(kPassThroughSource);
    const bool transitionShader = QVLooksLikeTransitionShader(imageSource);
    const std::int64_t entryCount = LumethStateBlobEntryCount(blob);

    // The mini viewer shows neighbours of the first rack entry that asks for them.
    std::string neighborSource = imageSource;
    // The check for a mention over the whole blob comes first, so a rack without the directive
    // doesn't have its sections parsed entry by entry. With entries 0, 1 and 2 where 1 and 2 both
    // contain the directive, the loop stops at 1. If no Image section contains it, neighborSource
    // keeps the image source read above.
    if (entryCount >= 2 && LumethStateBlobMentionsFrames(blob)) {
        for (std::int64_t entry = 0; entry < entryCount; ++entry) {
            const std::string image = sectionOrEmpty(LumethStateBlobReadSectionsAtIndex(blob, entry), "Image");
            if (image.find(kFramesDirective) != std::string::npos) {
                neighborSource = image;
                break;
            }
        }
    }
    // Runs before the rack branch, so a rack and a single effect both publish their feeds.
    publishMiniViewerFeeds(destination, sources, renderTime, neighborSource, transitionShader,
                           QVLooksLikeColorTransformShader(imageSource));

    if (entryCount >= 2) {
        return renderRackChain(destination, sources, state, renderTime, mediaWidth, mediaHeight, encodeSRGB);
    }

    // The prefixer is applied to the image and buffer sources just before they go to a renderer.
    // Source inspection, such as finding the model and the blur mode, uses imageSource without the
    // common code.
    const LumethSourcePrefixer prefixer = LumethCommonPrefixer(commonCode);
    const float renderScale = LumethRenderScale(sources);
    const auto model = LumethShaderModel::modelForSource(imageSource);
    const auto instanceState = QVInstanceStateForAPI(&api_);
    // Without an instance state the preview is off and the render goes on normally.
    const bool previewSelection = instanceState && instanceState->boolValue("lumethCompareSelectionEnabled");
    // Every record a renderer uses gets the same preparation as the first.
    const auto prepareRecord = [&](LumethPluginState& record) {
        if (previewSelection) LumethApplySelectionPreview(model.get(), imageSource, &record);
        LumethScalePixelProps(model.get(), record.pool, record.poolCount, renderScale);
    };
    // The working record gets the same two steps as prepareRecord, with the uniforms built in
    // between. That is equivalent, since both steps change only the pool and LumethBuildUniforms
    // reads the common values and the transition mode.
    if (previewSelection) LumethApplySelectionPreview(model.get(), imageSource, &working);
    QVGLSLUniforms uniforms = LumethBuildUniforms(working, mediaWidth, mediaHeight, encodeSRGB);
    LumethScalePixelProps(model.get(), working.pool, working.poolCount, renderScale);

    const LumethMotionBlurMode mode = LumethMotionBlurModeForSource(imageSource);
    const QVMotionBlurSnapshot& snapshot = header.snapshot;
    // Accumulation needs both a source that asks for it and an enabled snapshot. Otherwise 0 is
    // stored, which replaces the count left by an earlier frame.
    const bool accumulate = mode == LumethMotionBlurMode::accumulate && snapshot.enabled();
    lastRenderBlurSamples_.store(accumulate ? header.sampleCount : 0);
    if (mode == LumethMotionBlurMode::native && snapshot.enabled()) {
        // In native mode the shader does the blurring itself and gets two numbers for it: the
        // shutter time as a fraction of a frame, and the sample count. A shutter of 1/48 s with
        // frames of 1/24 s gives 0.5. Without this step both slots stay 0, as LumethBuildUniforms
        // left them.
        uniforms.qvTransition[1] = LumethNativeMotionBlurAmount(snapshot.shutterSeconds(), frameDurationSeconds());
        uniforms.qvTransition[2] = static_cast<float>(snapshot.sampleCount());
    }

    // Has to start as false, because the call below sets it to true for a buffer with code and
    // otherwise leaves it alone.
    bool hasBuffers = false;
    const auto bufferSources = LumethBufferSourcesFromSections(sections, prefixer, &hasBuffers);
    const std::string prefixedImage = prefixer(imageSource);
    if (hasBuffers) {
        LumethMultipassFrame frame;
        frame.uniforms = uniforms;
        // The frame borrows pointers into the local working record. They hold because the
        // multipass call returns before working goes out of scope.
        frame.baseRecord = &working;
        frame.pool = working.pool;
        frame.poolCount = working.poolCount;
        frame.imageSource = prefixedImage;
        frame.bufferSources = bufferSources;
        frame.commonLineCount = LumethCommonLineCount(commonCode);
        const double d = frameDurationSeconds();
        // Rounding to nearest absorbs small errors in the time: 2.0 s at 1/24 s per frame gives
        // 48, and a product of 47.9999 still does. An unknown frame duration gives -1 instead of
        // dividing by zero.
        frame.frameIndex = d > 0 ? static_cast<std::int64_t>(std::llround(working.common.time / d)) : -1;
        // Shader time advances by time multiplied by speed, so the step is scaled the same way: at
        // 1/24 s per frame and speed 2 it is 1/12 s.
        frame.timeStep = static_cast<float>(d * working.common.speed);
        frame.snapshot = snapshot;
        frame.renderTime = renderTime;
        frame.transitionMode = working.transitionMode;
        if (accumulate && header.sampleCount > 1) {
            // The vector is sized before the read because the reader fills it through a raw
            // pointer. If the read fails, frame.blurRecords stays null and the frame goes out with
            // the base record alone.
            auto records = std::make_shared<std::vector<LumethPluginState>>(static_cast<std::size_t>(header.sampleCount));
            if (LumethStateBlobReadStates(blob, records->data(), header.sampleCount)) {
                for (auto& record : *records) prepareRecord(record);
                frame.blurRecords = std::move(records);
            }
        }
        return renderCustomMultipass(frame, destination, sources);
    }

    // A single sample gives nothing to accumulate, so two are needed. If reading the records or
    // the accumulated render fails, control falls through to the single draw below and the frame
    // is rendered without accumulation.
    if (accumulate && header.sampleCount > 1) {
        std::vector<LumethPluginState> records(static_cast<std::size_t>(header.sampleCount));
        if (LumethStateBlobReadStates(blob, records.data(), header.sampleCount)) {
            for (auto& record : records) prepareRecord(record);
            if (renderSinglePassMotionBlurWithStates(records.data(), header.sampleCount, snapshot, renderTime,
                                                     prefixedImage, mediaWidth, mediaHeight, encodeSRGB, destination,
                                                     sources, LumethCommonLineCount(commonCode))) {
                return true;
            }
        }
    }
    return renderSinglePassWithUniforms(uniforms, working, prefixedImage, renderTime, destination, sources,
                                        LumethCommonLineCount(commonCode));
}

// Shared by the plain and the accumulated single pass, so both prepare their draw from the same
// inputs. It fills setup for the caller, who must pass it on with the returned function. An empty
// function means that nothing can be drawn.
LumethDrawFunction LumethPlugin::singlePassDrawForSource(std::string_view source, const FxImageTile& destination,
                                                         const std::vector<FxImageTile>& sources,
                                                         bool transitionShader, std::int32_t transitionMode,
                                                         bool linearDestination, FxTime renderTime,
                                                         QVRenderSetup* setup, std::int64_t commonLineCount) {
    const LumethSinglePassInputs inputs{transitionShader, transitionMode,         linearDestination,
                                        renderTime,       frameDurationSeconds(), nullptr,
                                        commonLineCount};
    return LumethPrepareSinglePassDraw(source, destination, sources, inputs, renderTextures_, setup);
}

// Draws one frame from uniforms that are already built. The source must already carry its common
// code, and commonLineCount must belong to that same prefix.
bool LumethPlugin::renderSinglePassWithUniforms(const QVGLSLUniforms& uniforms, const LumethPluginState& base,
                                                std::string_view source, FxTime renderTime,
                                                const FxImageTile& destination,
                                                const std::vector<FxImageTile>& sources,
                                                std::int64_t commonLineCount) {
    QVRenderSetup setup;
    // The destination's kind is read back from the encode flag in the uniforms, so the draw setup
    // and the shader cannot disagree about it.
    const auto draw = singlePassDrawForSource(source, destination, sources, QVLooksLikeTransitionShader(source),
                                              base.transitionMode, uniforms.qvExtra[3] == 0.0f, renderTime, &setup,
                                              commonLineCount);
    if (!draw) return false;
    return LumethRenderSinglePassDraw(draw, setup, uniforms, base, destination, sources);
}

// Prepares one draw and reuses it for all the samples; only the records differ between them. The
// states are borrowed for the length of the call and must already be previewed and scaled.
bool LumethPlugin::renderSinglePassMotionBlurWithStates(const LumethPluginState* states, std::int64_t count,
                                                        const QVMotionBlurSnapshot& mbState, FxTime renderTime,
                                                        std::string_view source, double mediaWidth,
                                                        double mediaHeight, float encodeSRGB,
                                                        const FxImageTile& destination,
                                                        const std::vector<FxImageTile>& sources,
                                                        std::int64_t commonLineCount) {
    // Guards the read of states[0] below, whose transition mode stands for the whole set of
    // samples.
    if (!states || count < 1) return false;
    QVRenderSetup setup;
    const auto draw = singlePassDrawForSource(source, destination, sources, QVLooksLikeTransitionShader(source),
                                              states[0].transitionMode, encodeSRGB == 0.0f, renderTime, &setup,
                                              commonLineCount);
    if (!draw) return false;
    return LumethRenderAccumulatedSamples(draw, setup, states, count, mbState, renderTime, mediaWidth, mediaHeight,
                                          encodeSRGB, destination, sources);
}

void LumethPlugin::publishMiniViewerFeeds(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                          FxTime renderTime, const std::string& neighborSource, bool transitionShader,
                                          bool technicalTransform) {
    // Adds what belongs to this plugin instance, namely its feed, its cache and a descriptor path
    // derived from its UUID, to the values of the current frame.
    LumethPublishMiniViewerFeeds(miniViewerFeed(), LumethMiniViewerDescriptorPathForUUID(QVInstanceUUIDForAPI(&api_)),
                                 renderCache(), destination, sources, renderTime, neighborSource, transitionShader,
                                 technicalTransform);
}

// Bypass shows the unprocessed source over the whole tile, split right of the split line; the
// host only shows what the render writes, so the render paints it over its own result.
void LumethPlugin::applyViewerCompareToDestination(const FxImageTile& destination,
                                                   const std::vector<FxImageTile>& sources,
                                                   const std::vector<std::uint8_t>& state, FxTime renderTime) {
    const auto instanceState = QVInstanceStateForAPI(&api_);
    if (!instanceState || !destination.hasSurface()) return;
    const bool bypass = instanceState->boolValue("lumethCompareBypassing");
    const bool split = instanceState->boolValue("lumethCompareSplitEnabled");
    // With neither mode on, the render's own result is left untouched and no GPU work is started.
    if (!bypass && !split) return;
    const FxImageTile* source = LumethCurrentFrameTile(sources, renderTime);
    const std::string image = sectionOrEmpty(LumethStateBlobReadSections(LumethStateBlobBytes(state)), "Image");
    // In a transition the unprocessed picture is the outgoing clip. If no tile carries that
    // parameter ID, the current frame's tile found above is kept.
    if (QVLooksLikeTransitionShader(image)) {
        if (const FxImageTile* from = QVImageTileForParameterID(sources, LumethParameterID::from)) source = from;
    }
    if (!source || !source->hasSurface()) return;

    auto& kit = QVMetalDeviceCache::sharedCache();
    const auto device = kit.deviceWithRegistryID(destination.deviceRegistryID);
    if (!device) return;
    // Both textures are made for the destination's device, because a Metal texture can only be
    // used with the device it belongs to.
    const auto target = destination.metalTextureForDevice(*device);
    const auto unprocessed = source->metalTextureForDevice(*device);
    // The pipeline is requested for the target's pixel format, which must match that of the colour
    // attachment. The null test on target protects the read of that format.
    const auto pipeline = target ? kit.buildAndRegisterPipelineStateForPluginID(
                                       "com.vantrel.Lumeth.viewer-compare-copy", device->registryID(),
                                       target->pixelFormat(), "com.vantrel.VantrelKit", "QVVertexShader",
                                       "QVTexturePassthroughFragment", 0)
                                 : nullptr;
    if (!target || !unprocessed || !pipeline) return;
    const auto width = target->width(), height = target->height();
    // The copy starts at column x and runs to the right edge. Bypass leaves x at 0 and so covers
    // the whole tile, even when split is on too.
    std::uint32_t x = 0;
    if (split && !bypass) {
        const FxRect& whole = destination.imagePixelBounds;
        const auto fractionValue = instanceState->value("lumethCompareSplitFraction");
        double fraction = fractionValue.is_number() ? fractionValue.get<double>() : 0.0;
        // NaN needs its own test, because std::clamp would hand it back unchanged and the later
        // conversion to an integer would be undefined.
        fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        const double imageWidth = std::max(1, whole.right - whole.left);
        // The split line is placed in the whole image and then moved into tile columns. For an
        // image from 0 to 1920, a fraction of 0.5 and a tile starting at 640, that is 960 - 640 =
        // 320.
        const double column = std::floor(fraction * imageWidth + whole.left) - destination.tilePixelBounds.left;
        // A line left of the tile gives a negative column, which becomes 0, so the whole tile
        // shows the source. A line beyond the right edge becomes width, and the next test leaves
        // the tile as rendered.
        x = static_cast<std::uint32_t>(std::clamp(column, 0.0, static_cast<double>(width)));
        if (x == width) return;  // the line is at or past the tile's right edge
    }
    auto queue = kit.commandQueueWithRegistryID(device->registryID(), target->pixelFormat());
    if (!queue) return;
    try {
        auto commandBuffer = queue->commandBuffer();
        GPURenderPassDescriptor pass;
        // The load action keeps the rendered pixels, so the part outside the scissor rectangle
        // still shows the effect. With a clear, the left side of the split would be lost.
        pass.colorAttachments[0] = {target, nullptr, GPULoadAction::load, GPUStoreAction::store, {}};
        auto encoder = commandBuffer->renderCommandEncoder(pass);
        // The draw covers the full tile and the scissor cuts it down to the columns from x on. The
        // source therefore keeps its position instead of being squeezed into the right part.
        encoder->setScissorRect({x, 0, width - x, height});
        encoder->setRenderPipelineState(pipeline);
        encoder->setFragmentTexture(unprocessed, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commandBuffer->commit();
        // Waits so that the copy is in the surface before the frame is handed back.
        commandBuffer->waitUntilCompleted();
    } catch (const GPUError&) {
        // The rendered result stays as it is.
    }
    // Reached after a normal copy and after a GPUError alike. The early returns above come before
    // a queue has been obtained.
    kit.returnCommandQueueToCache(std::move(queue));
}

}  // namespace vantrel
