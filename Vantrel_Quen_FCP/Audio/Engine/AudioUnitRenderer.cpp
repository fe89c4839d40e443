/*
 * Pushes a buffer through an effect chain slice by slice. render() builds a chain for this one
 * call and an output buffer, then leaves the loop to renderThrough(), which a caller holding a
 * longer-lived chain can use directly.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitRenderer.hpp"

#include <algorithm>

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/TaskCancellation.hpp"
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitChain.hpp"

namespace vantrel {

AudioPCMBuffer AudioUnitRenderer::render(AudioPCMBuffer buffer, const std::vector<FCPXMLParser::AudioFilter>& filters,
                                         double startSeconds, std::stop_token stop) {
    if (filters.empty()) {
        return buffer;
    }
    // Given the input's length as capacity, so the min() in renderThrough() cannot shorten the
    // render.
    auto output = AudioPCMBuffer::make(buffer.format(), buffer.frameLength());
    if (!output) {
        throw AudioEngineError("AudioUnitRenderer", 1);
    }
    AudioUnitChain chain(filters, buffer.format());
    if (chain.isEmpty()) {
        return buffer;
    }
    renderThrough(chain, buffer, *output, startSeconds, stop);
    return std::move(*output);
}

std::uint32_t AudioUnitRenderer::renderThrough(AudioUnitChain& chain, const AudioPCMBuffer& input,
                                               AudioPCMBuffer& output, double startSeconds, std::stop_token stop) {
    static const Logger log("com.vantrel.audio", "AudioUnitRenderer");
    const std::uint32_t length = std::min(input.frameLength(), output.frameCapacity());
    const double rate = input.format().sampleRate;
    const float* in = input.channelData(0);
    float* out = output.channelData(0);
    std::uint32_t p = 0;
    while (p < length) {
        checkCancellation(stop);
        // 10,000 frames go through as slices of 4096, 4096 and 1808.
        const std::uint32_t n = std::min(length - p, AudioUnitChain::kMaxFramesPerSlice);
        // At 48 kHz the second slice is timed 4096 / 48000, about 0.085 s, after startSeconds;
        // keyframed parameters hold one value within a slice.
        const AudioUnitStatus status = chain.renderSlice(in + p, n, out + p, startSeconds + double(p) / rate);
        if (status != 0) {
            log.error("[AudioUnitRenderer] render failed at frame " + std::to_string(p) + ": " +
                      std::to_string(status));
            // p has not moved past the failed slice, so the frame length set below leaves that
            // slice out.
            break;
        }
        p += n;
    }
    output.setFrameLength(p);
    return p;
}

}  // namespace vantrel
