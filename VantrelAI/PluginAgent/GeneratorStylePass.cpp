/*
 * Asks the model for a style index and a palette and turns the answer into lanes that hold still.
 * The prompt and schema go out in one model call, parseGeneratorStyleReply checks the reply, and
 * buildStyleMutationJSON compiles the result through buildOperationJSON, lane by lane. The reply
 * is checked in full before a lane is built, so the caller gets a whole document or nothing. The
 * functions share no changing state; the schema is a constant built on first use.
 */
#include "VantrelAI/PluginAgent/GeneratorStylePass.hpp"

#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/PluginAgent/AgentJSON.hpp"
#include "VantrelAI/PluginAgent/OperationCompiler.hpp"

namespace vantrel::AIPluginAgent {
namespace {

// A lone keypose is also the last one, so buildOperationJSON writes a null "outgoing" and hold
// shape 0. It is not marked preserved, which is why it takes the one value array given here and
// needs no existing keyposes, styles or intervals.
nlohmann::json constantOp(const std::string& lane, std::vector<double> values) {
    TimingOperation operation{lane, {TimingKeypose{0, "none", false}}};
    return buildOperationJSON(operation, {std::move(values)}, {}, {}, {});
}

}  // namespace

std::string generatorLookPrompt(std::string_view productContext, std::string_view typeCatalog, int maxColors) {
    std::string text = "You choose an overall LOOK for ";
    text += productContext;
    text += ". From one request, choose a generator style (Type) and a colour palette: the single best Type and a "
            "harmonious palette, nothing else.\n\n"
            "- \"type\": the generator style INDEX. Available styles:\n";
    text += typeCatalog;
    text += "\nIf the request names a style (\"mesh\", \"neon\", \"grainy\", \"dithering\", etc.), pick THAT index; "
            "otherwise pick the index whose look best fits the request.\n"
            "- \"colors\": 2..";
    text += std::to_string(maxColors);
    text += " colours, each [r, g, b, a] in sRGB 0..1, that together form the requested look (e.g. a warm sunset: "
            "deep purple/red through orange into pink/gold). Order them as a gradient ramp, Color 1 the base, darkest "
            "end. Choose the count to suit the look: more for rich multi-hue gradients, fewer for simple ones.";
    return text;
}

const nlohmann::json& generatorStyleSchema() {
    // Built once, on the first call; the returned reference stays valid afterwards. The schema
    // sets no limits on the number of colours or on the length of each, so
    // parseGeneratorStyleReply must cope with both.
    static const nlohmann::json schema = {
        {"type", "object"},
        {"additionalProperties", false},
        {"required", {"type", "colors"}},
        {"properties",
         {{"type", {{"type", "integer"}}},
          {"colors", {{"type", "array"}, {"items", {{"type", "array"}, {"items", {{"type", "number"}}}}}}}}}};
    return schema;
}

std::optional<GeneratorStyle> parseGeneratorStyleReply(std::string_view replyJSON) {
    auto parsed = AgentJSON::parse(replyJSON);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    GeneratorStyle style;
    // An index beyond an int can't name a style; converting it would be undefined.
    if (const auto* type = AgentJSON::member(*parsed, "type"); type && type->is_number())
        style.typeIndex = AgentJSON::integerCode(*type).value_or(0);
    const auto* colors = AgentJSON::member(*parsed, "colors");
    if (!colors || !colors->is_array()) return std::nullopt;
    // A separate pass before any conversion: one entry that isn't an array of numbers rejects the
    // whole palette, and get<double>() below can't meet a wrong type.
    for (const auto& entry : *colors)
        if (!AgentJSON::isArrayOfNumbers(entry)) return std::nullopt;
    for (const auto& entry : *colors) {
        std::vector<double> color;
        for (const auto& component : entry) {
            if (color.size() == 4) break;
            color.push_back(component.get<double>());
        }
        // Pads as well as bounds: [0.9, 0.3, 0.1] becomes [0.9, 0.3, 0.1, 1.0], so a missing alpha
        // means opaque.
        color.resize(4, 1.0);
        style.colors.push_back(std::move(color));
    }
    if (style.colors.empty()) return std::nullopt;
    return style;
}

std::string buildStyleMutationJSON(int typeIndex, const std::vector<std::vector<double>>& colors) {
    std::vector<nlohmann::json> operations;
    operations.push_back(constantOp("Type", {static_cast<double>(typeIndex)}));
    // The count comes from the palette itself, so it agrees with the "Color n" lanes that follow.
    // Three colours give five operations: Type, Color Count 3, and Color 1 to Color 3, numbered
    // from one.
    operations.push_back(constantOp("Color Count", {static_cast<double>(colors.size())}));
    for (std::size_t i = 0; i < colors.size(); ++i) operations.push_back(constantOp("Color " + std::to_string(i + 1), colors[i]));
    return writeOperationsDocument(operations);
}

std::optional<std::string> resolveGeneratorStyle(const AgentModelCall& model, const GeneratorStyleRequest& request) {
    AgentCallArguments arguments;
    arguments.system = "";
    arguments.cachedSystemPrefix = generatorLookPrompt(request.productContext, request.typeCatalog, request.maxColors);
    arguments.userMessage = request.prompt;
    arguments.schemaName = std::string(kGeneratorStyleSchemaName);
    arguments.schemaDescription = std::string(kGeneratorStyleSchemaDescription);
    arguments.jsonSchema = generatorStyleSchema();
    arguments.modelOverride = lightPassModel(model.activeProvider);
    arguments.enableThinking = request.enableThinking;
    // Errors thrown by the call pass straight through; the empty result below stands for an
    // unusable reply alone.
    auto style = parseGeneratorStyleReply(model.call(arguments));
    if (!style) return std::nullopt;
    return buildStyleMutationJSON(style->typeIndex, style->colors);
}

std::optional<std::string> resolveGeneratorStyle(const GeneratorStyleRequest& request) {
    return resolveGeneratorStyle(structuredModelCall(AIRequestContext::current()), request);
}

}  // namespace vantrel::AIPluginAgent
