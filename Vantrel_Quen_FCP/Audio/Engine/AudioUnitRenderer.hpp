#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "Platform/Media/AudioPCMBuffer.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

class AudioUnitChain;

// Renders a whole buffer offline through a clip's effects, in slices of at most 4096 frames. Only
// the first channel is read and written; the units are told the buffer's full format. Stateless;
// any thread.
struct AudioUnitRenderer {
    AudioUnitRenderer() = delete;

    // `startSeconds` is the source time of the buffer's first frame; keyframes follow it slice by
    // slice. With no effects, or none that could be made, the very input buffer comes back. A slice
    // that fails is logged and ends the render: the result then holds the frames before it.
    // Throws AudioEngineError "AudioUnitRenderer" 1 when the output buffer cannot be created, the
    // chain's error when it cannot be built, and CancellationError when a stop is requested
    // between slices.
    static AudioPCMBuffer render(AudioPCMBuffer buffer, const std::vector<FCPXMLParser::AudioFilter>& filters,
                                 double startSeconds, std::stop_token stop = {});

    // Renders the input's frames (first channel) through a chain into `output`, whose capacity
    // must hold them, slice by slice from `startSeconds`; the chain carries its sample time and
    // keyframes on from call to call, so a long recording can go through in pieces. Returns the
    // frames rendered: all, or those before a slice that failed (logged). Sets the output's
    // frameLength to that. Throws CancellationError on a stop between slices.
    static std::uint32_t renderThrough(AudioUnitChain& chain, const AudioPCMBuffer& input, AudioPCMBuffer& output,
                                       double startSeconds, std::stop_token stop = {});
};

}  // namespace vantrel
