#include "Platform/Media/AudioPlayerNode.hpp"

#include <cmath>

namespace vantrel {

void AudioPlayerNode::scheduleBuffer(std::vector<float> samples, std::function<void()> completion) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(samples), std::move(completion)});
}

void AudioPlayerNode::play() {
    std::lock_guard lock(mutex_);
    playing_ = true;
}

void AudioPlayerNode::stop() {
    std::deque<Scheduled> dropped;
    {
        std::lock_guard lock(mutex_);
        playing_ = false;
        dropped.swap(queue_);
        position_ = 0;
        playedFrames_.reset();
    }
    for (auto& buffer : dropped) {
        if (buffer.completion) {
            buffer.completion();
        }
    }
}

bool AudioPlayerNode::isPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

std::size_t AudioPlayerNode::queuedBufferCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::optional<double> AudioPlayerNode::playerTime() const {
    std::lock_guard lock(mutex_);
    if (!playedFrames_) {
        return std::nullopt;
    }
    return *playedFrames_ / sampleRate_;
}

double AudioPlayerNode::outputPresentationLatency() const {
    std::lock_guard lock(mutex_);
    return outputLatency_;
}

void AudioPlayerNode::setFormat(double sampleRate, double outputLatencySeconds) {
    std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
    outputLatency_ = outputLatencySeconds;
}

std::vector<std::function<void()>> AudioPlayerNode::render(float* mix, std::size_t frames, double outputRate) {
    std::vector<std::function<void()>> finished;
    std::lock_guard lock(mutex_);
    if (!playing_) {
        return finished;
    }
    // Each output frame takes the node's sample at its position, linearly between two samples when
    // the rates differ; the play time counts node frames, including silent ones after the queue
    // runs dry, as a device keeps running.
    const double step = sampleRate_ / outputRate;
    // Buffers played to their end leave the queue; their completions run after the lock.
    const auto dropPlayedBuffers = [&] {
        while (!queue_.empty() && position_ >= static_cast<double>(queue_.front().samples.size())) {
            position_ -= static_cast<double>(queue_.front().samples.size());
            if (queue_.front().completion) {
                finished.push_back(std::move(queue_.front().completion));
            }
            queue_.pop_front();
        }
    };
    if (!playedFrames_) {
        playedFrames_ = 0;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        dropPlayedBuffers();
        if (!queue_.empty()) {
            const auto& samples = queue_.front().samples;
            const auto index = static_cast<std::size_t>(position_);
            const double fraction = position_ - static_cast<double>(index);
            float value = samples[index];
            if (fraction > 0) {
                const float next = index + 1 < samples.size()
                                       ? samples[index + 1]
                                       : (queue_.size() > 1 && !queue_[1].samples.empty() ? queue_[1].samples[0] : value);
                value = static_cast<float>(value + (next - value) * fraction);
            }
            mix[i] += value;
        }
        position_ += step;
        *playedFrames_ += step;
    }
    // A buffer whose last frame was just played completes now rather than at the next render.
    dropPlayedBuffers();
    if (queue_.empty()) {
        position_ = 0;
    }
    return finished;
}

}  // namespace vantrel
