#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Shell/LumethStateBlob.hpp"
#include "Platform/FxPlug/FxImageTile.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "VantrelKit/QVRenderCache.hpp"

namespace vantrel {

// Which images a frame needs besides the clip at the render time, and how the render finds them
// again among the source tiles: the "From" and "To" wells, and the neighbour frames a shader asks
// for with `// #frames offsets="-1, 1"` (offsets in frames from the current one).
//
// Everything here is stateless and may be called from any of the host's render threads.

inline constexpr std::int32_t kLumethMaxFrameOffsets = 8;

// The parsed `#frames` directive: `count` offsets in the order written (0 when the directive is
// missing or invalid); entries past `count` are 0.
struct LumethFrameOffsets {
    std::int32_t count = 0;
    std::array<std::int32_t, kLumethMaxFrameOffsets> offsets{};

    bool operator==(const LumethFrameOffsets&) const = default;
};

// The offsets of exactly one `#frames` line: up to 8 non-zero, distinct integers. One bad
// element, a ninth, or a second `#frames` line gives none at all. The same rule decides how many
// neighbour samplers the wrapped shader declares, so the two always agree.
LumethFrameOffsets LumethParseFrameOffsets(std::string_view source);

// Among the clip tiles, the one whose media time is nearest to `seconds`, counting only distances
// strictly below `tolerance`; the earlier tile wins a tie. nullptr when none qualifies.
const FxImageTile* LumethNearestClipTile(const std::vector<FxImageTile>& tiles, double seconds, double tolerance);

// The clip tile nearest to the render time; the first tile when there is no clip tile at all
// (nullptr for no tiles).
const FxImageTile* LumethCurrentFrameTile(const std::vector<FxImageTile>& tiles, FxTime renderTime);

// Turns a neighbour texture into the one to bind; nullptr keeps the texture as it is.
using LumethTextureTransform = std::function<std::shared_ptr<GPUTexture>(const std::shared_ptr<GPUTexture>& texture)>;

// One texture per offset of the source's `#frames` directive, in directive order: the clip tile
// within half a frame of (render time + offset x frame duration), through `transform` when given;
// where none is there, `fallback`, which may itself be nullptr. A frame duration that is not
// positive counts as 1/60 s. Empty without a device or without offsets.
std::vector<std::shared_ptr<GPUTexture>> LumethNeighborFrameTextures(std::string_view source,
                                                                     const std::vector<FxImageTile>& tiles,
                                                                     FxTime renderTime,
                                                                     const std::shared_ptr<GPUDevice>& device,
                                                                     const std::shared_ptr<GPUTexture>& fallback,
                                                                     const LumethTextureTransform& transform,
                                                                     double frameDurationSeconds);

// The file where the inspector's mini viewer leaves its frame requests for this instance.
std::string LumethMiniViewerRequestPathForUUID(std::string_view instanceUUID);

// What the plug-in asks the host for before rendering `renderTime` from `blob`: the kit's clip
// requests, the "From" (205) and "To" (204) wells at the render time, then one clip frame per
// neighbour offset that a switched-on entry's Image section asks for (each offset once, first
// mention first). No neighbours while the frame duration is unknown.
std::vector<FxImageTileRequest> LumethScheduleInputs(LumethStateBlobBytes blob, FxTime renderTime,
                                                     const std::string& requestPath, const QVRenderCache& cache);

}  // namespace vantrel
