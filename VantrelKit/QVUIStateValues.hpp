#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace vantrel {

// Readers of the inspectors' UI state (the JSON object of a plug-in's UI-state parameter), shared
// by whoever reads the same key, so that a value a damaged or foreign project stores reads alike
// everywhere. Pure; any thread.

// A whole number stored as a JSON number or as a text holding one ("2", " 3 "): nothing for any
// other value, for a fraction (1.5), and for a number beyond ±2^53, which no setting takes.
std::optional<std::int64_t> QVUIStateInteger(const nlohmann::json& value);

// The inspector tab the UI state's "activeTab" names: 1 is the Advanced tab; anything else (none,
// a fraction, 1e300, a text of twenty digits) is the Basic tab, 0.
int QVUIStateActiveTab(const nlohmann::json& uiState);
inline constexpr int kQVUIStateAdvancedTab = 1;

}  // namespace vantrel
