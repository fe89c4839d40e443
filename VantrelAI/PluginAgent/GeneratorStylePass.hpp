#pragma once

#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The generator style pass: one "generator_style" call that picks a generator's style index and a
// palette, compiled into an operations JSON document that holds the lanes "Type", "Color Count"
// and "Color 1".. constant. A reply that can't be used gives nothing, and the request goes on as a
// keyframe request. Keeps nothing between calls; blocks for the model call.
namespace vantrel::AIPluginAgent {

struct GeneratorStyleRequest {
    std::string prompt;
    std::string productContext;
    std::string typeCatalog;  // the generator's styles with their indices, inserted verbatim
    int maxColors = 0;
    bool enableThinking = false;
};

// Throws the model's errors unchanged; an unusable reply is not an error.
std::optional<std::string> resolveGeneratorStyle(const AgentModelCall& model, const GeneratorStyleRequest& request);
// The same on the process's provider.
std::optional<std::string> resolveGeneratorStyle(const GeneratorStyleRequest& request);

// The style index and the palette of a reply, or nothing when it is not a JSON object or has no
// usable "colors" (an array of arrays of numbers only, at least one colour). The index is "type"
// truncated toward zero, 0 when it is missing, not a number or beyond an int. Each colour is made
// four numbers long (short ones padded with 1.0, long ones cut); values are kept as given.
struct GeneratorStyle {
    int typeIndex = 0;
    std::vector<std::vector<double>> colors;

    bool operator==(const GeneratorStyle&) const = default;
};
std::optional<GeneratorStyle> parseGeneratorStyleReply(std::string_view replyJSON);

// {"operations": [Type, Color Count, Color 1..n]}, every lane one keypose at time 0.
std::string buildStyleMutationJSON(int typeIndex, const std::vector<std::vector<double>>& colors);

// The pass's texts and schema, as sent.
std::string generatorLookPrompt(std::string_view productContext, std::string_view typeCatalog, int maxColors);
const nlohmann::json& generatorStyleSchema();
inline constexpr std::string_view kGeneratorStyleSchemaName = "generator_style";
inline constexpr std::string_view kGeneratorStyleSchemaDescription =
    "The generator Type index and a harmonious sRGB palette for the requested look.";

}  // namespace vantrel::AIPluginAgent
