#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

// The buffer passes A to D of one shader, as every renderer of it runs them: each section's
// pipeline into RGBA 16-bit float and its compiled result. Any thread.
struct LumethBufferPass {
    std::shared_ptr<GPURenderPipelineState> pipeline;
    std::shared_ptr<const QVGLSLTranspileResult> result;
    bool present() const { return pipeline != nullptr; }
};
using LumethBufferPasses = std::array<LumethBufferPass, 4>;
using LumethBufferTextures = std::array<std::shared_ptr<GPUTexture>, 4>;

// The passes of the four sections (prefixed with `commonLineCount` lines of Common code; an empty
// one is absent, and so is one that does not build) on the device with that registry ID.
LumethBufferPasses LumethBuildBufferPasses(const std::array<std::string, 4>& prefixedSources, std::uint64_t registryID,
                                           std::int64_t commonLineCount = 0);

// Whether some buffer reads itself or a later buffer, so that it needs the previous frame's outputs.
bool LumethBufferPassesFeedBack(const LumethBufferPasses& passes);

inline constexpr std::uint32_t kLumethFeedbackHeightLimit = 360;
// The size buffers run at: the output's, or at most 360 lines with the width keeping the aspect
// when they feed back.
std::pair<std::uint32_t, std::uint32_t> LumethBufferSimulationSize(std::uint32_t width, std::uint32_t height,
                                                                   bool feedback);

// The channels buffer `b` reads in one step: the new output of an earlier buffer, the previous
// output of itself or a later one (none when `previous` is null: a fresh start), and where a buffer
// is absent, `input0` for channel 0 and `input1` for channel 1.
LumethBufferTextures LumethBufferChannels(const LumethBufferPasses& passes, std::size_t b,
                                          const LumethBufferTextures& next, const LumethBufferTextures* previous,
                                          const std::shared_ptr<GPUTexture>& input0,
                                          const std::shared_ptr<GPUTexture>& input1);

}  // namespace vantrel
