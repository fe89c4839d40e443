// The rack chain render of LumethPlugin: the rack's entries that take part in the frame, each
// drawn by the multipass renderer into an intermediate texture that the next one reads, the last
// one into the destination.

#include <algorithm>
#include <cmath>

#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Shell/LumethRenderUniforms.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {

namespace {

// What an entry without an "Image" section draws: its input, unchanged.
constexpr std::string_view kPassThroughSource =
    "void mainImage(out vec4 O, in vec2 fc){ O = texture(iChannel0, fc / iResolution.xy); }";

// A missing state, a missing setting and a value of another type all come back as an empty string,
// which LumethPreviewChainEntryIDs takes as having no preview entry.
std::string stringSetting(const std::shared_ptr<QVInstanceState>& state, const std::string& name) {
    if (!state) return {};
    const auto value = state->value(name);
    return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

// Picks the entries to draw, in rack order. With entries a, b, c of which a and c are enabled, and
// b as the preview entry: mode 2 gives b alone although it is switched off, mode 1 gives a, since
// b is within the limit but disabled, and other modes give a and c. An empty or unknown preview ID
// gives the enabled entries in each mode.
std::vector<std::string> LumethPreviewChainEntryIDs(const std::vector<std::string>& all,
                                                    const std::set<std::string>& enabled, std::int64_t previewMode,
                                                    const std::string& previewEntryID) {
    const auto found = previewEntryID.empty() ? all.end() : std::find(all.begin(), all.end(), previewEntryID);
    if (found != all.end() && previewMode == 2) return {previewEntryID};
    // The 1 is added so that the previewed entry itself is included: found at position 1, the
    // limit is 2 and positions 0 and 1 are looked at.
    const std::size_t limit =
        previewMode == 1 && found != all.end() ? static_cast<std::size_t>(found - all.begin()) + 1 : all.size();
    std::vector<std::string> chain;
    for (std::size_t i = 0; i < limit; ++i) {
        if (enabled.count(all[i])) chain.push_back(all[i]);
    }
    return chain;
}

// Works out which entries take part, then draws them one after another, passing each result on as
// a texture. There is no early return once the queue has been obtained, so it goes back to the
// cache whatever the outcome.
bool LumethPlugin::renderRackChain(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                   const std::vector<std::uint8_t>& state, FxTime renderTime, double mediaWidth,
                                   double mediaHeight, float encodeSRGB) {
    auto& kit = QVMetalDeviceCache::sharedCache();
    const auto device = kit.deviceWithRegistryID(destination.deviceRegistryID);
    if (!device) return false;
    // One queue serves all the links, through link.chainQueue, and is held until the chain has
    // ended.
    auto queue = kit.commandQueueWithRegistryID(device->registryID(), QVMetalDeviceCache::pixelFormatForImageTile(destination));
    if (!queue) return false;
    const LumethStateBlobBytes blob(state);

    // Only the first motion-blur sample's switch decides whether an entry takes part.
    std::vector<std::string> all;
    std::set<std::string> enabled;
    const std::int64_t count = LumethStateBlobEntryCount(blob);
    for (std::int64_t i = 0; i < count; ++i) {
        all.push_back(LumethStateBlobEntryIDAtIndex(blob, i));
        if (LumethStateBlobEntryEnabled(blob, i, 0)) enabled.insert(all.back());
    }
    const auto instanceState = QVInstanceStateForAPI(&api_);
    const bool compareSelection = instanceState && instanceState->boolValue("lumethCompareSelectionEnabled");
    const std::string selected = instanceState ? instanceState->selectedRackEntryID() : std::string();
    std::vector<std::string> chainIDs;
    // The selection compare takes precedence over the rack preview settings and cuts the chain
    // after the selected entry, so that entry's output is what reaches the destination. An empty
    // selection, or one that is no longer in the rack, falls back to those settings.
    if (compareSelection && !selected.empty() && std::find(all.begin(), all.end(), selected) != all.end()) {
        chainIDs = LumethPreviewChainEntryIDs(all, enabled, 1, selected);
    } else {
        const auto mode = instanceState ? instanceState->value("lumethRackPreviewMode") : nlohmann::json();
        // A mode that isn't a number counts as 0, which draws all the enabled entries.
        chainIDs = LumethPreviewChainEntryIDs(all, enabled, mode.is_number() ? mode.get<std::int64_t>() : 0,
                                              stringSetting(instanceState, "lumethRackPreviewEntryID"));
    }
    // The blob is read by position, so the chosen IDs are turned back into indices here.
    std::vector<std::int64_t> indices;
    for (const auto& id : chainIDs) {
        const auto at = std::find(all.begin(), all.end(), id);
        if (at != all.end()) indices.push_back(at - all.begin());
    }

    // Holds what stays the same along the chain. The fields of a single entry are filled in by
    // renderRackEntry on its own copy.
    LumethMultipassFrame link;
    link.chainQueue = queue;
    link.surfaceLinear = encodeSRGB == 0.0f;
    link.renderTime = renderTime;
    bool result = false;
    if (indices.empty()) {
        // No entry takes part: the clip passes through.
        const LumethPluginState defaults;
        // The defaults record must outlive the render call below, because link points to it and to
        // its pool.
        link.uniforms = LumethBuildUniforms(defaults, mediaWidth, mediaHeight, encodeSRGB);
        link.baseRecord = &defaults;
        link.pool = defaults.pool;
        link.imageSource = std::string(kPassThroughSource);
        result = renderCustomMultipass(link, destination, sources);
    } else {
        // Cleared once for the chain. renderRackEntry stores a count later only if the entry that
        // writes the destination really accumulates.
        lastRenderBlurSamples_.store(0);
        // Intermediate textures have the size of the whole image, not of the destination tile.
        const auto width = static_cast<std::uint32_t>(mediaWidth), height = static_cast<std::uint32_t>(mediaHeight);
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const bool last = k + 1 == indices.size();
            link.entryID = all[static_cast<std::size_t>(indices[k])];
            link.chainOutput = last ? nullptr : renderTextures_.reusableChainTextureForEntry(link.entryID, device, width, height);
            // An entry that cannot have an intermediate texture draws the destination and ends the chain.
            const bool final = last || !link.chainOutput;
            // The link is passed by value, so uniforms, sources and blur records set for one entry
            // don't leak into the next.
            result = renderRackEntry(indices[k], state, link, final, mediaWidth, mediaHeight, encodeSRGB, destination,
                                     sources);
            // A failed entry ends the chain with false, because the next one would have no valid
            // input.
            if (final || !result) break;
            // Three entries run like this: the first writes texture A, the second reads A and
            // writes B, the third reads B and writes the destination. The first link has no
            // chainInput.
            link.chainInput = link.chainOutput;
        }
    }
    kit.returnCommandQueueToCache(std::move(queue));
    return result;
}

// Fills the entry's part of the frame from the blob and hands it to the multipass renderer, which
// is used here even for an entry without buffers. The chain parameter arrives with the queue, the
// textures and the render time already set.
bool LumethPlugin::renderRackEntry(std::int64_t index, const std::vector<std::uint8_t>& state,
                                   LumethMultipassFrame chain, bool final, double mediaWidth, double mediaHeight,
                                   float encodeSRGB, const FxImageTile& destination,
                                   const std::vector<FxImageTile>& sources) {
    const LumethStateBlobBytes blob(state);
    LumethStateBlobHeader header;
    LumethStateBlobReadHeaderAtIndex(header, blob, index);
    LumethPluginState working = header.first;
    const auto sections = LumethStateBlobReadSectionsAtIndex(blob, index);
    const auto section = [&](const char* name) {
        const auto found = sections.find(name);
        return found == sections.end() ? std::string() : found->second;
    };
    std::string imageSource = section("Image");
    if (imageSource.empty()) imageSource = std::string(kPassThroughSource);
    const LumethSourcePrefixer prefixer = LumethCommonPrefixer(section("Common"));
    // Intermediate textures always hold display-encoded colour; only the last entry follows the
    // destination.
    const float entryEncode = final ? encodeSRGB : 1.0f;
    const float renderScale = LumethRenderScale(sources);
    const auto model = LumethShaderModel::modelForSource(imageSource);

    const auto instanceState = QVInstanceStateForAPI(&api_);
    std::string selected = instanceState ? instanceState->selectedRackEntryID() : std::string();
    // With nothing selected, the entry whose ID is "0" counts as the selected one for the preview.
    if (selected.empty()) selected = "0";
    const bool preview = instanceState && instanceState->boolValue("lumethCompareSelectionEnabled") &&
                         selected == LumethStateBlobEntryIDAtIndex(blob, index);
    // Applied once to the working record and once to each blur record, because the scaling
    // multiplies in place and must not be repeated on the same record.
    const auto prepareRecord = [&](LumethPluginState& record) {
        if (preview) LumethApplySelectionPreview(model.get(), imageSource, &record);
        LumethScalePixelProps(model.get(), record.pool, record.poolCount, renderScale);
    };
    prepareRecord(working);
    chain.uniforms = LumethBuildUniforms(working, mediaWidth, mediaHeight, entryEncode);
    const LumethMotionBlurMode mode = LumethMotionBlurModeForSource(imageSource);
    // A copy, since it may be switched off further down.
    QVMotionBlurSnapshot snapshot = header.snapshot;
    // Native blur may apply to entries anywhere in the chain, unlike accumulation, which is kept
    // to the final one.
    if (mode == LumethMotionBlurMode::native && snapshot.enabled()) {
        chain.uniforms.qvTransition[1] = LumethNativeMotionBlurAmount(snapshot.shutterSeconds(), frameDurationSeconds());
        chain.uniforms.qvTransition[2] = static_cast<float>(snapshot.sampleCount());
    }
    bool hasBuffers = false;
    chain.bufferSources = LumethBufferSourcesFromSections(sections, prefixer, &hasBuffers);
    chain.imageSource = prefixer(imageSource);
    chain.commonLineCount = LumethCommonLineCount(section("Common"));
    const double d = frameDurationSeconds();
    chain.frameIndex = d > 0 ? static_cast<std::int64_t>(std::llround(working.common.time / d)) : -1;
    chain.timeStep = static_cast<float>(d * working.common.speed);
    // Points to the local working record and is valid until this method returns, which is after
    // the render call.
    chain.baseRecord = &working;
    chain.pool = working.pool;
    chain.poolCount = working.poolCount;
    chain.transitionMode = working.transitionMode;
    // Accumulated blur only on the entry that writes the destination.
    if (final && mode == LumethMotionBlurMode::accumulate && snapshot.enabled() && header.sampleCount >= 2) {
        auto records = std::make_shared<std::vector<LumethPluginState>>(static_cast<std::size_t>(header.sampleCount));
        if (LumethStateBlobReadStatesAtIndex(blob, index, records->data(), header.sampleCount)) {
            for (auto& record : *records) prepareRecord(record);
            chain.blurRecords = std::move(records);
            lastRenderBlurSamples_.store(header.sampleCount);
        }
    }
    // Must come after the native branch, which reads the snapshot while it is still enabled. A
    // native entry also has no records, so its snapshot is switched off here, but its blur values
    // are already in the uniforms.
    if (!chain.blurRecords) snapshot.setEnabled(false);
    chain.snapshot = snapshot;
    // A null output stands for the destination.
    if (final) chain.chainOutput = nullptr;
    return renderCustomMultipass(chain, destination, sources);
}

}  // namespace vantrel
