/*
 * Turns a request on the drawing layers into one structured model call and hands back the raw
 * reply. The instructions and property catalog form the cached prefix, while the layer list and
 * clip length go in the system text. The schema and the model choice both follow the active
 * provider, so all three places that read it must see the same one.
 */
#include "VantrelAI/PluginAgent/SkorraTargetedEdit.hpp"

#include <cstdio>

namespace vantrel::AIPluginAgent {

// Takes neither layers nor duration, so the text stays the same from clip to clip as long as
// product and catalog do. Per-clip facts belong in skorraContextText.
std::string skorraInstructionText(std::string_view productContext, std::string_view propertyCatalog) {
    std::string text = "You turn a user's request into concrete edit operations for ";
    text += productContext;
    text += ". Output ONLY the operations needed - nothing for properties the user didn't mention.\n\n";
    text += "Each operation targets ONE property of ONE layer:\n";
    text += "- \"layer\": a layer name from the list below, or \"selected\" for the layer the user is working on, or "
            "\"all\" for every layer.\n";
    text += "- \"lane\": the exact property label from the catalog below.\n";
    text += "- \"keyposes\": one or more objects with \"t\" and \"v\". t = time in SECONDS from the start of the clip. "
            "v = the value as a number array, shaped per property as the catalog says; colours are sRGB [r,g,b,a] in "
            "0..1. ONE keypose = a constant value (no animation). Two or more keyposes animate between those values at "
            "those times.\n";
    text += "- \"curve\" (optional, animations only): the easing, one of \"linear\", \"easeIn\", \"easeOut\", "
            "\"easeInOut\" (the default, smooth), \"bounce\", \"elastic\".\n";
    text += "- To set a solid colour, also emit an operation that sets the matching \"... Mode\" lane to [0] (Solid).\n\n";
    text += "Property catalog (label -> meaning / value shape):\n";
    text += propertyCatalog;
    return text;
}

std::string skorraContextText(std::string_view layerCatalog, double clipDurationSeconds) {
    char duration[64];
    // Two decimals are sent, so 2.5 becomes 2.50. The buffer size is passed along, so an extremely
    // large value would be cut short rather than written past the end.
    std::snprintf(duration, sizeof duration, "%.2f", clipDurationSeconds);
    std::string text = "Layers in this clip:\n";
    text += layerCatalog;
    text += "\n\nClip duration: ";
    text += duration;
    text += " seconds. Keep keypose times within 0..duration. A request to draw a line over the first second uses t=0 "
            "and t=1; the whole clip uses 0..duration.";
    return text;
}

nlohmann::json skorraEditSchema(AIProvider activeProvider) {
    // Times here are seconds, not the 0..1 fractions of the timing plan. The schema accepts any
    // count of numbers in v; how many a property takes, such as four for a colour, is told only in
    // the instruction text. The doubled braces are what make nlohmann build an object; a single
    // pair of strings in braces would become an array.
    nlohmann::json keypose = {{"type", "object"},
                              {"additionalProperties", false},
                              {"required", {"t", "v"}},
                              {"properties",
                               {{"t", {{"type", "number"}}},
                                {"v", {{"type", "array"}, {"items", {{"type", "number"}}}}}}}};
    nlohmann::json required = {"layer", "lane", "keyposes"};
    if (activeProvider == AIProvider::openai) required = {"layer", "lane", "curve", "keyposes"};
    // Layer and lane are free strings in the schema, so only the texts tie them to the two
    // catalogs.
    nlohmann::json operation = {
        {"type", "object"},
        {"additionalProperties", false},
        {"required", required},
        {"properties",
         {{"layer", {{"type", "string"}}},
          {"lane", {{"type", "string"}}},
          {"curve", {{"type", "string"}, {"enum", {"", "linear", "easeIn", "easeOut", "easeInOut", "bounce", "elastic"}}}},
          {"keyposes", {{"type", "array"}, {"items", keypose}}}}}};
    return {{"type", "object"},
            {"additionalProperties", false},
            {"required", {"operations"}},
            {"properties", {{"operations", {{"type", "array"}, {"items", operation}}}}}};
}

std::string resolveSkorraEdit(const AgentModelCall& model, const SkorraEditRequest& request) {
    AgentCallArguments arguments;
    arguments.system = skorraContextText(request.layerCatalog, request.clipDurationSeconds);
    arguments.cachedSystemPrefix = skorraInstructionText(request.productContext, request.propertyCatalog);
    arguments.userMessage = request.prompt;
    arguments.schemaName = kSkorraSchemaName;
    arguments.schemaDescription = kSkorraSchemaDescription;
    arguments.jsonSchema = skorraEditSchema(model.activeProvider);
    arguments.modelOverride = lightPassModel(model.activeProvider);
    // The local provider thinks even when the request says false; for the others the request's
    // flag decides.
    arguments.enableThinking = request.enableThinking || model.activeProvider == AIProvider::local;
    return model.call(arguments);
}

}  // namespace vantrel::AIPluginAgent
