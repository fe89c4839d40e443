#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel {

// The drawing plug-in's UI state (parameter 201): a JSON object that the inspector, the mini viewer
// and the on-screen controls write whole, one changed key at a time. This is what the plug-in reads
// of it, each key with the value it takes when absent.
struct SkorraUIState {
    bool loopEnabled = false;
    std::int64_t activeTab = 0;
    bool oscMasterVisible = true;
    // Layer ID -> element key -> visible.
    nlohmann::json oscElementsByLayer = nlohmann::json::object();
    std::optional<std::string> selectedLayerID;
    std::optional<std::vector<std::string>> selectedLayerIDs;
    bool autoSelect = true;
    bool gridEnabled = false;
    bool gridAdaptive = true;
    std::int64_t gridSpacing = 10;
    bool gridSnap = false;
    std::int64_t tool = 0;
    // Normalised position of the mini viewer's toolbar; (-1, -1) when it has none.
    double miniToolbarX = -1.0;
    double miniToolbarY = -1.0;
};

// Reads the UI-state text. Text that is not a JSON object reads as an empty object; a key whose
// value has the wrong type, or a number that is not finite or does not fit, takes its default.
// Anything but empty text that is not used as given is logged. Pure; any thread.
SkorraUIState SkorraUIStateFromJSON(std::string_view text);

}  // namespace vantrel
