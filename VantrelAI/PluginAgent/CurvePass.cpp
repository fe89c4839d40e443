/*
 * Asks the model for the look of each interval of one lane and reads its answer into style
 * choices. planCurves joins the fixed instructions, a description of the lane's planned and
 * existing intervals, and the schema into one call, then hands the reply to parseCurveReply.
 * Timing is an input only: the interval list comes from the operation's keyposes, and nothing here
 * changes it. The reply is matched to intervals by order, so the numbering in the context text and
 * the order of the returned list belong together.
 */
#include "VantrelAI/PluginAgent/CurvePass.hpp"

#include "VantrelAI/PluginAgent/AgentJSON.hpp"

namespace vantrel::AIPluginAgent {

using nlohmann::json;

namespace {

// These names feed the schema's enum and are also spelled out in the instruction text, so a change
// must be made in both places. "hold" is left out because whether an interval holds is decided
// before this pass.
const char* const kCurveNames[] = {"linear", "easeIn", "easeOut", "easeInOut", "elastic", "bounce"};
const char* const kModulationNames[] = {"none", "wiggle", "oscillate", "handheld"};

}  // namespace

std::string curveInstructionText(std::string_view productContext) {
    std::string text = "Pick the easing curve and modulation for each interval of one lane of an animation in ";
    text += productContext;
    text += R"(. The keypose times and the structure (which intervals hold and which transition) are already decided, and the values are filled in by another pass: choose only the look of each interval.

Curves:
linear, easeIn, easeOut, easeInOut, elastic, bounce
Default: "easeInOut" for transitions unless the user says otherwise. For a "transition" interval you pick the curve; its modulation is ignored.

Modulation:
none, wiggle, oscillate, handheld
Default: "none" for holds unless the user says otherwise. For a "hold" interval you pick the modulation; its curve is ignored (a hold always behaves as a hold).

The user's prompt follows. Read it for aesthetic intent, such as "with bounce", "smooth" or "wiggle".)";
    return text;
}

// With no history the text asks for defaults; otherwise it lists every interval and asks for reuse
// where times overlap, so an edit to timing alone need not lose the lane's earlier easing.
std::string describeExistingIntervals(const std::vector<ExistingInterval>& existingIntervals) {
    if (existingIntervals.empty())
        return "No prior curves/modulation on this lane - pick defaults unless the user says otherwise.";
    std::string text = "Existing curves/modulation BEFORE this edit: ";
    for (std::size_t i = 0; i < existingIntervals.size(); ++i) {
        const ExistingInterval& interval = existingIntervals[i];
        if (i > 0) text += "; ";
        text += "[" + AgentJSON::formatFixed3(interval.start) + ".." + AgentJSON::formatFixed3(interval.end) +
                "] curve=" + interval.curve + " mod=" + interval.modulation;
    }
    text += ". For any new interval whose time range overlaps an existing one, when the user did not ask to change "
            "easing or modulation, REUSE the existing curve/modulation choice.";
    return text;
}

std::string curveContextText(const TimingOperation& operation, const std::vector<ExistingInterval>& existingIntervals) {
    const auto& keyposes = operation.keyposes;
    // The test comes first because size() is unsigned and 0 - 1 would wrap to a huge count.
    // Keyposes at 0, 1 and 3 give 2 intervals: #0 from 0 to 1 and #1 from 1 to 3.
    std::size_t count = keyposes.size() < 2 ? 0 : keyposes.size() - 1;
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) lines += "; ";
        // An interval takes its kind from the keypose that opens it, so the last keypose's
        // intervalKind is not sent.
        lines += "#" + std::to_string(i) + ": [" + AgentJSON::formatFixed3(keyposes[i].time) + ".." +
                 AgentJSON::formatFixed3(keyposes[i + 1].time) + "] " + keyposes[i].intervalKind;
    }
    return "Lane: \"" + operation.lane + "\". Intervals to fill (output exactly " + std::to_string(count) +
           " entries, in order):\n" + lines + "\n\n" + describeExistingIntervals(existingIntervals);
}

// Built once on the first call and shared afterwards; initialisation of a function-local static is
// thread-safe, so passes for several lanes may ask for it at once. The schema does not fix the
// number of intervals, which only the context text states.
const json& curveSchema() {
    static const json schema = [] {
        json item{{"type", "object"},
                  {"additionalProperties", false},
                  {"required", json::array({"curve", "modulation"})},
                  {"properties",
                   {{"curve", {{"type", "string"}, {"enum", kCurveNames}}},
                    {"modulation", {{"type", "string"}, {"enum", kModulationNames}}}}}};
        return json{{"type", "object"},
                    {"additionalProperties", false},
                    {"required", json::array({"intervals"})},
                    {"properties", {{"intervals", {{"type", "array"}, {"items", std::move(item)}}}}}};
    }();
    return schema;
}

std::vector<StyleChoice> parseCurveReply(std::string_view replyJSON) {
    auto parsed = AgentJSON::parse(replyJSON);
    if (!parsed) throw ReplyError(ReplyError::Kind::notJSON, "The AI's reply couldn't be read. Try again.", "plan_curves reply is not JSON");
    std::vector<StyleChoice> styles;
    const json* intervals = AgentJSON::member(*parsed, "intervals");
    // Valid JSON without a usable list gives an empty result rather than an error; only text that
    // does not parse throws.
    if (!intervals || !AgentJSON::isArrayOfObjects(*intervals)) return styles;
    for (const json& element : *intervals) {
        const json* curve = AgentJSON::member(element, "curve");
        const json* modulation = AgentJSON::member(element, "modulation");
        // Skipping means the result can be shorter than the number of intervals asked for, so a
        // caller must check its size before indexing by interval.
        if (!curve || !curve->is_string() || !modulation || !modulation->is_string()) continue;
        styles.push_back({curve->get<std::string>(), modulation->get<std::string>()});
    }
    return styles;
}

std::vector<StyleChoice> planCurves(const AgentModelCall& model, std::string_view prompt, std::string_view productContext,
                                    const TimingOperation& operation,
                                    const std::vector<ExistingInterval>& existingIntervals) {
    // A lane with fewer than two keyposes has no interval to style, and the call would ask for
    // exactly 0 entries.
    if (operation.keyposes.size() < 2) return {};
    AgentCallArguments arguments;
    // Depends only on productContext, so it is the same for every lane of a run. Lane details go
    // into system below; putting them here would make the prefix differ from call to call.
    arguments.cachedSystemPrefix = curveInstructionText(productContext);
    arguments.system = curveContextText(operation, existingIntervals);
    arguments.userMessage = std::string(prompt);
    arguments.schemaName = std::string(kCurveSchemaName);
    arguments.schemaDescription = std::string(kCurveSchemaDescription);
    arguments.jsonSchema = curveSchema();
    arguments.modelOverride = lightPassModel(model.activeProvider);
    arguments.enableThinking = false;
    return parseCurveReply(model.call(arguments));
}

}  // namespace vantrel::AIPluginAgent
