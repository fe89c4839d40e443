#include "VantrelAI/PluginAgent/ValuePass.hpp"

#include "VantrelAI/PluginAgent/AgentJSON.hpp"

namespace vantrel::AIPluginAgent {

using nlohmann::json;

namespace {

struct NewKeypose {
    std::size_t offset;
    const TimingKeypose* keypose;
};

std::vector<NewKeypose> newKeyposes(const TimingOperation& operation) {
    std::vector<NewKeypose> result;
    for (std::size_t i = 0; i < operation.keyposes.size(); ++i)
        if (!operation.keyposes[i].isPreserved) result.push_back({i, &operation.keyposes[i]});
    return result;
}

}  // namespace

std::string valueInstructionText(std::string_view productContext, std::string_view laneSchemaText) {
    std::string text = "You resolve numeric values for the NEW keyposes of one lane in ";
    text += productContext;
    text += R"(. Preserved (unchanged) keyposes are not your business: the compile step fills them deterministically. Output ONE value array per new keypose, in the order listed.

Coordinate space (this is the only context you need):
)";
    text += laneSchemaText;
    text += R"(

Map the user's request to values:
- "from A to B": the first new value is A and the last new value is B.
- "to X", "moves to X", "ends at X" (an end state with no explicit start): the first new keypose takes the lane's DEFAULT from the coordinate-space description above and the last new keypose takes X. Never copy a neighbour anchor in place of the lane default, and never give a transition equal start and end values.
- "wiggle" / "modulate": all new values are the same (the modulation is a hold).
- An intermediate new keypose joined to the next one by "hold" copies the next value.)";
    return text;
}

std::string describeNewKeyposePositions(const TimingOperation& operation) {
    std::string text;
    const auto& all = operation.keyposes;
    for (const NewKeypose& entry : newKeyposes(operation)) {
        if (!text.empty()) text += "; ";
        text += "position " + std::to_string(entry.offset) + " of " + std::to_string(all.size()) +
                ": t=" + AgentJSON::formatFixed3(entry.keypose->time) + " (incoming interval=" +
                (entry.offset == 0 ? std::string("(none, first)") : all[entry.offset - 1].intervalKind) +
                ", outgoing interval=" + entry.keypose->intervalKind + ")";
    }
    return text;
}

std::string describeExistingNeighbours(const std::vector<ExistingKeypose>& existingKeyposes) {
    if (existingKeyposes.empty()) return "No existing values on the lane to anchor to.";
    std::string text = "For continuity, the lane's existing values at preserved keyposes are: ";
    for (std::size_t i = 0; i < existingKeyposes.size(); ++i) {
        if (i > 0) text += "; ";
        text += "t=" + AgentJSON::formatFixed3(existingKeyposes[i].time) + " -> [";
        for (std::size_t v = 0; v < existingKeyposes[i].values.size(); ++v) {
            if (v > 0) text += ", ";
            text += AgentJSON::formatShortest(existingKeyposes[i].values[v]);
        }
        text += "]";
    }
    text += ". When your new keyposes border these, use values that connect smoothly.";
    return text;
}

std::string valueContextText(const TimingOperation& operation, const std::vector<ExistingKeypose>& existingKeyposes) {
    std::vector<NewKeypose> fresh = newKeyposes(operation);
    std::string times;
    for (const NewKeypose& entry : fresh) {
        if (!times.empty()) times += ", ";
        times += AgentJSON::formatFixed3(entry.keypose->time);
    }
    std::string count = std::to_string(fresh.size());
    return "Lane: \"" + operation.lane + "\". You are filling " + count + " new keypose(s) at times [" + times +
           "]. Positional context:\n" + describeNewKeyposePositions(operation) + "\n\n" +
           describeExistingNeighbours(existingKeyposes) + "\n\nOutput exactly " + count +
           " value array(s) of length matching the lane's component count.";
}

const json& valueSchema() {
    static const json schema{
        {"type", "object"},
        {"additionalProperties", false},
        {"required", json::array({"values"})},
        {"properties",
         {{"values", {{"type", "array"}, {"items", {{"type", "array"}, {"items", {{"type", "number"}}}}}}}}}};
    return schema;
}

std::vector<std::vector<double>> parseValueReply(std::string_view replyJSON) {
    auto parsed = AgentJSON::parse(replyJSON);
    if (!parsed)
        throw ReplyError(ReplyError::Kind::notJSON, "The AI's reply couldn't be read. Try again.", "resolve_values reply is not JSON");
    const json* values = AgentJSON::member(*parsed, "values");
    if (!values || !values->is_array()) return {};
    std::vector<std::vector<double>> result;
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (!AgentJSON::isArrayOfNumbers((*values)[i]))
            throw ReplyError(ReplyError::Kind::nonNumericValue, "The AI returned a value that isn't a number. Try again.",
                             "resolve_values entry " + std::to_string(i) + " is not an array of numbers");
        result.push_back((*values)[i].get<std::vector<double>>());
    }
    return result;
}

std::vector<std::vector<double>> resolveValues(const AgentModelCall& model, const ValueRequest& request) {
    if (newKeyposes(request.operation).empty()) return {};
    AgentCallArguments arguments;
    arguments.cachedSystemPrefix = valueInstructionText(request.productContext, request.laneSchemaText);
    arguments.system = valueContextText(request.operation, request.existingKeyposes);
    arguments.userMessage = request.prompt;
    arguments.schemaName = std::string(kValueSchemaName);
    arguments.schemaDescription = std::string(kValueSchemaDescription);
    arguments.jsonSchema = valueSchema();
    arguments.enableThinking = request.enableThinking;
    return parseValueReply(model.call(arguments));
}

}  // namespace vantrel::AIPluginAgent
