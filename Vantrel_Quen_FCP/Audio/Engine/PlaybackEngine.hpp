#pragma once

#include "Platform/Media/AudioEngine.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace vantrel {

// The one audio engine that every clip playback shares: a session attaches its player node while
// it lives, and the engine stops itself 60 seconds after the last node left (an attach in the
// meantime keeps it running). Any thread; one lock serializes attach, release and the idle stop.
class PlaybackEngine : public std::enable_shared_from_this<PlaybackEngine> {
public:
    static constexpr std::chrono::seconds kIdleTimeout{60};
    // Runs `work` after `delay`; the engine's idle stop goes through it (tests give a manual clock).
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    // Over the machine's sound output, the idle stop on the global utility queue.
    static PlaybackEngine& shared();
    static std::shared_ptr<PlaybackEngine> create(std::unique_ptr<AudioOutput> output, Scheduler scheduler);

    // Adds the node to the mix at `sampleRate` and starts the engine when it is not running. When
    // the engine fails to start, the node is detached again (so an idle stop still comes) and the
    // output's MediaError is thrown.
    void attach(const std::shared_ptr<AudioPlayerNode>& node, double sampleRate);
    // Detaches the node; with none left, the idle stop is armed.
    void release(const std::shared_ptr<AudioPlayerNode>& node);

    bool isRunning() const;
    std::size_t liveNodes() const;
    AudioEngine& engine() { return engine_; }

private:
    PlaybackEngine(std::unique_ptr<AudioOutput> output, Scheduler scheduler);
    void armIdleStopLocked();

    AudioEngine engine_;
    Scheduler scheduler_;
    mutable std::mutex mutex_;
    std::size_t liveNodes_ = 0;
    // Each armed idle stop has a number; an attach or a newer arming makes older ones do nothing.
    std::uint64_t idleGeneration_ = 0;
};

}  // namespace vantrel
