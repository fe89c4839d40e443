#pragma once

#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// The drawing plug-in's targeted edit: one structured call that turns a request straight into
// edit operations on the plug-in's layers. Keeps nothing between calls.
namespace vantrel::AIPluginAgent {

struct SkorraEditRequest {
    std::string prompt;
    std::string productContext;
    std::string propertyCatalog;
    std::string layerCatalog;
    double clipDurationSeconds = 0;
    bool enableThinking = false;
};

// The reply's JSON text, unchanged (not parsed, trimmed or checked: the plug-in reads it). Throws
// the call's errors.
std::string resolveSkorraEdit(const AgentModelCall& model, const SkorraEditRequest& request);

// The stable instructions (the cacheable prefix) and the per-clip text.
std::string skorraInstructionText(std::string_view productContext, std::string_view propertyCatalog);
std::string skorraContextText(std::string_view layerCatalog, double clipDurationSeconds);
// "curve" is optional. OpenAI's strict schemas need every property listed in "required", so for
// that provider "curve" is required too; its empty value already means "no easing".
nlohmann::json skorraEditSchema(AIProvider activeProvider);
inline constexpr std::string_view kSkorraSchemaName = "skorra_edit";
inline constexpr std::string_view kSkorraSchemaDescription =
    "The edit operations (layer, property lane, and keyposes) for the request.";

}  // namespace vantrel::AIPluginAgent
