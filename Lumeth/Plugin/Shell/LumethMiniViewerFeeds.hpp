#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/FxPlug/FxImageTile.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"
#include "VantrelKit/QVRenderCache.hpp"

namespace vantrel {

// The file through which this instance's renders feed the inspector's mini viewer (beside its
// request file).
std::string LumethMiniViewerDescriptorPathForUUID(std::string_view instanceUUID);

// Publishes one render's inputs to the inspector's mini viewer, before the frame is drawn: the
// sources (for a transition with a picture in its "From" well, that picture alone) with the
// boundary state and the clip fraction of the render time, the "To" well as the second channel,
// and the neighbour frames of `neighborSource`. Never fails the render: what is missing is left
// out. `technicalTransform` does not change what is published. The render's thread.
void LumethPublishMiniViewerFeeds(QVMiniViewerFeed& feed, const std::string& descriptorPath,
                                  const QVRenderCache& cache, const FxImageTile& destination,
                                  const std::vector<FxImageTile>& sources, FxTime renderTime,
                                  const std::string& neighborSource, bool transitionShader, bool technicalTransform);

// The neighbour frames that `imageSource`'s `#frames` line reads, as the feed's auxiliary textures
// (a frame the host did not deliver shows as the current frame). A source without neighbours
// clears a published set once; without a device nothing is published.
void LumethPublishMiniViewerNeighbors(QVMiniViewerFeed& feed, const QVRenderCache& cache,
                                      const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                      FxTime renderTime, const std::string& imageSource);

}  // namespace vantrel
