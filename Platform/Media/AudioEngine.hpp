#pragma once

#include "Platform/Media/AudioOutput.hpp"
#include "Platform/Media/AudioPlayerNode.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {

// The process's audio engine: player nodes attached to it are mixed into one output. Starting
// opens the output; stopping closes it, and attached nodes then stay attached and silent.
// Any thread; the output's thread renders the mix.
class AudioEngine {
public:
    explicit AudioEngine(std::unique_ptr<AudioOutput> output);
    ~AudioEngine();

    // Adds the node to the mix, its buffers being at `sampleRate`.
    void attach(const std::shared_ptr<AudioPlayerNode>& node, double sampleRate);
    void detach(const std::shared_ptr<AudioPlayerNode>& node);
    std::size_t attachedCount() const;

    // Throws MediaError when the output cannot be opened.
    void start();
    void stop();
    bool isRunning() const;

    AudioOutput& output() { return *output_; }

private:
    void render(float* mono, std::size_t frames);

    std::unique_ptr<AudioOutput> output_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<AudioPlayerNode>> nodes_;
};

}  // namespace vantrel
