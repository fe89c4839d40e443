#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vantrel {

// One voice of the audio engine: mono buffers scheduled one after another at the node's own
// sample rate, played while the node plays and mixed into the engine's output (converted to the
// output's rate). Each buffer's completion runs once it has been played out, or when the node is
// stopped. Any thread; completions run on the thread that plays the buffer out (the output's) or
// the one that stops the node, never under the node's lock.
class AudioPlayerNode {
public:
    AudioPlayerNode() = default;
    AudioPlayerNode(const AudioPlayerNode&) = delete;
    AudioPlayerNode& operator=(const AudioPlayerNode&) = delete;

    void scheduleBuffer(std::vector<float> samples, std::function<void()> completion);
    void play();
    // Stops playing and completes every scheduled buffer at once, in order; the play time starts
    // over.
    void stop();
    bool isPlaying() const;

    // Buffers scheduled and not yet played out.
    std::size_t queuedBufferCount() const;
    // Seconds the node has played since it started, at its own rate; nothing before the first
    // render.
    std::optional<double> playerTime() const;
    // How long played frames take to reach the speaker.
    double outputPresentationLatency() const;

    // For the engine: the node's rate, the output's latency, and adding `frames` frames at
    // `outputRate` into `mix`. Completions of finished buffers are returned to be run outside any
    // lock.
    void setFormat(double sampleRate, double outputLatencySeconds);
    std::vector<std::function<void()>> render(float* mix, std::size_t frames, double outputRate);

private:
    struct Scheduled {
        std::vector<float> samples;
        std::function<void()> completion;
    };

    mutable std::mutex mutex_;
    std::deque<Scheduled> queue_;
    double position_ = 0;  // in the front buffer, in frames at the node's rate (fractional)
    bool playing_ = false;
    double sampleRate_ = 48000;
    double outputLatency_ = 0;
    std::optional<double> playedFrames_;
};

}  // namespace vantrel
