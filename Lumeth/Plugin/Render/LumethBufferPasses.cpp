/*
 * Builds the four buffer passes of a shader and works out what each reads and at what size it
 * runs. The order A to D decides the data flow: a buffer takes an earlier one's output from the
 * current step, and its own or a later one's from the step before.
 */
#include "Lumeth/Plugin/Render/LumethBufferPasses.hpp"

#include <cmath>

#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"

namespace vantrel {

LumethBufferPasses LumethBuildBufferPasses(const std::array<std::string, 4>& prefixedSources, std::uint64_t registryID,
                                           std::int64_t commonLineCount) {
    static constexpr std::string_view kNames[4] = {"Buffer A", "Buffer B", "Buffer C", "Buffer D"};
    LumethBufferPasses passes;
    for (std::size_t b = 0; b < 4; ++b) {
        if (prefixedSources[b].empty()) continue;
        auto pipeline = LumethCustomPipelineForSource(prefixedSources[b], GPUPixelFormat::rgba16Float, registryID, 1,
                                                      nullptr, LumethPassOrigin{kNames[b], commonLineCount});
        if (!pipeline) continue;  // a buffer that does not build counts as absent
        passes[b] = {std::move(pipeline), QVTranspileGLSLBuffer(prefixedSources[b])};
    }
    return passes;
}

bool LumethBufferPassesFeedBack(const LumethBufferPasses& passes) {
    for (std::size_t b = 0; b < 4; ++b) {
        if (!passes[b].present()) continue;
        const std::uint64_t mask = passes[b].result->declaredChannelMask();
        // Bit c of the mask stands for channel c, and starting at b skips the earlier buffers: for
        // Buffer B, mask 1 finds nothing and mask 2 returns true.
        for (std::size_t c = b; c < 4; ++c) {
            if (mask & (1u << c)) return true;
        }
    }
    return false;
}

std::pair<std::uint32_t, std::uint32_t> LumethBufferSimulationSize(std::uint32_t width, std::uint32_t height,
                                                                   bool feedback) {
    if (!feedback || height <= kLumethFeedbackHeightLimit) return {width, height};
    // Working in double keeps the 32-bit product from overflowing before the division: 1920 by
    // 1080 becomes 640 by 360.
    const double scaled = static_cast<double>(width) * kLumethFeedbackHeightLimit / static_cast<double>(height);
    return {static_cast<std::uint32_t>(std::llround(scaled)), kLumethFeedbackHeightLimit};
}

LumethBufferTextures LumethBufferChannels(const LumethBufferPasses& passes, std::size_t b,
                                          const LumethBufferTextures& next, const LumethBufferTextures* previous,
                                          const std::shared_ptr<GPUTexture>& input0,
                                          const std::shared_ptr<GPUTexture>& input1) {
    LumethBufferTextures channels{};
    for (std::size_t c = 0; c < 4; ++c) {
        if (passes[c].present()) {
            // With all four present, Buffer C takes channels 0 and 1 from next, so A and B must
            // already be stored there, and channels 2 and 3 from previous.
            channels[c] = c < b ? next[c] : (previous ? (*previous)[c] : nullptr);
        } else if (c == 0) {
            channels[c] = input0;
        } else if (c == 1) {
            channels[c] = input1;
        }
    }
    return channels;
}

}  // namespace vantrel
