#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Media/AudioEffectUnit.hpp"

namespace vantrel {

// Restores an effect's saved state, as the project carries it, into an effect unit. The bytes are
// the host's archive of the unit's state and stay opaque here: they are handed to the unit as they
// are, never decoded, so nothing a project holds can steer our own code.
struct FCPEffectState {
    FCPEffectState() = delete;

    // Gives the state to the unit. True when the unit took it; otherwise logs
    // "[FCPEffectState] ClassInfo set failed (<status>) for <name>" and returns false, and the
    // caller falls back to the project's parameter values. Empty bytes count as a failure.
    static bool apply(const std::vector<std::uint8_t>& state, AudioEffectUnit& unit, const std::string& name);
};

}  // namespace vantrel
