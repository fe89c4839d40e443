/*
 * Turns saved interface text into a settings struct without throwing on malformed JSON. The struct
 * starts with its defaults, the text is parsed once, and each key is then looked up on its own, so
 * one bad value costs only that setting. Switches and whole numbers go through small readers that
 * write to their target only on success; the structured keys are checked in place.
 */
#include "Skorra/Plugin/Core/SkorraUIState.hpp"

#include <cmath>

#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

void logIgnored(const char* key) {
    QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Skorra] UI state: \"%s\" has an unusable value; its default applies",
                                 key);
}

// A finite number, from a JSON number (a boolean counts as 0 or 1).
std::optional<double> finiteNumber(const json& value) {
    // Booleans are tested first because the JSON library does not class them as numbers; without
    // this line a plain true would be rejected.
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

void readBool(const json& state, const char* key, bool& out) {
    const auto it = state.find(key);
    if (it == state.end()) return;
    // Any number other than zero switches the setting on, so 1, -1 and 0.5 all read as true. An
    // absent key leaves the default without a log line.
    if (const auto number = finiteNumber(*it)) {
        out = *number != 0.0;
    } else {
        logIgnored(key);
    }
}

void readInteger(const json& state, const char* key, std::int64_t& out) {
    const auto it = state.find(key);
    if (it == state.end()) return;
    // Beyond 2^53 a double no longer holds whole numbers exactly, and past int64 the cast is undefined.
    constexpr double kLimit = 9007199254740992.0;
    const auto number = finiteNumber(*it);
    if (number && std::fabs(*number) <= kLimit) {
        // The fraction is cut towards zero: 10.9 gives 10 and -2.7 gives -2.
        out = static_cast<std::int64_t>(std::trunc(*number));
    } else {
        logIgnored(key);
    }
}

}  // namespace

SkorraUIState SkorraUIStateFromJSON(std::string_view text) {
    SkorraUIState state;
    if (text.empty()) return state;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // either, so both cases end in the branch below.
    const json object = json::parse(text, nullptr, false);
    if (!object.is_object()) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Skorra] UI state is not a JSON object (%zu bytes)",
                                     text.size());
        return state;
    }
    readBool(object, "loopEnabled", state.loopEnabled);
    readInteger(object, "activeTab", state.activeTab);
    readBool(object, "oscMasterVisible", state.oscMasterVisible);
    if (const auto it = object.find("oscElementsByLayer"); it != object.end()) {
        if (it->is_object()) {
            state.oscElementsByLayer = *it;
        } else {
            logIgnored("oscElementsByLayer");
        }
    }
    if (const auto it = object.find("selectedLayerID"); it != object.end()) {
        if (it->is_string()) {
            state.selectedLayerID = it->get<std::string>();
        } else if (!it->is_null()) {
            logIgnored("selectedLayerID");
        }
    }
    if (const auto it = object.find("selectedLayerIDs"); it != object.end()) {
        if (it->is_array()) {
            // An empty array still sets the field, to an empty list, which stays distinct from an
            // absent key.
            std::vector<std::string> ids;
            for (const json& id : *it) {
                if (id.is_string()) ids.push_back(id.get<std::string>());
            }
            state.selectedLayerIDs = std::move(ids);
        } else {
            logIgnored("selectedLayerIDs");
        }
    }
    readBool(object, "autoSelect", state.autoSelect);
    readBool(object, "gridEnabled", state.gridEnabled);
    readBool(object, "gridAdaptive", state.gridAdaptive);
    readInteger(object, "gridSpacing", state.gridSpacing);
    readBool(object, "gridSnap", state.gridSnap);
    readInteger(object, "tool", state.tool);
    if (const auto it = object.find("miniToolbarPos"); it != object.end()) {
        // The size is checked before indexing, since reading past the end of a const JSON array is
        // undefined.
        const auto x = it->is_array() && it->size() == 2 ? finiteNumber((*it)[0]) : std::nullopt;
        const auto y = it->is_array() && it->size() == 2 ? finiteNumber((*it)[1]) : std::nullopt;
        // Both coordinates are taken or neither. Booleans are refused here although the number
        // reader accepts them.
        if (x && y && !(*it)[0].is_boolean() && !(*it)[1].is_boolean()) {
            state.miniToolbarX = *x;
            state.miniToolbarY = *y;
        } else {
            logIgnored("miniToolbarPos");
        }
    }
    return state;
}

}  // namespace vantrel
