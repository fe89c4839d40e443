#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {

// Where played sound goes: a stream of mono 32-bit float frames at a fixed rate, pulled by the
// output whenever it needs more. The render callback fills every frame it is asked for (silence
// where there is nothing to play) and runs on the output's own thread.
class AudioOutput {
public:
    using RenderCallback = std::function<void(float* mono, std::size_t frames)>;

    virtual ~AudioOutput() = default;
    virtual double sampleRate() const = 0;
    // How long a frame takes from the render callback to the speaker, in seconds.
    virtual double latencySeconds() const = 0;
    // Starts pulling. Throws MediaError when the output cannot be opened.
    virtual void start(RenderCallback render) = 0;
    // Stops pulling; once it returns, the callback is not running and is not called again.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The machine's sound output (PipeWire, PulseAudio or ALSA, whichever the system offers), or, on a
// machine without a sound device, a capturing output that plays in real time into nothing.
std::unique_ptr<AudioOutput> makeSystemAudioOutput();

// An output without a device: what it pulls is kept, so tests can listen to it, and machines
// without sound still play at the right pace. Manual pulling (the default) renders only when the
// caller calls pull(); a paced output pulls by itself in real time on its own thread.
class CapturingAudioOutput : public AudioOutput {
public:
    enum class Pacing { manual, realTime };

    explicit CapturingAudioOutput(double sampleRate = 48000, Pacing pacing = Pacing::manual,
                                  double latencySeconds = 0);
    ~CapturingAudioOutput() override;

    double sampleRate() const override { return sampleRate_; }
    double latencySeconds() const override { return latencySeconds_; }
    void start(RenderCallback render) override;
    void stop() override;
    bool isRunning() const override { return running_; }

    // Renders `frames` now (nothing while stopped) and keeps them; returns them.
    std::vector<float> pull(std::size_t frames);
    // Everything pulled so far, and forgetting it.
    std::vector<float> captured() const;
    void clearCaptured();

private:
    double sampleRate_;
    Pacing pacing_;
    double latencySeconds_;
    std::atomic<bool> running_ = false;
    mutable std::mutex mutex_;  // guards render_ and captured_, and keeps a render whole
    RenderCallback render_;
    std::vector<float> captured_;
    std::thread pacer_;
    std::condition_variable stopped_;
};

}  // namespace vantrel
