#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/FxPlug/FxParameter.hpp"
#include "Platform/FxPlug/FxTime.hpp"
#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

// A rectangle of pixels with y up, as the host measures images: left and bottom inclusive, right
// and top exclusive.
struct FxRect {
    std::int32_t left = 0, bottom = 0, right = 0, top = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return top - bottom; }
    bool operator==(const FxRect&) const = default;
};

// A 4x4 matrix, row-major, applied to column vectors; used for the 2D affine maps between the
// host's image space and pixels.
struct FxMatrix44 {
    std::array<std::array<double, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    static FxMatrix44 scale(double sx, double sy) {
        FxMatrix44 out;
        out.m[0][0] = sx;
        out.m[1][1] = sy;
        return out;
    }
    // (x, y, 0, 1) through the matrix, divided by w.
    std::array<double, 2> transform2DPoint(double x, double y) const {
        const double w = m[3][0] * x + m[3][1] * y + m[3][3];
        const double scale = w != 0 ? 1.0 / w : 1.0;
        return {(m[0][0] * x + m[0][1] * y + m[0][3]) * scale, (m[1][0] * x + m[1][1] * y + m[1][3]) * scale};
    }
};

// What a source tile shows.
enum class FxImageSource : std::int32_t {
    clip = 1,            // the effect's own clip, at the render time or another requested time
    imageParameter = 2,  // an image well (parameterID says which)
};

// The pixel format of a tile's surface, as four-character codes: 'BGRA' is 8-bit gamma-encoded,
// 'RGhA' 16-bit float linear.
enum class FxSurfacePixelFormat : std::uint32_t {
    bgra8 = 0x42475241,     // 'BGRA'
    rgbaHalf = 0x52476841,  // 'RGhA'
};

// One image a render reads or writes: the whole image's bounds, the tile of it this texture holds,
// and the texture on the GPU. The texture's first row is the image's bottom row (y up, as the
// bounds count), so a fragment shader's pixel (0, 0) is the bottom-left one. A tile without a
// texture stands for a missing surface.
struct FxImageTile {
    FxRect imagePixelBounds;
    FxRect tilePixelBounds;
    FxSurfacePixelFormat surfacePixelFormat = FxSurfacePixelFormat::rgbaHalf;
    std::uint64_t deviceRegistryID = 0;
    std::shared_ptr<GPUTexture> texture;
    FxImageSource imageSource = FxImageSource::clip;
    FxParameterID parameterID = 0;
    FxTime mediaTime;
    // Maps the host's image space to pixels and back; unset at full resolution without a transform.
    std::optional<FxMatrix44> pixelTransform;
    std::optional<FxMatrix44> inversePixelTransform;

    bool hasSurface() const { return texture != nullptr; }
    // The tile's texture when it lives on `device`, else nullptr.
    std::shared_ptr<GPUTexture> metalTextureForDevice(const GPUDevice& device) const {
        return texture && texture->deviceRegistryID() == device.registryID() ? texture : nullptr;
    }
};

// An image a plug-in asks the host for before a render.
struct FxImageTileRequest {
    FxImageSource source = FxImageSource::clip;
    FxTime time;
    bool includeFilters = true;
    FxParameterID parameterID = 0;
};

// The tile among `tiles` of an image well, or nullptr.
const FxImageTile* fxImageTileForParameterID(const std::vector<FxImageTile>& tiles, FxParameterID parameterID);

}  // namespace vantrel
