#pragma once

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

// What the parts of the drawing plug-in's on-screen control (SkorraOSC*.cpp) share: reading its UI
// state's values and the modifier keys of an event.
namespace vantrel::SkorraOSCState {

inline bool hasModifier(FxModifierKeys keys, FxModifierKeys wanted) { return fxHasModifier(keys, wanted); }

// A flag of the UI state: a boolean, or a number that is not 0; `fallback` when missing or of
// another type.
inline bool boolValue(const nlohmann::json& state, const char* key, bool fallback) {
    const auto found = state.find(key);
    if (found == state.end()) return fallback;
    if (found->is_boolean()) return found->get<bool>();
    if (found->is_number()) return found->get<double>() != 0;
    return fallback;
}

// A whole number of the UI state, truncated; `fallback` when missing, not a number or not finite.
inline std::int64_t intValue(const nlohmann::json& state, const char* key, std::int64_t fallback) {
    const auto found = state.find(key);
    if (found == state.end() || !found->is_number()) return fallback;
    const double value = found->get<double>();
    return std::isfinite(value) ? static_cast<std::int64_t>(value) : fallback;
}

}  // namespace vantrel::SkorraOSCState
