/*
 * Runs one agent request from prompt to result. The prompt is classified first, and the kind then
 * picks a road: shader, expression, drawing, answer or a request for more detail. What remains is
 * a change to the timeline, which tries two shortcuts, a generator style and a modulation
 * template, before the full keypose pipeline. That pipeline plans the timing, then works out
 * curves and values lane by lane and compiles them into one operations document. Errors thrown by
 * the passes reach the caller.
 */
#include "VantrelAI/PluginAgent/AgentOrchestration.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Localization/AILoc.hpp"
#include "VantrelAI/PluginAgent/AgentTimelineViews.hpp"
#include "VantrelAI/PluginAgent/CurvePass.hpp"
#include "VantrelAI/PluginAgent/LaneLabels.hpp"
#include "VantrelAI/PluginAgent/OperationCompiler.hpp"
#include "VantrelAI/PluginAgent/TimingPlanPass.hpp"
#include "VantrelAI/PluginAgent/ValuePass.hpp"

#include <future>

namespace vantrel::AIPluginAgent {

namespace {

constexpr const char* kVagueFallback = "Could you be a bit more specific about what you'd like to change?";

// The callback is optional; without one the run goes on silently.
void status(const AgentRunServices& services, const std::string& english) {
    if (services.showStatus) services.showStatus(localisedStatus(english));
}

// Checks a host-supplied pass just before its use, so a host may leave out the passes of roads
// that its requests never take. A missing one throws std::logic_error with the pass's name. The
// function comes back by reference, so it must outlive the call made on it.
template <typename Function>
const Function& required(const Function& function, const char* name) {
    if (!function) throw std::logic_error(std::string("agent pass not provided: ") + name);
    return function;
}

// Any exception leaves before the document is written, so a failure in one lane gives no partial
// mutation.
AIPluginResult keyposePipeline(const AgentRunServices& services, const AgentRunRequest& request, bool thinking) {
    status(services, "Planning timing");
    TimingPlanRequest timing;
    timing.prompt = request.prompt;
    timing.productContext = request.productContext;
    timing.laneSchemaText = request.laneSchemaText;
    // Only the planner gets the compacted timeline; the existing keyposes and intervals further
    // down are read from the full JSON.
    timing.currentTimelineJSON = compactTimelineForAI(request.currentTimelineJSON);
    timing.clipDurationSeconds = request.clipDurationSeconds;
    timing.currentInspectorMode = request.currentInspectorMode;
    timing.enableThinking = thinking;
    TimingPlan plan = planTiming(services.model, timing);

    // Phases take precedence: when the plan has at least one, its own operations are ignored and
    // new ones are derived from the phases.
    std::vector<TimingOperation> operations =
        plan.phases.empty() ? plan.operations : deriveOperationsFromPhases(plan.phases);
    // Stops here with a plain answer, before any curve or value calls are made.
    if (operations.empty()) return AIPluginResult::answer(AILoc("Couldn't figure out which lanes to change."));

    const auto lanes = extractLanes(request.currentTimelineJSON);
    const auto intervals = extractIntervals(request.currentTimelineJSON);
    std::vector<nlohmann::json> compiled;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const TimingOperation& operation = operations[i];
        if (services.showStatus) services.showStatus(resolvingStatus(operation.lane, i + 1, operations.size()));
        // Matched by the exact lane label. A lane that the timeline does not hold is not an error:
        // it goes on with empty lists of keyposes and intervals.
        auto laneKeyposes = lanes.find(operation.lane);
        auto laneIntervals = intervals.find(operation.lane);
        const std::vector<ExistingKeypose> existingKeyposes =
            laneKeyposes == lanes.end() ? std::vector<ExistingKeypose>{} : laneKeyposes->second;
        const std::vector<ExistingInterval> existingIntervals =
            laneIntervals == intervals.end() ? std::vector<ExistingInterval>{} : laneIntervals->second;

        // The curves run beside the values; a failed values pass still waits for the curves (the
        // future's destructor joins), so no request outlives the lane.
        std::future<std::vector<StyleChoice>> styles = std::async(std::launch::async, [&] {
            // The lambda captures by reference, so what it uses must be declared before the
            // future: locals are destroyed in reverse order, and the future joins its thread
            // first. This call and resolveValues use services.model at the same time.
            return planCurves(services.model, request.prompt, request.productContext, operation, existingIntervals);
        });
        ValueRequest valueRequest;
        valueRequest.prompt = request.prompt;
        valueRequest.productContext = request.productContext;
        valueRequest.laneSchemaText = request.laneSchemaText;
        valueRequest.operation = operation;
        valueRequest.clipDurationSeconds = request.clipDurationSeconds;
        valueRequest.existingKeyposes = existingKeyposes;
        valueRequest.enableThinking = thinking;
        std::vector<std::vector<double>> values = resolveValues(services.model, valueRequest);
        // Waits for the curves and rethrows what planCurves threw. If both passes fail, the
        // values' exception is the one that reaches the caller, since this line is then not
        // reached.
        std::vector<StyleChoice> choices = styles.get();
        // Lanes are handled one after another, so the compiled operations keep the plan's order.
        compiled.push_back(buildOperationJSON(operation, values, choices, existingKeyposes, existingIntervals));
    }
    return AIPluginResult::mutation(writeOperationsDocument(compiled));
}

}  // namespace

std::string localisedStatus(const std::string& english) { return AILoc(english); }

// The index counts from 1. The second of three lanes gets " (2/3)" after its display name; a
// single lane gets no counter.
std::string resolvingStatus(const std::string& laneKey, std::size_t index, std::size_t count) {
    std::string argument = laneDisplayName(laneKey);
    if (count >= 2) argument += " (" + std::to_string(index) + "/" + std::to_string(count) + ")";
    return AILocFormat("Resolving %@", {argument});
}

// A clarification that is missing, empty or only white space gives the fallback sentence.
std::string vagueAnswer(const Classification& classification) {
    std::string text = classification.clarification ? trimWhitespaceAndNewlines(*classification.clarification) : "";
    return text.empty() ? kVagueFallback : text;
}

// Despite its name it works on the calling thread and returns once the result is ready, so callers
// that must not block should run it on a worker thread.
AIPluginResult runAsync(const AgentRunServices& services, const AgentRunRequest& request) {
    status(services, "Reading prompt");
    // The labels are taken once, for the classifier and for the expression pass.
    std::vector<std::string> labels = laneLabels(request.currentTimelineJSON, request.laneSchemaText);
    Classification classification =
        classify(services.model, request.prompt, request.productContext, labels,
                 {request.supportsCreate, request.supportsCode, request.supportsExpressions});
    // Only the exact word "complex" turns thinking on, and it affects just the style pass and the
    // keypose pipeline.
    const bool thinking = classification.complexity == "complex";
    const std::string& kind = classification.kind;

    // Each kind tested from here on returns at once; a kind that matches none of them falls
    // through to the timeline changes below.
    if (kind == "code") {
        status(services, "Writing shader");
        return AIPluginResult::shader(required(services.passes.generateShaderCode, "shader")(
            request.prompt, request.productContext, request.currentShaderSource));
    }
    if (kind == "expression") {
        status(services, "Writing expression");
        return AIPluginResult::expression(required(services.passes.generateExpressionOps, "expression")(
            request.prompt, request.productContext, request.currentTimelineJSON, request.availableSources, labels));
    }
    if (kind == "create") {
        status(services, "Drawing");
        GeneratedLayers layers = required(services.passes.generateLayers, "layers")(request.prompt, request.productContext);
        return AIPluginResult::create(std::move(layers.svg), std::move(layers.animatePrompt));
    }
    if (kind == "answer") {
        std::string docs = required(services.passes.renderDocs, "docs")(request.prompt);
        status(services, "Answering");
        return AIPluginResult::answer(
            answerQuestion(services.model, services.localAnswer, request.prompt, request.productContext, docs));
    }
    if (kind == "vague") return AIPluginResult::answer(vagueAnswer(classification));

    // Needs a type catalogue and room for at least one colour. When these are missing or the pass
    // returns nothing, the request still gets an ordinary keypose plan.
    if (classification.templateName == "style" && request.generatorTypeCatalog && request.generatorMaxColors >= 1) {
        status(services, "Choosing a look");
        std::optional<std::string> style = required(services.passes.resolveGeneratorStyle, "style")(
            request.prompt, request.productContext, *request.generatorTypeCatalog, request.generatorMaxColors, thinking);
        if (style) return AIPluginResult::mutation(std::move(*style));
    }
    // This shortcut builds its mutation from the classified lane, the modulation and the timeline,
    // with no further model call. Without a lane, or when the template can't be built, the keypose
    // pipeline takes over.
    if (classification.templateName == "modulate" && !classification.templateLane.empty()) {
        std::optional<std::string> modulate = buildModulateTemplate(
            classification.templateLane, classification.templateModulation, request.currentTimelineJSON);
        if (modulate) return AIPluginResult::mutation(std::move(*modulate));
    }
    return keyposePipeline(services, request, thinking);
}

}  // namespace vantrel::AIPluginAgent
