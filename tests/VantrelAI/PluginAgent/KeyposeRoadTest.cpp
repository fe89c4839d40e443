// The keypose road end to end: timing plan, then per lane the curve and value passes side by side,
// then the compiler, against recorded replies for a few realistic prompts.
#include "VantrelAI/PluginAgent/AgentTimelineViews.hpp"
#include "VantrelAI/PluginAgent/CurvePass.hpp"
#include "VantrelAI/PluginAgent/OperationCompiler.hpp"
#include "VantrelAI/PluginAgent/TimingPlanPass.hpp"
#include "VantrelAI/PluginAgent/ValuePass.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"

#include "ScriptedModel.hpp"

#include "PluginAgentFixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;

// The inputs of one run down the road. The timeline stays JSON text because compactTimelineForAI,
// extractLanes and extractIntervals each take it in that form.
struct Request {
    std::string prompt;
    std::string productContext;
    std::string laneSchema;
    std::string timelineJSON;
    double clipDurationSeconds;
    std::string mode;
    bool complex;
};

// Fills Request by position, so the order here must follow the order of its fields. The fixture
// keeps its timeline as a JSON object, which is dumped back to text, and the other fields convert
// implicitly from their JSON types. A fixture therefore has to hold each of these keys with a
// matching type.
Request requestOf(const json& fixture) {
    return {fixture["prompt"], fixture["productContext"], fixture["laneSchema"], fixture["timeline"].dump(),
            fixture["clipDurationSeconds"], fixture["mode"], fixture["complex"]};
}

// Loads the recorded replies. The timing reply is a single one, while a lane reply is keyed by the
// text that opens that lane's system prompt. The closing quote is part of the key, so a lane named
// Blur is not confused with one named Blur 2.
void script(ScriptedModel& scripted, const json& fixture) {
    scripted.answer("plan_timing", "", fixture["replies"]["plan_timing"].dump());
    for (const char* pass : {"plan_curves", "resolve_values"})
        for (const auto& [lane, reply] : fixture["replies"][pass].items())
            scripted.answer(pass, "Lane: \"" + lane + "\"", reply.dump());
    // Requests seen by the local runner show their schema as text, so each pass name is tied here
    // to the schema it sends.
    scripted.knowSchema("plan_timing", timingPlanSchema());
    scripted.knowSchema("plan_curves", curveSchema());
    scripted.knowSchema("resolve_values", valueSchema());
    // Makes the curve and value passes of a lane meet. The tests read peakInFlight and
    // missedRendezvous afterwards to prove that the two really overlapped.
    scripted.setRendezvous(2, {"plan_curves", "resolve_values"});
}

// What the agent's orchestrator does for a timeline change.
std::string runKeyposeRoad(const AgentModelCall& model, const Request& request) {
    // The timing pass gets the compacted timeline, while the lane histories further down are read
    // from the full text.
    TimingPlan plan = planTiming(model, {request.prompt, request.productContext, request.laneSchema,
                                         compactTimelineForAI(request.timelineJSON), request.clipDurationSeconds,
                                         request.mode, request.complex});
    // Phases win when the plan has any, and the plan's own operations count only when there are
    // none.
    std::vector<TimingOperation> operations = plan.phases.empty() ? plan.operations : deriveOperationsFromPhases(plan.phases);
    auto lanes = extractLanes(request.timelineJSON);
    auto intervals = extractIntervals(request.timelineJSON);
    std::vector<json> compiled;
    for (const TimingOperation& operation : operations) {
        // A lane that the timeline does not hold gets an empty history. The count check comes
        // first because operator[] on the map would insert an entry for the missing lane.
        std::vector<ExistingKeypose> existingKeyposes = lanes.count(operation.lane) ? lanes[operation.lane] : std::vector<ExistingKeypose>{};
        std::vector<ExistingInterval> existingIntervals =
            intervals.count(operation.lane) ? intervals[operation.lane] : std::vector<ExistingInterval>{};
        // Both lambdas capture by reference. That holds because each future is finished inside
        // this iteration, and if the first get throws, the destructor of the other std::async
        // future still waits for its thread before the locals go away. launch::async is needed
        // too, since a deferred task would run only at get and the passes would never overlap.
        auto values = std::async(std::launch::async, [&] {
            return resolveValues(model, {request.prompt, request.productContext, request.laneSchema, operation,
                                         request.clipDurationSeconds, existingKeyposes, request.complex});
        });
        auto styles = std::async(std::launch::async, [&] {
            return planCurves(model, request.prompt, request.productContext, operation, existingIntervals);
        });
        // An exception from the value pass is rethrown here and leaves the function, so a failed
        // lane yields no document at all.
        auto resolved = values.get();
        auto chosen = styles.get();
        // Lanes are handled one after another, which keeps the compiled operations in the order of
        // the plan.
        compiled.push_back(buildOperationJSON(operation, resolved, chosen, existingKeyposes, existingIntervals));
    }
    return writeOperationsDocument(compiled);
}

// Swaps the process-wide local runner for one scope and puts the former one back on every exit,
// including a failed ASSERT or an exception.
class ScopedRunner {
public:
    // The member initialiser saves the current runner before the body replaces it. In the other
    // order the destructor would restore the scripted runner.
    explicit ScopedRunner(std::shared_ptr<LocalLLMRunner> runner) : previous_(LocalLLM::runner()) { LocalLLM::setRunner(std::move(runner)); }
    ~ScopedRunner() { LocalLLM::setRunner(previous_); }

private:
    std::shared_ptr<LocalLLMRunner> previous_;
};

TEST(KeyposeRoad, RecordedPromptsCompileToTheExpectedOperations) {
    for (const char* name : {"fade-in-blur", "move-then-scale", "wobble-last-second"}) {
        SCOPED_TRACE(name);
        json fixture = fixtures::json(name);
        ScriptedModel scripted;
        script(scripted, fixture);
        std::string operations = runKeyposeRoad(scripted.model(AIProvider::anthropic), requestOf(fixture));
        // Compared as parsed JSON, so key order and spacing do not matter. The raw text is printed
        // only on a mismatch.
        EXPECT_EQ(json::parse(operations), fixture["expected"]) << operations;
        EXPECT_EQ(scripted.peakInFlight(), 2);  // each lane's two passes were in flight together
        EXPECT_FALSE(scripted.missedRendezvous());

        std::size_t lanes = fixture["expected"]["operations"].size();
        // One timing call plus two for each lane, so a fixture with two lanes makes 5 calls.
        EXPECT_EQ(scripted.calls().size(), 1 + 2 * lanes);
        auto timing = scripted.calls("plan_timing");
        ASSERT_EQ(timing.size(), 1u);
        EXPECT_EQ(timing[0].system, timingContextText(fixture["clipDurationSeconds"], fixture["mode"].get<std::string>(),
                                                      compactTimelineForAI(fixture["timeline"].dump())));
        EXPECT_EQ(timing[0].enableThinking, fixture["complex"].get<bool>());
        // The curve pass names its own model, while the value pass below leaves the choice to the
        // caller and follows the fixture's complex flag for thinking.
        for (const auto& call : scripted.calls("plan_curves")) EXPECT_EQ(call.modelOverride, "claude-haiku-4-5-20251001");
        for (const auto& call : scripted.calls("resolve_values")) {
            EXPECT_FALSE(call.modelOverride.has_value());
            EXPECT_EQ(call.enableThinking, fixture["complex"].get<bool>());
        }
    }
}

TEST(KeyposeRoad, PartialEditSendsOnlyNewKeyposesAndTheLaneHistory) {
    json fixture = fixtures::json("wobble-last-second");
    ScriptedModel scripted;
    script(scripted, fixture);
    runKeyposeRoad(scripted.model(AIProvider::openai), requestOf(fixture));
    auto values = scripted.calls("resolve_values");
    ASSERT_EQ(values.size(), 1u);
    // Positions count from zero over the whole lane. The four keyposes lie at 0, 0.5, 0.75 and 1,
    // so the two new ones are positions 2 and 3. The history still lists the old value at 1.000,
    // although that keypose is being filled again.
    EXPECT_EQ(values[0].system,
              "Lane: \"Radius\". You are filling 2 new keypose(s) at times [0.750, 1.000]. Positional context:\n"
              "position 2 of 4: t=0.750 (incoming interval=hold, outgoing interval=hold); "
              "position 3 of 4: t=1.000 (incoming interval=hold, outgoing interval=none)\n\n"
              "For continuity, the lane's existing values at preserved keyposes are: t=0.000 -> [20]; t=0.500 -> [40]; "
              "t=1.000 -> [40]. When your new keyposes border these, use values that connect smoothly.\n\n"
              "Output exactly 2 value array(s) of length matching the lane's component count.");
    auto curves = scripted.calls("plan_curves");
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].modelOverride, "gpt-4o-mini");
    // The old hold from 0.5 to 1 is now split at 0.75 into intervals 1 and 2, while the history
    // still shows it as one piece.
    EXPECT_NE(curves[0].system.find("#0: [0.000..0.500] transition; #1: [0.500..0.750] hold; #2: [0.750..1.000] hold\n\n"
                                    "Existing curves/modulation BEFORE this edit: [0.000..0.500] curve=easeIn mod=none; "
                                    "[0.500..1.000] curve=hold mod=none. "),
              std::string::npos)
        << curves[0].system;
}

TEST(KeyposeRoad, RunsThroughTheStructuredCallOnTheLocalProvider) {
    json fixture = fixtures::json("move-then-scale");
    ScriptedModel scripted;
    script(scripted, fixture);
    // Declared before the model call, so the scripted runner is in place for the whole run.
    ScopedRunner runner(scripted.localRunner());
    AgentModelCall model = structuredModelCall(AIRequestContext{AIProvider::local, std::string("tiny-local")});
    std::string operations = runKeyposeRoad(model, requestOf(fixture));
    EXPECT_EQ(json::parse(operations), fixture["expected"]) << operations;
    EXPECT_EQ(scripted.peakInFlight(), 2);

    Request request = requestOf(fixture);
    auto local = scripted.localRequests();
    ASSERT_EQ(local.size(), 5u);
    EXPECT_EQ(local[0].modelID, "tiny-local");
    // The local prompt is one string, with the instructions first, then a blank line, then the
    // context. On the cloud road the system text checked above is the context alone.
    EXPECT_EQ(local[0].system, timingInstructionText(request.productContext, request.laneSchema) + "\n\n" +
                                   timingContextText(6, "Advanced", compactTimelineForAI(request.timelineJSON)));
    EXPECT_EQ(local[0].schemaText, timingPlanSchema().dump());  // keys sorted
    EXPECT_TRUE(local[0].enableThinking);
    // The two passes of a lane run on separate threads, so the order of these calls is not fixed
    // and each is recognised by its schema. The curve pass goes without thinking even for a
    // complex request. An rfind from position 0 that returns 0 means the text starts with that
    // prefix.
    for (const auto& call : local) {
        if (call.schemaText == curveSchema().dump()) {
            EXPECT_FALSE(call.enableThinking);
            EXPECT_EQ(call.system.rfind(curveInstructionText(request.productContext) + "\n\nLane: \"", 0), 0u);
        } else if (call.schemaText == valueSchema().dump()) {
            EXPECT_TRUE(call.enableThinking);
            EXPECT_EQ(call.system.rfind(valueInstructionText(request.productContext, request.laneSchema) + "\n\nLane: \"", 0), 0u);
        }
    }
}

TEST(KeyposeRoad, AFailingLanePassEndsTheRequest) {
    json fixture = fixtures::json("move-then-scale");
    // The second array holds a string where a number belongs, which the value pass must reject.
    // The error is raised on the worker thread and reaches the caller through the future.
    fixture["replies"]["resolve_values"]["Scale"] = json::parse(R"({"values": [[100], ["200"]]})");
    ScriptedModel scripted;
    script(scripted, fixture);
    EXPECT_THROW(runKeyposeRoad(scripted.model(AIProvider::local), requestOf(fixture)), ReplyError);

    ScriptedModel unreachable;
    script(unreachable, fixture);
    // Only the timing call happens here, so no partner would ever arrive to meet.
    unreachable.setRendezvous(0, {});
    unreachable.failWith("Couldn't reach the on-device model service.");
    EXPECT_THROW(runKeyposeRoad(unreachable.model(AIProvider::local), requestOf(fixture)), std::runtime_error);
    EXPECT_EQ(unreachable.calls().size(), 1u);  // the timing plan failed; no lane pass ran
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
