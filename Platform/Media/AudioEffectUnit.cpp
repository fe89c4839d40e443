/*
 * Keeps effect factories in one process-wide list, in the order they were added, with a mutex
 * around each access. A lookup walks from the front, so the earliest match wins.
 */
#include "Platform/Media/AudioEffectUnit.hpp"

#include <algorithm>

namespace vantrel {

AudioComponentRegistry& AudioComponentRegistry::shared() {
    static AudioComponentRegistry registry;
    return registry;
}

void AudioComponentRegistry::add(const AudioComponentDescription& description, Factory factory) {
    std::lock_guard lock(mutex_);
    components_.emplace_back(description, std::move(factory));
}

void AudioComponentRegistry::remove(const AudioComponentDescription& description) {
    std::lock_guard lock(mutex_);
    std::erase_if(components_, [&](const auto& component) { return component.first == description; });
}

std::optional<AudioComponentRegistry::Factory> AudioComponentRegistry::find(
    const AudioComponentDescription& description) const {
    std::lock_guard lock(mutex_);
    for (const auto& [candidate, factory] : components_) {
        if (candidate == description) {
            // Returns a copy, so the caller runs the factory outside the lock and a later remove()
            // cannot invalidate it.
            return factory;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
