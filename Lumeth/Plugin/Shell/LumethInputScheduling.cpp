/*
 * Lists the images a frame needs before it renders, and finds them again among the delivered
 * tiles. Both sides parse the `#frames` directive through LumethParseFrameOffsets and aim at
 * render time + offset x frame duration. The lookup therefore matches the requests only if its
 * caller passes the frame duration that scheduling took from the render cache.
 */
#include "Lumeth/Plugin/Shell/LumethInputScheduling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVSourceRequests.hpp"

namespace vantrel {

namespace {

// The timescale of neighbour requests when the render time carries none.
constexpr std::int32_t kFallbackTimescale = 600;

FxImageTileRequest clipRequest(FxTime time) { return FxImageTileRequest{FxImageSource::clip, time, true, 0}; }

FxImageTileRequest wellRequest(FxParameterID parameterID, FxTime time) {
    return FxImageTileRequest{FxImageSource::imageParameter, time, false, parameterID};
}

}  // namespace

LumethFrameOffsets LumethParseFrameOffsets(std::string_view source) {
    // The wrapper declares the neighbour samplers from the same list, so the parse lives there once.
    const std::vector<int> offsets = QVNeighborOffsetsForSource(source);
    LumethFrameOffsets result;
    // Too many offsets give none rather than the first eight, which also keeps the copy below
    // inside the fixed array.
    if (offsets.empty() || offsets.size() > static_cast<std::size_t>(kLumethMaxFrameOffsets)) return result;
    result.count = static_cast<std::int32_t>(offsets.size());
    std::copy(offsets.begin(), offsets.end(), result.offsets.begin());
    return result;
}

// The result points into `tiles` and is valid only while that vector is unchanged.
const FxImageTile* LumethNearestClipTile(const std::vector<FxImageTile>& tiles, double seconds, double tolerance) {
    const FxImageTile* nearest = nullptr;
    // Starting at the tolerance makes one strict comparison do both jobs: a tile exactly at the
    // limit is refused, and a later tile at an equal distance does not replace an earlier one.
    double nearestDistance = tolerance;
    for (const FxImageTile& tile : tiles) {
        if (tile.imageSource != FxImageSource::clip) continue;
        const double distance = std::fabs(tile.mediaTime.seconds() - seconds);
        if (distance < nearestDistance) {
            nearest = &tile;
            nearestDistance = distance;
        }
    }
    return nearest;
}

const FxImageTile* LumethCurrentFrameTile(const std::vector<FxImageTile>& tiles, FxTime renderTime) {
    // An infinite tolerance accepts a clip tile however far its media time is from the render
    // time.
    if (const FxImageTile* tile =
            LumethNearestClipTile(tiles, renderTime.seconds(), std::numeric_limits<double>::infinity())) {
        return tile;
    }
    return tiles.empty() ? nullptr : &tiles.front();
}

std::vector<std::shared_ptr<GPUTexture>> LumethNeighborFrameTextures(std::string_view source,
                                                                     const std::vector<FxImageTile>& tiles,
                                                                     FxTime renderTime,
                                                                     const std::shared_ptr<GPUDevice>& device,
                                                                     const std::shared_ptr<GPUTexture>& fallback,
                                                                     const LumethTextureTransform& transform,
                                                                     double frameDurationSeconds) {
    const LumethFrameOffsets parsed = LumethParseFrameOffsets(source);
    if (!device || parsed.count == 0) return {};
    const double dt = frameDurationSeconds > 0 ? frameDurationSeconds : 1.0 / 60.0;
    const double t = renderTime.seconds();
    std::vector<std::shared_ptr<GPUTexture>> textures;
    textures.reserve(static_cast<std::size_t>(parsed.count));
    for (std::int32_t i = 0; i < parsed.count; ++i) {
        std::shared_ptr<GPUTexture> texture;
        // Half a frame of tolerance keeps the neighbouring frames apart. At 0.04 s per frame and t
        // = 2, offset -1 looks for 1.96 s and accepts less than 0.02 s of error, so the current
        // frame, 0.04 s away, is not taken for it.
        if (const FxImageTile* tile = LumethNearestClipTile(tiles, t + parsed.offsets[i] * dt, dt / 2)) {
            texture = tile->metalTextureForDevice(*device);
            if (texture && transform) {
                // A transform that returns nothing leaves the untransformed texture in use, not
                // the fallback.
                if (auto transformed = transform(texture)) texture = std::move(transformed);
            }
        }
        // One element is pushed for each offset, even when no tile was found, so index i stays
        // tied to the directive's offset i. The fallback is bound as given, without the transform.
        textures.push_back(texture ? std::move(texture) : fallback);
    }
    return textures;
}

std::string LumethMiniViewerRequestPathForUUID(std::string_view instanceUUID) {
    return QVMiniViewerFeedRequestPath("mesh", instanceUUID);
}

std::vector<FxImageTileRequest> LumethScheduleInputs(LumethStateBlobBytes blob, FxTime renderTime,
                                                     const std::string& requestPath, const QVRenderCache& cache) {
    std::vector<FxImageTileRequest> requests = QVBuildSourceRequests(renderTime, requestPath, cache, clipRequest);
    // Both wells are requested for every frame, whatever the shaders in the blob use.
    requests.push_back(wellRequest(LumethParameterID::from, renderTime));
    requests.push_back(wellRequest(LumethParameterID::to, renderTime));

    std::vector<std::int32_t> offsets;
    // Without a mention of frames in the blob, no entry's sections need to be read.
    if (LumethStateBlobMentionsFrames(blob)) {
        const std::int64_t entries = LumethStateBlobEntryCount(blob);
        for (std::int64_t entry = 0; entry < entries; ++entry) {
            if (!LumethStateBlobEntryEnabled(blob, entry, 0)) continue;
            const auto sections = LumethStateBlobReadSectionsAtIndex(blob, entry);
            const auto image = sections.find("Image");
            if (image == sections.end()) continue;
            const LumethFrameOffsets parsed = LumethParseFrameOffsets(image->second);
            for (std::int32_t i = 0; i < parsed.count; ++i) {
                // Offsets are merged across entries: one asking for "-1, 1" and another for "1, 2"
                // lead to -1, 1 and 2, so three extra clip requests instead of four.
                if (std::find(offsets.begin(), offsets.end(), parsed.offsets[i]) == offsets.end()) {
                    offsets.push_back(parsed.offsets[i]);
                }
            }
        }
    }
    // Written as a negation so that a NaN duration also ends here, along with zero and negative
    // ones.
    const double d = cache.frameDurSec;
    if (offsets.empty() || !(d > 0)) return requests;
    const double t = renderTime.seconds();
    // Neighbour times keep the render time's own timescale where it has one, so they are expressed
    // in the same units as the current frame.
    const std::int32_t timescale = renderTime.timescale > 0 ? renderTime.timescale : kFallbackTimescale;
    for (const std::int32_t offset : offsets) {
        // With t = 2 and d = 0.04, offset -1 requests the clip at 1.96 s, the time the texture
        // lookup later searches around.
        requests.push_back(clipRequest(FxTime::fromSeconds(t + offset * d, timescale)));
    }
    return requests;
}

bool LumethPlugin::scheduleInputs(std::vector<FxImageTileRequest>& requests, const std::vector<std::uint8_t>& state,
                                  FxTime renderTime, FxError*) {
    // The cache is refreshed by state requests on other threads; work from a copy.
    const QVRenderCache cache = renderCache();
    // Replaces whatever the list held before. The instance's UUID selects the request path, so
    // each instance reads its own mini viewer requests.
    requests = LumethScheduleInputs(state, renderTime, LumethMiniViewerRequestPathForUUID(QVInstanceUUIDForAPI(&api_)),
                                    cache);
    return true;
}

}  // namespace vantrel
