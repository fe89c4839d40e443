/*
 * Mixes the attached nodes whenever the output asks for audio. The mutex guards only the node
 * list; rendering works on a copy of it, so attaching and detaching never wait for a mix.
 */
#include "Platform/Media/AudioEngine.hpp"

#include <algorithm>

namespace vantrel {

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output) : output_(std::move(output)) {}

AudioEngine::~AudioEngine() { output_->stop(); }

void AudioEngine::attach(const std::shared_ptr<AudioPlayerNode>& node, double sampleRate) {
    // Set before the node joins the list, so a newly attached node is not rendered without its
    // format. Attaching a node again updates its format but adds no second entry.
    node->setFormat(sampleRate, output_->latencySeconds());
    std::lock_guard lock(mutex_);
    if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end()) {
        nodes_.push_back(node);
    }
}

void AudioEngine::detach(const std::shared_ptr<AudioPlayerNode>& node) {
    std::lock_guard lock(mutex_);
    std::erase(nodes_, node);
}

std::size_t AudioEngine::attachedCount() const {
    std::lock_guard lock(mutex_);
    return nodes_.size();
}

void AudioEngine::start() {
    if (output_->isRunning()) {
        return;
    }
    // The callback holds a bare pointer to this engine, which is why the destructor stops the
    // output.
    output_->start([this](float* mono, std::size_t frames) { render(mono, frames); });
}

void AudioEngine::stop() { output_->stop(); }

bool AudioEngine::isRunning() const { return output_->isRunning(); }

void AudioEngine::render(float* mono, std::size_t frames) {
    std::fill(mono, mono + frames, 0.0f);
    std::vector<std::shared_ptr<AudioPlayerNode>> nodes;
    {
        std::lock_guard lock(mutex_);
        // The copied pointers keep each node alive through this pass, even one detached meanwhile.
        nodes = nodes_;
    }
    // Completions schedule more audio; they run after the mix, outside every lock.
    std::vector<std::function<void()>> finished;
    for (const auto& node : nodes) {
        auto done = node->render(mono, frames, output_->sampleRate());
        finished.insert(finished.end(), std::make_move_iterator(done.begin()), std::make_move_iterator(done.end()));
    }
    for (auto& completion : finished) {
        completion();
    }
}

}  // namespace vantrel
