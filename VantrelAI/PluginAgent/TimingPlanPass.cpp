/*
 * Asks the model where keyposes go and turns its JSON reply into a TimingPlan. planTiming sends
 * the fixed rules as the cached prefix and the clip's state as the system text, then gives the
 * reply to parseTimingPlan, which copies what is well formed into operations and phases. Phases
 * stay as they are in that plan: deriveOperationsFromPhases is a separate step that callers run to
 * get keyposes per lane. Times are fractions of the clip throughout, and an interval kind belongs
 * to the stretch after its keypose, which is why a lane's closing keypose has none.
 */
#include "VantrelAI/PluginAgent/TimingPlanPass.hpp"

#include "VantrelAI/PluginAgent/AgentJSON.hpp"
#include "VantrelAI/PluginAgent/OperationCompiler.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vantrel::AIPluginAgent {

using nlohmann::json;

namespace {

// Every object in the schema goes through here, so each one refuses extra members and names its
// required ones. Both arguments are taken by value and moved into the result.
json objectSchema(json required, json properties) {
    return json{{"type", "object"},
                {"additionalProperties", false},
                {"required", std::move(required)},
                {"properties", std::move(properties)}};
}

std::string firstLines(std::string_view text, std::size_t count) {
    std::string result;
    std::size_t start = 0;
    // The bound includes start equal to the size, so a final line feed survives: two lines ending
    // in one come back unchanged when count is 8, as the empty third line adds its separator. Past
    // the size the loop must stop, because substr would throw there. Empty text passes through
    // once and gives an empty result.
    for (std::size_t line = 0; line < count && start <= text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (line > 0) result += '\n';
        result.append(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace

const json& timingPlanSchema() {
    // Built on the first call and then shared; callers get a reference to this one object.
    static const json schema = [] {
        json keypose = objectSchema(
            json::array({"time", "interval_kind", "is_preserved"}),
            json{{"time", {{"type", "number"}}},
                 {"interval_kind", {{"type", "string"}, {"enum", json::array({"hold", "transition", "none"})}}},
                 {"is_preserved", {{"type", "boolean"}}}});
        json operation = objectSchema(json::array({"lane", "keyposes"}),
                                      json{{"lane", {{"type", "string"}}},
                                           {"keyposes", {{"type", "array"}, {"items", std::move(keypose)}}}});
        // A phase entry describes a stretch of time, so there is no none among its kinds.
        // deriveOperationsFromPhases adds none itself when it closes a lane.
        json phaseLane = objectSchema(
            json::array({"lane", "kind"}),
            json{{"lane", {{"type", "string"}}},
                 {"kind", {{"type", "string"}, {"enum", json::array({"transition", "hold"})}}}});
        json phase = objectSchema(json::array({"start", "end", "lanes"}),
                                  json{{"start", {{"type", "number"}}},
                                       {"end", {{"type", "number"}}},
                                       {"lanes", {{"type", "array"}, {"items", std::move(phaseLane)}}}});
        // Both arrays are required, so a reply that uses one form sends the other as an empty
        // array.
        return objectSchema(json::array({"operations", "phases"}),
                            json{{"operations", {{"type", "array"}, {"items", std::move(operation)}}},
                                 {"phases", {{"type", "array"}, {"items", std::move(phase)}}}});
    }();
    return schema;
}

std::string timingInstructionText(std::string_view productContext, std::string_view laneSchemaText) {
    std::string text = "Plan the keypose STRUCTURE for animation requests in ";
    text += productContext;
    text += R"(. Your only task is to decide where keyposes go on each lane and whether each interval between two keyposes is a hold or a transition. Easing curves and modulation are chosen by a separate pass: leave them alone.

Per keypose:
- time: a fraction 0..1 of the clip. "N seconds" means N divided by the clip duration.
- interval_kind: the kind of the interval from this keypose to the next. "hold" when the two keyposes share a value (no motion), "transition" when the value changes. "none" is required on the last keypose.
- is_preserved: true ONLY for a verbatim copy of an existing keypose of the current lane, re-emitted unchanged (same time, same role). false for every keypose you create or modify. A preserved keypose keeps its existing value and never reaches the value pass, so a wrong true blocks the user's edit and a wrong false loses the preserved value.

Mode rules:
- Basic: either 2 keyposes at 0 and 1, or 3 keyposes at 0, a boundary and 1 with exactly one hold and one transition.
- Advanced: keyposes anywhere. A lane holds its first and last keypose's value outward, so add no filler keyposes for unchanged regions at the ends.

Pattern table. Substitute the formulas yourself. N, Ni and No are in seconds, dur is the clip duration; each keypose is (time, interval_kind).
- A. "from A to B", "animate A to B" (whole clip): (0, transition), (1, none).
- B. "in over N seconds", "first N seconds", "appear": (0, transition), (N/dur, hold), (1, none). The trailing hold is required: it makes the Basic "In" shape (transition + hold); without it Basic reads a whole-clip drift.
- C. "out over N seconds", "last N seconds", "at the end": (0, hold), (1 - N/dur, transition), (1, none). The leading hold is required: it makes the Basic "Out" shape (hold + transition).
- D. "in over Ni and out over No", "X in, then back out": (0, transition), (Ni/dur, hold), (1 - No/dur, transition), (1, none).
- E. "for N seconds in the middle", "middle bump": with midStart = (1 - N/dur)/2 and midEnd = midStart + N/dur: (0, hold), (midStart - 0.05, transition), (midStart, hold), (midEnd, transition), (midEnd + 0.05, hold), (1, none).
- F. constant value, "set X": (0, none).
- G. "wiggle radius", "modulate X", "shake": (0, hold), (1, none). The hold gets its modulation in the style pass.
- I. end state only: "moves to X", "change to Y", "ends at Z", "crop to X", "to X": (0, transition), (1, none), both new (is_preserved false). The value pass puts the lane's default at 0 (the lane schema documents it, for instance a crop default of [1, 1, 0, 0] or a radius default of 20) and the named destination at 1.
There is no pattern H.

DEFAULT VALUES: each lane's default is documented in the lane schema. Where a pattern starts from the lane default, emit a new keypose (is_preserved false) and let the value pass fill in the default. is_preserved never means "use the default", only "the value already at this exact time in the current lane state".

MULTI-LANE / TEMPORAL PROMPTS - use `phases` instead of operations.
When the prompt mentions two or more lanes, or uses any of "and then", "then", "after", "first ... then", "once", "whilst", "while", "at the same time", "simultaneously", "in parallel", "during", reply with phases and an empty operations array; the program derives the per-lane keyposes from the phases. A phase is a [start, end] range in 0..1 with one entry per lane active in it. An entry's kind is "transition" (the value moves during the phase) or "hold" (the value is held; the style pass may add a modulation when the prompt asks for a wobble, wiggle, oscillation or handheld motion).
Examples:
- "X and then Y": [0, 0.5] with X transition; [0.5, 1.0] with Y transition.
- "X whilst Y": one phase [0, 1] with X transition and Y transition.
- "X and Y in parallel, then Z": [0, 0.66] with X and Y; [0.66, 1.0] with Z.
- "wobble X whilst Y moves to Q": [0, 1] with X hold and Y transition.
Boundaries split the clip in equal shares unless the prompt says otherwise (two sequential lanes at 0.5, three at 0.33 and 0.66). Explicit durations override this: "X for 1s then Y" in a 4 s clip splits at 0.25.

Single-lane and partial-edit prompts answer with operations and an empty phases array; phases are only for multi-lane orchestration.

PARTIAL EDIT (critical):
When the user names a region ("left", "right", "middle", "first/last N", "around 3s", "the existing animation", "the current timeline"), re-emit every keypose outside that region verbatim: walk the current lane's keyposes, copy each one outside the edit region with its time and interval_kind, then splice in the new region.

Available lanes:
)";
    // The lane list comes last, right after its heading, and is cut to the first eight lines of
    // the schema text. Anything a lane needs to tell this pass must stand within them.
    text += firstLines(laneSchemaText, 8);
    return text;
}

std::string timingContextText(double clipDurationSeconds, std::string_view currentInspectorMode,
                              std::string_view currentTimelineJSON) {
    // The model needs the length in seconds to answer in fractions: half a second of a 2 s clip is
    // 0.25. This text changes with each timeline edit, so it is kept apart from the instructions.
    std::string text = "Clip duration: " + AgentJSON::formatFixed3(clipDurationSeconds) + "s. Mode: ";
    text += currentInspectorMode;
    text += ".\n\nCurrent timeline state (for partial-edit context):\n";
    text += currentTimelineJSON;
    return text;
}

TimingPlan planTiming(const AgentModelCall& model, const TimingPlanRequest& request) {
    AgentCallArguments arguments;
    // Only the product and the lane schema shape the prefix, so requests on the same product and
    // lanes can share it. No modelOverride is set in this pass, unlike in the shader and drawing
    // passes.
    arguments.cachedSystemPrefix = timingInstructionText(request.productContext, request.laneSchemaText);
    arguments.system =
        timingContextText(request.clipDurationSeconds, request.currentInspectorMode, request.currentTimelineJSON);
    arguments.userMessage = request.prompt;
    arguments.schemaName = std::string(kTimingSchemaName);
    arguments.schemaDescription = std::string(kTimingSchemaDescription);
    arguments.jsonSchema = timingPlanSchema();
    arguments.enableThinking = request.enableThinking;
    return parseTimingPlan(model.call(arguments));
}

TimingPlan parseTimingPlan(std::string_view replyJSON) {
    // Unreadable text and valid JSON of another type, such as an array or null, both end up as an
    // empty object. The lookups below then find nothing and the plan stays empty, so no separate
    // error path is needed.
    json root = AgentJSON::parse(replyJSON).value_or(json::object());
    if (!root.is_object()) root = json::object();
    TimingPlan plan;

    const json* operations = AgentJSON::member(root, "operations");
    if (operations && AgentJSON::isArrayOfObjects(*operations)) {
        for (const json& element : *operations) {
            const json* lane = AgentJSON::member(element, "lane");
            const json* keyposes = AgentJSON::member(element, "keyposes");
            // One bad operation is skipped and the rest are still read. Keyposes are judged one by
            // one further down, so an operation can enter the plan with fewer keyposes than the
            // reply had, even none.
            if (!lane || !lane->is_string() || !keyposes || !AgentJSON::isArrayOfObjects(*keyposes)) continue;
            TimingOperation operation{lane->get<std::string>(), {}};
            for (const json& keypose : *keyposes) {
                const json* time = AgentJSON::member(keypose, "time");
                const json* kind = AgentJSON::member(keypose, "interval_kind");
                if (!time || !time->is_number() || !kind || !kind->is_string()) continue;
                // Preserved needs an explicit true. If the flag is missing or not a boolean, the
                // keypose counts as new, so it is not shielded from the value pass.
                const json* preserved = AgentJSON::member(keypose, "is_preserved");
                // Time and kind are copied as sent, with no check of the 0..1 range or of the word
                // itself.
                operation.keyposes.push_back(
                    {time->get<double>(), kind->get<std::string>(), preserved && preserved->is_boolean() && preserved->get<bool>()});
            }
            sortKeyposesByTime(operation.keyposes);
            plan.operations.push_back(std::move(operation));
        }
    }

    // Read independently of the operations: a reply that fills both arrays yields a plan with
    // both, and choosing between them is left to the caller.
    const json* phases = AgentJSON::member(root, "phases");
    if (phases && AgentJSON::isArrayOfObjects(*phases)) {
        for (const json& element : *phases) {
            const json* start = AgentJSON::member(element, "start");
            const json* end = AgentJSON::member(element, "end");
            const json* lanes = AgentJSON::member(element, "lanes");
            if (!start || !start->is_number() || !end || !end->is_number() || !lanes || !AgentJSON::isArrayOfObjects(*lanes))
                continue;
            Phase phase{start->get<double>(), end->get<double>(), {}};
            for (const json& entry : *lanes) {
                const json* lane = AgentJSON::member(entry, "lane");
                const json* kind = AgentJSON::member(entry, "kind");
                if (!lane || !lane->is_string() || !kind || !kind->is_string()) continue;
                phase.lanes.push_back({lane->get<std::string>(), kind->get<std::string>()});
            }
            // A phase whose lane entries were all dropped is still added. It does no harm to the
            // derivation, which loops over the entries and so gets no segment from it.
            plan.phases.push_back(std::move(phase));
        }
    }
    return plan;
}

// Works in two steps: phases are regrouped into segments per lane, then each lane's segments are
// walked in start order, each adding an opening and a closing keypose. A lane with a transition
// over 0..0.5 and a hold over 0.5..1 gives (0, transition), (0.5, hold), (1, none). A lane active
// only in 0.5..1 gets just those two keyposes, with no filler at 0.
std::vector<TimingOperation> deriveOperationsFromPhases(const std::vector<Phase>& phases) {
    struct Segment {
        double start;
        double end;
        std::string kind;
    };
    std::map<std::string, std::vector<Segment>> segmentsByLane;  // ascending lane order, as the plan wants
    for (const Phase& phase : phases)
        for (const PhaseLane& entry : phase.lanes) segmentsByLane[entry.lane].push_back({phase.start, phase.end, entry.kind});

    std::vector<TimingOperation> operations;
    for (auto& [lane, segments] : segmentsByLane) {
        // Phases may arrive in any order, while the merge below compares only with the last
        // keypose added, so touching segments must be neighbours. Segments with equal starts keep
        // their order from the reply.
        std::stable_sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
        TimingOperation operation{lane, {}};
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& segment = segments[i];
            // Phases carry no preserved flag, so each derived keypose is marked as new.
            TimingKeypose opening{segment.start, segment.kind, false};
            // Where two segments touch, the new opening replaces the previous closing, because the
            // kind after that point is the new segment's. Keeping both would leave two keyposes at
            // one time. The small tolerance absorbs floating-point differences, and the empty test
            // must come first since back() needs an element.
            if (!operation.keyposes.empty() && std::abs(operation.keyposes.back().time - segment.start) < 0.000001) {
                operation.keyposes.back() = opening;
            } else {
                operation.keyposes.push_back(opening);
            }
            // A closing keypose before the last segment starts as hold, which fills a gap:
            // transitions over 0..0.2 and 0.6..1 give (0, transition), (0.2, hold), (0.6,
            // transition), (1, none). If the next segment touches this one, the hold is
            // overwritten in the next round.
            operation.keyposes.push_back({segment.end, i + 1 == segments.size() ? "none" : "hold", false});
        }
        // Overlapping segments can close a segment after the next one opens.
        sortKeyposesByTime(operation.keyposes);
        operations.push_back(std::move(operation));
    }
    return operations;
}

}  // namespace vantrel::AIPluginAgent
