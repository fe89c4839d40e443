/*
 * Hands the inputs of one render to the inspector's mini viewer feed. The publishing function
 * sends the source tiles with a small state block, then a second channel, and ends by calling the
 * neighbour function, which turns the source's `#frames` line into auxiliary textures. Both work
 * on the feed passed in, and the neighbour function reads back that feed's auxiliary texture count
 * to decide whether to clear or to log.
 */
#include "Lumeth/Plugin/Shell/LumethMiniViewerFeeds.hpp"

#include "Lumeth/Plugin/Shell/LumethInputScheduling.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"
#include "VantrelKit/QVSourceRequests.hpp"

namespace vantrel {

namespace {
constexpr FxParameterID kFromWell = 205;
constexpr FxParameterID kToWell = 204;
}  // namespace

std::string LumethMiniViewerDescriptorPathForUUID(std::string_view instanceUUID) {
    return QVMiniViewerFeedDescriptorPath("mesh", instanceUUID);
}

void LumethPublishMiniViewerFeeds(QVMiniViewerFeed& feed, const std::string& descriptorPath,
                                  const QVRenderCache& cache, const FxImageTile& destination,
                                  const std::vector<FxImageTile>& sources, FxTime renderTime,
                                  const std::string& neighborSource, bool transitionShader, bool) {
    // The whole list stays when the From tile is absent or has no surface, so such a transition
    // still passes on the tiles the host gave.
    std::vector<FxImageTile> feedSources = sources;
    if (transitionShader) {
        if (const FxImageTile* from = fxImageTileForParameterID(sources, kFromWell); from && from->hasSurface()) {
            feedSources = {*from};
        }
    }
    QVMiniViewerFeedState state;
    state.boundaryReqSecs = cache.boundaryReqSecs;
    state.boundaryReqFracs = cache.boundaryReqFracs;
    state.multiSlotActive = cache.boundaryFeedActive;
    state.changesOutputSize = false;
    state.linearFloat = true;
    state.fullResolution = true;
    state.defaultTag = QVRenderCacheClipFractionAtSeconds(cache, renderTime.seconds());
    feed.publish(destination, feedSources, descriptorPath, state);
    // Searches the full `sources`: `feedSources` may have been cut down to the From tile, where
    // the To well could not be found.
    feed.publishChannel1(destination, sources, kToWell);
    LumethPublishMiniViewerNeighbors(feed, cache, destination, sources, renderTime, neighborSource);
}

void LumethPublishMiniViewerNeighbors(QVMiniViewerFeed& feed, const QVRenderCache& cache,
                                      const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                      FxTime renderTime, const std::string& imageSource) {
    // The text search spares the parser for sources that do not contain `#frames` at all.
    const LumethFrameOffsets offsets = imageSource.find("#frames") == std::string::npos
                                           ? LumethFrameOffsets{}
                                           : LumethParseFrameOffsets(imageSource);
    if (offsets.count == 0) {
        if (feed.auxTextureCount() != 0) feed.publishAuxTextures(destination, {});
        return;
    }
    const auto device = QVMetalDeviceCache::sharedCache().deviceWithRegistryID(destination.deviceRegistryID);
    if (!device) return;
    const FxImageTile* current = LumethCurrentFrameTile(sources, renderTime);
    // Stays null when no tile matches the render time; the lookup below is then called without a
    // current texture.
    const std::shared_ptr<GPUTexture> currentTexture = current ? current->metalTextureForDevice(*device) : nullptr;
    const std::vector<std::shared_ptr<GPUTexture>> neighbours =
        LumethNeighborFrameTextures(imageSource, sources, renderTime, device, currentTexture, {}, cache.frameDurSec);
    // Logs only when the number of neighbours differs from what the feed holds, which keeps steady
    // playback from writing a line per render. `offsets[0]` exists here because a count of zero
    // has already returned.
    if (neighbours.size() != feed.auxTextureCount()) {
        QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__, "[Lumeth] mini aux neighbours n=%lu firstOffset=%+d",
                                     static_cast<unsigned long>(neighbours.size()), offsets.offsets[0]);
    }
    feed.publishAuxTextures(destination, neighbours);
}

}  // namespace vantrel
