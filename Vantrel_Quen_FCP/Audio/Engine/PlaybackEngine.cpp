/*
 * Keeps one engine running while nodes are attached and stops it after an idle spell. attach() and
 * release() maintain the node count under the lock; when it reaches zero, armIdleStopLocked()
 * schedules a stop carrying a generation number that later activity makes stale.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/PlaybackEngine.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"

namespace vantrel {

PlaybackEngine& PlaybackEngine::shared() {
    // Held by a shared_ptr even as a static, because arming the idle stop uses weak_from_this().
    static const std::shared_ptr<PlaybackEngine> engine =
        create(makeSystemAudioOutput(), [](std::chrono::milliseconds delay, std::function<void()> work) {
            DispatchQueue::global(DispatchQueue::QualityOfService::utility).after(delay, std::move(work));
        });
    return *engine;
}

std::shared_ptr<PlaybackEngine> PlaybackEngine::create(std::unique_ptr<AudioOutput> output, Scheduler scheduler) {
    return std::shared_ptr<PlaybackEngine>(new PlaybackEngine(std::move(output), std::move(scheduler)));
}

PlaybackEngine::PlaybackEngine(std::unique_ptr<AudioOutput> output, Scheduler scheduler)
    : engine_(std::move(output)), scheduler_(std::move(scheduler)) {}

void PlaybackEngine::attach(const std::shared_ptr<AudioPlayerNode>& node, double sampleRate) {
    std::lock_guard lock(mutex_);
    ++idleGeneration_;  // cancels a pending idle stop
    engine_.attach(node, sampleRate);
    ++liveNodes_;
    if (engine_.isRunning()) {
        return;
    }
    try {
        engine_.start();
    } catch (...) {
        // A node left attached would keep the count above zero and the idle stop from ever coming.
        engine_.detach(node);
        liveNodes_ = liveNodes_ > 0 ? liveNodes_ - 1 : 0;
        if (liveNodes_ == 0) {
            armIdleStopLocked();
        }
        throw;
    }
}

void PlaybackEngine::release(const std::shared_ptr<AudioPlayerNode>& node) {
    std::lock_guard lock(mutex_);
    engine_.detach(node);
    // The count is unsigned; without the check, a release at zero would wrap to a huge value and
    // no idle stop would be armed.
    liveNodes_ = liveNodes_ > 0 ? liveNodes_ - 1 : 0;
    if (liveNodes_ == 0) {
        armIdleStopLocked();
    }
}

void PlaybackEngine::armIdleStopLocked() {
    // If this arming gets number 5 and an attach then raises the counter to 6, the timer for 5
    // finds a mismatch and does nothing, even if the node has left again by then. The caller must
    // hold mutex_.
    const std::uint64_t generation = ++idleGeneration_;
    // A pending timer does not keep the engine alive.
    std::weak_ptr<PlaybackEngine> weak = weak_from_this();
    scheduler_(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleTimeout), [weak, generation] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        std::lock_guard lock(self->mutex_);
        if (generation == self->idleGeneration_ && self->liveNodes_ == 0 && self->engine_.isRunning()) {
            self->engine_.stop();
        }
    });
}

bool PlaybackEngine::isRunning() const { return engine_.isRunning(); }

std::size_t PlaybackEngine::liveNodes() const {
    std::lock_guard lock(mutex_);
    return liveNodes_;
}

}  // namespace vantrel
