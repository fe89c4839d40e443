/*
 * Gives an agent the list of lanes that other instances publish and turns the names it writes back
 * into stored link expressions. The list carries display names and no UUIDs, so an expression
 * written from it has to pass through the second function, together with the manifests, before it
 * is stored. Neither function keeps state of its own between calls.
 */
#include "VantrelKit/QVLinkSources.hpp"

#include <nlohmann/json.hpp>

namespace vantrel {

std::string QVLinkAvailableSourcesJSON(std::string_view selfUUID) {
    nlohmann::json sources = nlohmann::json::array();
    for (const auto& manifest : QVLinkBus::allManifests()) {
        if (manifest->uuid == selfUUID) {
            continue;
        }
        nlohmann::json lanes = nlohmann::json::array();
        for (const QVLane& lane : manifest->lanes) {
            lanes.push_back({{"key", lane.key}, {"label", lane.label}});
        }
        // An instance without lanes is still listed, with an empty array.
        sources.push_back({{"instance", manifest->displayName}, {"effect", manifest->effectName}, {"lanes", lanes}});
    }
    return sources.dump();
}

std::string QVLinkStoredExpressionFromDisplay(std::string_view expression,
                                              const std::vector<std::shared_ptr<const QVLinkManifest>>& manifests) {
    std::string stored;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = expression.find("${", at);
        const std::size_t close = open == std::string_view::npos ? open : expression.find('}', open);
        // An unclosed reference ends the scan; the rest, "${" included, is copied unchanged.
        if (open == std::string_view::npos || close == std::string_view::npos) {
            stored.append(expression.substr(at));
            return stored;
        }
        const std::string_view reference = expression.substr(open + 2, close - open - 2);
        // The lane key follows the last dot: display names may hold dots, lane keys do not.
        const std::size_t dot = reference.rfind('.');
        std::string replaced(reference);
        if (dot != std::string_view::npos) {
            const std::string_view name = reference.substr(0, dot);
            const std::shared_ptr<const QVLinkManifest>* match = nullptr;
            int matches = 0;
            bool isUUID = false;
            for (const auto& manifest : manifests) {
                isUUID = isUUID || manifest->uuid == name;
                if (manifest->displayName == name) {
                    match = &manifest;
                    ++matches;
                }
            }
            // With one Glow whose UUID is A1, "${Glow.Speed} * 2" becomes "${A1.Speed} * 2"; with
            // two Glows the name is ambiguous and stays.
            if (!isUUID && matches == 1) {
                replaced = (*match)->uuid + std::string(reference.substr(dot));
            }
        }
        stored.append(expression.substr(at, open - at));
        stored += "${" + replaced + "}";
        at = close + 1;
    }
}

}  // namespace vantrel
