#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Render/QVGLSLUniforms.hpp"
#include "Lumeth/Plugin/Shell/LumethStateBlob.hpp"
#include "Platform/FxPlug/FxImageTile.hpp"

namespace vantrel {

class LumethShaderModel;

// What every render path derives from the per-sample records before it draws: the shader's
// uniform block, the render scale of the host's image, pixel-unit controls scaled to it, the
// selection-preview switch and the buffer sections. Pure functions; any thread.

// The uniform block of one record at the media size. iTime is time x speed + (seed mod 10000),
// the remainder keeping the sign of the seed; iTimeDelta is always 1/60 and iFrame iTime x 60,
// whatever the host's frame rate, so shaders written for a 60 Hz viewer keep their pacing.
// `encodeSRGB` is 1 for a destination that takes display-encoded values, 0 for linear light.
QVGLSLUniforms LumethBuildUniforms(const LumethPluginState& record, double mediaWidth, double mediaHeight,
                                   float encodeSRGB);

// Output pixels per unit of the host's image space (0.5 at half resolution), from the clip tile's
// inverse pixel transform; 1 when it cannot be told.
float LumethRenderScale(const std::vector<FxImageTile>& sources);

// Multiplies the pool values of px-unit scalar controls by `scale` (points and multi-value
// controls excepted: they carry fractions or mixed units). Slots at or past `poolCount` stay.
void LumethScalePixelProps(const LumethShaderModel* model, LumethPoolEntry* pool, std::int32_t poolCount,
                           float scale);

// The uniform block and pool of motion-blur sample `sampleIndex`, for renderers that draw the
// samples themselves. The index is clamped to the records held.
using LumethSampleUniforms = std::function<void(std::int64_t sampleIndex, QVGLSLUniforms& uniforms,
                                                const LumethPoolEntry*& pool, std::int32_t& poolCount)>;
LumethSampleUniforms LumethMakeSampleUniforms(std::shared_ptr<const std::vector<LumethPluginState>> records,
                                              double mediaWidth, double mediaHeight, float encodeSRGB);

// Turns on, in `record`, the `#bool` control whose directive says preview=selection, so that the
// inspector's compare view can show the selection.
void LumethApplySelectionPreview(const LumethShaderModel* model, std::string_view source, LumethPluginState* record);

// Puts the "Common" section in front of every section a single entry compiles.
using LumethSourcePrefixer = std::function<std::string(std::string_view source)>;
LumethSourcePrefixer LumethCommonPrefixer(std::string commonCode);

// "Buffer A" to "Buffer D", prefixed, or "" where a section is missing or empty. `hasBuffers` is
// set when at least one is there, and never cleared.
std::array<std::string, 4> LumethBufferSourcesFromSections(const std::map<std::string, std::string>& sections,
                                                           const LumethSourcePrefixer& prefixer, bool* hasBuffers);

// The shader's iMotionBlur for a native-blur shader: the shutter as a share of one frame, clamped
// to 0..1; a frame of unknown length counts as 1/60 s.
float LumethNativeMotionBlurAmount(double shutterSeconds, double frameDurationSeconds);

}  // namespace vantrel
