/*
 * Gathers the viewer's state into one JSON object, reading the playhead and parameters from the
 * session and the render count from the window. Parameter values pass through valueJSON, which
 * picks the JSON form by the type held. It only reads, and requests no render.
 */
#include "Hosts/ViewerHost/ViewerStateReport.hpp"

#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerWindow.hpp"

#include <type_traits>

namespace vantrel {

namespace {

nlohmann::json valueJSON(const FxParameterValue& value) {
    return std::visit(
        [](const auto& held) -> nlohmann::json {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<Held, FxColor>) {
                return {held.red, held.green, held.blue, held.alpha};
            } else if constexpr (std::is_same_v<Held, FxPoint>) {
                return {held.x, held.y};
            } else {
                // Relies on nlohmann's own conversions; a new alternative in FxParameterValue that
                // has none fails to compile here and needs its own branch.
                return held;
            }
        },
        value);
}

}  // namespace

nlohmann::json describeViewerState(ViewerWindow& window) {
    ViewerSession& session = window.session();
    FxInMemoryHost& parameters = session.parameters();
    // Made an object explicitly, so an effect without values reports {} and not null.
    nlohmann::json values = nlohmann::json::object();
    for (const FxParameterDefinition& definition : parameters.definitions()) {
        // A parameter without a value at this time is left out, while one that holds
        // std::monostate appears as null.
        if (const auto value = parameters.valueAt(definition.parameterID, session.time())) {
            values[std::to_string(definition.parameterID)] = valueJSON(*value);
        }
    }
    return {{"frame", session.frame()},
            {"renderCount", window.renderCount()},
            {"undoSteps", parameters.undoNames()},
            {"redoCount", parameters.redoStepCount()},
            {"parameters", std::move(values)}};
}

}  // namespace vantrel
