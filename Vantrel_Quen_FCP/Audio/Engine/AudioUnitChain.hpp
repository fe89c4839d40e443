#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Media/AudioEffectUnit.hpp"
#include "Platform/Media/AudioPCMBuffer.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

// One clip's audio effects as a running chain of effect units, wired in series: rendering the last
// unit pulls every earlier one, first unit first, and the first pulls the caller's samples. Effects
// whose unit is not installed, cannot be made or cannot be configured are skipped with a log line,
// so a chain may hold fewer units than the clip has effects, or none (which is valid).
//
// Every buffer that passes through the chain holds one channel; the units are told the stream
// format the chain was built with. Keyframed parameters are driven by applyKeyframes(), whose
// times, like the keyframes', are seconds of the clip's source media.
//
// Threads: renders come from one thread at a time (an offline render or a playback producer);
// applyKeyframes() may come from another thread (the player's timer) while a render runs. Both take
// the chain's lock, so a parameter change lands between slices, never inside one.
class AudioUnitChain {
public:
    static constexpr std::uint32_t kMaxFramesPerSlice = 4096;

    // Builds and initializes the chain (the host's effect framework is loaded once per process
    // first). Throws AudioEngineError "AudioUnitChain" 7 ("Initialize failed: <status>") when a
    // unit fails to initialize; units made so far are released.
    AudioUnitChain(const std::vector<FCPXMLParser::AudioFilter>& filters, const AudioFormat& format);
    ~AudioUnitChain();
    AudioUnitChain(const AudioUnitChain&) = delete;
    AudioUnitChain& operator=(const AudioUnitChain&) = delete;

    std::size_t nodeCount() const { return nodes_.size(); }
    bool isEmpty() const { return nodes_.empty(); }

    // Frames rendered through the chain so far: the sample time of the next slice. Only grows.
    std::int64_t renderedFrames() const;

    // Sets every keyframed parameter (two keyframes or more) of every unit to its value at the
    // source time: the first value before the first keyframe, the last after the last, linear in
    // between. Failed sets are ignored.
    void applyKeyframes(double sourceSeconds);

    // Renders one slice of `frames` (at most kMaxFramesPerSlice) from `input` into `output`, both
    // one channel: keyframes are applied at `sourceSeconds`, the last unit is rendered, and
    // renderedFrames() advances by `frames` whether or not the render succeeded. Returns the status.
    AudioUnitStatus renderSlice(const float* input, std::uint32_t frames, float* output, double sourceSeconds);

    // The sum of the units' reported delays, in seconds; a unit that cannot tell counts as 0.
    double latency() const;

private:
    struct SourceContext;
    struct Node;

    void applyKeyframesLocked(double sourceSeconds);
    // Uninitializes and disposes of the units in order.
    void releaseNodes();

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<std::unique_ptr<SourceContext>> sources_;
    std::int64_t renderedFrames_ = 0;
};

}  // namespace vantrel
