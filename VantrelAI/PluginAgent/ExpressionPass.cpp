/*
 * Has the model write expressions that drive timeline lanes, and returns its reply as raw text.
 * generateExpressionOps builds the prompt in two parts: instructions headed by the registry's
 * expression documents, and a context listing the lanes that may be driven and the other clips
 * that may be referenced. The lane list gives each lane the id the model must answer with, so the
 * ids in the reply are the ones laneExpressionContext printed. Nothing here parses the reply or
 * checks it against that list.
 */
#include "VantrelAI/PluginAgent/ExpressionPass.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/PluginAgent/AgentJSON.hpp"
#include "VantrelAI/PluginAgent/AgentTimelineViews.hpp"

#include <algorithm>
#include <map>

namespace vantrel::AIPluginAgent {
namespace {

// What the lane list needs to know of one timeline lane: the id to answer with, the size of its
// value and the expression it already has, empty when there is none.
struct LaneEntry {
    std::string key;
    int components = 1;
    std::string expr;
};

// Judges a lane by its first keypose alone. A lane with no keyposes or no values array counts as
// one component, which prints no note in the list.
int componentCount(const nlohmann::json& lane) {
    const auto* keyposes = AgentJSON::member(lane, "keyposes");
    if (!keyposes || !keyposes->is_array() || keyposes->empty()) return 1;
    const auto* values = AgentJSON::member(keyposes->front(), "values");
    if (!values || !values->is_array() || values->empty()) return 1;
    // The cap of 1048576 keeps the conversion from size_t to int in range however long the array
    // is.
    return static_cast<int>(std::min<std::size_t>(values->size(), 1 << 20));
}

}  // namespace

// Collects just the two expression topics, from whichever sources provide them. With neither
// registered the result is empty, and expressionInstructionText then leaves out the reference
// block.
std::string expressionDocs(const AIKnowledgeRegistry& registry) {
    std::vector<AIKnowledgeEntry> entries;
    for (auto& entry : registry.allEntries())
        if (entry.topic.id == "expressions" || entry.topic.id == "expression-functions") entries.push_back(std::move(entry));
    if (entries.empty()) return "";
    // Sorting by id makes the order independent of registration: "expression-functions" comes
    // before "expressions", since '-' sorts below 's'. Entries with the same id keep the
    // registry's order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AIKnowledgeEntry& a, const AIKnowledgeEntry& b) { return a.topic.id < b.topic.id; });
    std::string text = "EXPRESSION REFERENCE (follow these conventions exactly):\n";
    for (const auto& entry : entries) text += "\n" + entry.topic.content + "\n";
    return text;
}

// Writes one line per lane. A lane labelled Position with key pos, two values and the expression
// value*2 becomes: - "pos" (shown as "Position") (2 components), current expression: value*2.
std::string laneExpressionContext(std::string_view timelineJSON, const std::vector<std::string>& laneLabels) {
    std::map<std::string, LaneEntry> entries;
    std::vector<std::string> timelineOrder;
    for (const auto& lane : decodeLanes(timelineJSON).value_or(std::vector<nlohmann::json>{})) {
        const auto* label = AgentJSON::member(lane, "label");
        if (!label || !label->is_string()) continue;
        LaneEntry entry;
        entry.key = label->get<std::string>();
        // The key replaces the label as id when it is a string; a lane without one is addressed by
        // its label.
        if (const auto* key = AgentJSON::member(lane, "key"); key && key->is_string()) entry.key = key->get<std::string>();
        entry.components = componentCount(lane);
        if (const auto* expr = AgentJSON::member(lane, "link_expr"); expr && expr->is_string()) entry.expr = expr->get<std::string>();
        // For a repeated label the later lane's data wins but the first position stays: A, B, A
        // lists A then B, with A described by the third lane.
        auto [at, inserted] = entries.insert_or_assign(label->get<std::string>(), std::move(entry));
        if (inserted) timelineOrder.push_back(at->first);
    }
    // Labels given by the caller decide both the choice and the order of lanes; the timeline then
    // only supplies their details. The timeline's own order is used only when no labels are given.
    const std::vector<std::string>& listed = laneLabels.empty() ? timelineOrder : laneLabels;
    if (listed.empty()) return "(no lanes available)";
    std::string text;
    for (const std::string& label : listed) {
        if (!text.empty()) text += "\n";
        auto found = entries.find(label);
        // A requested label that the timeline lacks is still listed, with the label itself as id
        // and no further notes.
        const LaneEntry* entry = found == entries.end() ? nullptr : &found->second;
        std::string id = entry ? entry->key : label;
        text += "- \"" + id + "\"";
        if (id != label) text += " (shown as \"" + label + "\")";
        if (entry && entry->components >= 2) text += " (" + std::to_string(entry->components) + " components)";
        if (entry && !entry->expr.empty()) text += ", current expression: " + entry->expr;
    }
    return text;
}

// The reference block has to come first, because the rules refer to the reference "above".
std::string expressionInstructionText(std::string_view referenceBlock, std::string_view productContext) {
    std::string text;
    if (!referenceBlock.empty()) {
        text += referenceBlock;
        text += "\n\n";
    }
    text += "You write EXPRESSIONS for ";
    text += productContext;
    text += R"(. An expression drives ONE property from a formula, evaluated every frame. Follow the EXPRESSION REFERENCE above exactly: only the variables and functions it lists exist.

Rules (follow exactly):
- Target lanes: pick targets ONLY from the AVAILABLE LANES list and answer with the quoted id exactly as listed. The id is the property's identity, which is not always the name shown in the inspector. A lane that is not listed cannot be driven. Write one operation per lane you drive, and drive several lanes only when the request clearly spans several (e.g. "wobble the X and the Y differently").
- `value` is the lane's own current value: build on it (`value + ...`, `value * ...`). Discard `value` only when the user wants an absolute formula. Never invent a keyframed value.
- Time: `t` is absolute project seconds, continuous, not per clip. For motion that starts with the clip use `ct` (seconds since the clip's start) or `progress` (0 to 1 across the clip). Easing functions and smoothstep need an input from 0 to 1: use `progress`, `clamp(ct,0,1)`, `pingpong` or `repeat`, never raw `t`. Angles are in radians.
- Multi-component lanes: `value` is the whole vector; read its parts with `value.x/.y/.z/.w` and rebuild it with `vec2/3/4(...)` to drive the axes separately.
- Other clips: reference another clip's parameter ONLY as `${Clip.Param}`, with names exactly as they appear under AVAILABLE SOURCES. Never invent clip or parameter names. If the user asks to link to a clip that is not listed, write the closest self-referential formula instead.
- A lane that already has an expression (shown in the lane list) is edited to satisfy the request, not discarded.
- Output the operations only. Keep each expression minimal and correct.)";
    return text;
}

std::string expressionContextText(std::string_view laneContext, std::string_view availableSources) {
    std::string text = "AVAILABLE LANES (drive these by their quoted id):\n";
    text += laneContext;
    std::string sources = trimWhitespaceAndNewlines(availableSources);
    // Trimming comes first so that blank text, or an empty JSON list with spaces around it, counts
    // as no sources. The other branch then says so outright and steers the model to formulas that
    // use only the lane itself.
    if (!sources.empty() && sources != "[]")
        text += "\n\nAVAILABLE SOURCES (other clips you may reference as ${Clip.Param}; use these names verbatim):\n" + sources;
    else
        text += "\n\nAVAILABLE SOURCES: none - no other clips are available to reference, so use only "
                "self-referential formulas (value, t, progress, ct, functions).";
    return text;
}

// The schema takes any string as lane; the restriction to listed ids is stated only in the
// instructions and the context text.
const nlohmann::json& authorExpressionSchema() {
    static const nlohmann::json schema = {
        {"type", "object"},
        {"additionalProperties", false},
        {"required", {"operations"}},
        {"properties",
         {{"operations",
           {{"type", "array"},
            {"items",
             {{"type", "object"},
              {"additionalProperties", false},
              {"required", {"lane", "expression"}},
              {"properties", {{"lane", {{"type", "string"}}}, {"expression", {{"type", "string"}}}}}}}}}}}};
    return schema;
}

std::string generateExpressionOps(const AgentModelCall& model, const AIKnowledgeRegistry& registry,
                                  const ExpressionRequest& request) {
    AgentCallArguments arguments;
    arguments.cachedSystemPrefix = expressionInstructionText(expressionDocs(registry), request.productContext);
    // The lane list and sources change with the timeline, so they go here and not into the prefix,
    // which depends only on the registry's documents and productContext.
    arguments.system = expressionContextText(laneExpressionContext(request.currentTimelineJSON, request.laneLabels),
                                             request.availableSources);
    arguments.userMessage = request.prompt;
    arguments.schemaName = std::string(kAuthorExpressionSchemaName);
    arguments.schemaDescription = std::string(kAuthorExpressionSchemaDescription);
    arguments.jsonSchema = authorExpressionSchema();
    arguments.modelOverride = lightPassModel(model.activeProvider);
    // Thinking is on here, unlike in the curve pass, though both take their model from
    // lightPassModel.
    arguments.enableThinking = true;
    return model.call(arguments);
}

// Supplies the process's own collaborators: a model call made from the current request context,
// and the shared registry. Use the overload above to pass others.
std::string generateExpressionOps(const ExpressionRequest& request) {
    return generateExpressionOps(structuredModelCall(AIRequestContext::current()), AIKnowledgeRegistry::shared(), request);
}

}  // namespace vantrel::AIPluginAgent
