// The entry points end to end on the local provider: the process's structured call and local
// runner (a scripted runner here), completions on the main queue, the shared AI state.
#include "VantrelAI/PluginAgent/QVAIPluginAgent.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/PluginAgent/CurvePass.hpp"
#include "VantrelAI/PluginAgent/RequestClassifier.hpp"
#include "VantrelAI/PluginAgent/SkorraTargetedEdit.hpp"
#include "VantrelAI/PluginAgent/TimingPlanPass.hpp"
#include "VantrelAI/PluginAgent/ValuePass.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/State/AIDraftState.hpp"

#include "ScriptedModel.hpp"

#include "PluginAgentFixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <future>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using AIPluginAgent::ScriptedModel;

// One completion's arrivals.
struct Outcome {
    int calls = 0;
    bool onMainThread = true;
    std::optional<AIPluginResult> result;
    std::optional<AIPluginAgentError> error;

    // The callback keeps a pointer to this Outcome, so the object has to stay in place until the
    // completion has run. The tests meet this by awaiting each Outcome in the scope that declares
    // it.
    AIPluginCompletion completion() {
        return [this](std::optional<AIPluginResult> r, std::optional<AIPluginAgentError> e) {
            ++calls;
            // Ands the new reading into the old one, so a single arrival off the main thread
            // leaves the flag false, whatever comes later.
            onMainThread = onMainThread && isMainThread();
            result = std::move(r);
            error = std::move(e);
        };
    }
    // Waits for the completion, then pumps once more so that a second call would be seen.
    void await() {
        // A failed ASSERT returns from await() only, not from the test that called it. That is why
        // the tests still check that result or error is set before they read it.
        ASSERT_TRUE(runMainQueueUntil([this] { return calls > 0; }, 30s));
        drainMainQueue();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMainThread);
    }
};

// The local provider with the scripted runner and a selected model, and a record of status texts.
class AgentEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The runner and the provider are shared by the whole process, so both are saved before
        // they are replaced and TearDown puts them back.
        previousRunner_ = LocalLLM::runner();
        previousProvider_ = AIKeyState::shared().activeProvider.get();
        AIKeyState::shared().activeProvider.set(AIProvider::local);
        LocalModelStore::shared().selectedModelID.set(std::string("tiny-local"));
        LocalLLM::setRunner(scripted.localRunner());
        // The scripted runner sees only schema text and finds the name by comparing whole schemas,
        // so each variant the classifier may send has to be registered. The two loops register
        // four: create on or off, and the last two flags moving together.
        for (bool create : {false, true})
            for (bool code : {false, true})
                scripted.knowSchema("classify_intent", AIPluginAgent::classifierSchema({create, code, code}));
        // The edit schema depends on the provider (OpenAI's also requires the curve), so the local
        // one must be registered here or the comparison would not find the name.
        scripted.knowSchema("skorra_edit", AIPluginAgent::skorraEditSchema(AIProvider::local));
        scripted.knowSchema("plan_timing", AIPluginAgent::timingPlanSchema());
        scripted.knowSchema("plan_curves", AIPluginAgent::curveSchema());
        scripted.knowSchema("resolve_values", AIPluginAgent::valueSchema());
        AIDraftState::shared().reset();
        statusWatch_ = AIDraftState::shared().routingStatus.subscribe([this](const std::optional<std::string>& text) {
            // Cleared statuses arrive as an empty optional and are skipped, so the list holds just
            // the texts shown, in order.
            if (text) statuses.push_back(*text);
        });
    }
    void TearDown() override {
        // Work still queued runs now, while the test's runner and provider are in place and the
        // fixture's members are alive.
        drainMainQueue();
        QVAIPluginAgent::setPassFactory({});
        LocalLLM::setRunner(previousRunner_);
        AIKeyState::shared().activeProvider.set(previousProvider_);
    }

    // The runner handed to LocalLLM refers back to this object, so TearDown must take that runner
    // out before the fixture is destroyed.
    ScriptedModel scripted;
    std::vector<std::string> statuses;

private:
    std::shared_ptr<LocalLLMRunner> previousRunner_;
    AIProvider previousProvider_ = AIProvider::anthropic;
    // Declared after statuses and so destroyed before it, because the subscription's callback
    // appends to that list.
    Observable<std::optional<std::string>>::Subscription statusWatch_;
};

TEST_F(AgentEntryTest, AQuestionIsAnsweredWithoutAClassifierCall) {
    scripted.answer("", "", "<think>short</think>\nThe blur softens the image.");
    Outcome outcome;
    QVAIPluginAgent::run("What does the Blur lane do?", "Ripple", "", "{}", 4, "Basic", false, outcome.completion());
    EXPECT_EQ(outcome.calls, 0);  // never inside the call
    outcome.await();
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.result->kind(), AIPluginResultKind::answer);
    EXPECT_EQ(outcome.result->answerText(), "The blur softens the image.");
    EXPECT_EQ(AIDraftState::shared().pendingAnswer.get(), "The blur softens the image.");
    // The statuses also show the path taken: the prompt is read, then answered, with no planning
    // step between.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Reading prompt", "Answering"}));
    auto requests = scripted.localRequests();
    ASSERT_EQ(requests.size(), 1u);  // the answer only
    EXPECT_EQ(requests[0].schemaText, "");
    EXPECT_EQ(requests[0].modelID, "tiny-local");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check:
    // the docs come before the instructions.
    EXPECT_EQ(requests[0].system.rfind("REFERENCE DOCS:", 0), 0u);
}

TEST_F(AgentEntryTest, AKeyposeEditProducesOperationsJSON) {
    json fixture = AIPluginAgent::fixtures::json("move-then-scale");
    scripted.answer("classify_intent", "",
                    R"({"kind":"mutation","complexity":"complex","clarification":"","template":"none",
                        "template_lane":"","template_modulation":""})");
    scripted.answer("plan_timing", "", fixture["replies"]["plan_timing"].dump());
    // Both lanes use the same schema name within a pass, so the lane's quoted name in the system
    // text picks the reply. The call for Center gets the reply recorded under Center, and Scale
    // gets its own.
    for (const char* pass : {"plan_curves", "resolve_values"})
        for (const auto& [lane, reply] : fixture["replies"][pass].items())
            scripted.answer(pass, "Lane: \"" + lane + "\"", reply.dump());
    Outcome outcome;
    QVAIPluginAgent::run(fixture["prompt"], fixture["productContext"], fixture["laneSchema"], fixture["timeline"].dump(),
                         fixture["clipDurationSeconds"], fixture["mode"], false, outcome.completion());
    outcome.await();
    // The streamed message is evaluated only when the assertion fails, so the empty error of a
    // successful run is not read.
    ASSERT_TRUE(outcome.result) << outcome.error->message;
    EXPECT_EQ(outcome.result->kind(), AIPluginResultKind::mutation);
    // Compares parsed values, so key order and spacing in the produced text do not matter.
    EXPECT_EQ(json::parse(*outcome.result->mutationJSON()), fixture["expected"]);
    // The lane status appears once per lane, not once per model call, so four texts cover the six
    // requests counted below.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Reading prompt", "Planning timing", "Resolving Center (1/2)",
                                                  "Resolving Scale (2/2)"}));
    auto requests = scripted.localRequests();
    // One classifier call, one timing call, and a curve and a value call for each of the two
    // lanes: 1 + 1 + 2 * 2 = 6.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_TRUE(requests[0].enableThinking);  // the classifier thinks on the local provider
}

TEST_F(AgentEntryTest, CodeAuthoringWritesAShaderThroughTheProcessPasses) {
    scripted.answer("classify_intent", "",
                    R"({"kind":"code","complexity":"simple","clarification":"","template":"none",
                        "template_lane":"","template_modulation":""})");
    scripted.answer("", "", "```glsl\nvoid main() { gl_FragColor = vec4(1.0); }\n```");
    Outcome outcome;
    QVAIPluginAgent::runCodeAuthoring("give me a plasma effect", "Lumeth", "", "{}", 4, "Basic", "", "",
                                      outcome.completion());
    outcome.await();
    ASSERT_TRUE(outcome.result) << outcome.error->message;
    EXPECT_EQ(outcome.result->kind(), AIPluginResultKind::shader);
    // The code fence, its glsl tag and the line breaks next to them are gone; only the source
    // between them is returned.
    EXPECT_EQ(outcome.result->shaderSource(), "void main() { gl_FragColor = vec4(1.0); }");
    EXPECT_EQ(statuses, (std::vector<std::string>{"Reading prompt", "Writing shader"}));
    auto requests = scripted.localRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].schemaText.find("\"expression\""), std::string::npos);  // code and expressions offered
}

TEST_F(AgentEntryTest, DrawingTargetedEditAndVagueRequest) {
    // Two classifier replies share one schema name and are told apart by the lane line in the
    // prompt: the first run below offers Fill Color, the second offers no lanes.
    scripted.answer("classify_intent", "Available lanes: \"Fill Color\"",
                    R"({"kind":"mutation","complexity":"complex","clarification":"","template":"none",
                        "template_lane":"","template_modulation":""})");
    // The clarification is only white space, so the run has to fall back to its stock question,
    // which is checked at the end.
    scripted.answer("classify_intent", "Available lanes: (no lanes available)",
                    R"({"kind":"vague","complexity":"simple","clarification":" \n","template":"none",
                        "template_lane":"","template_modulation":""})");
    const std::string edit = R"({"operations":[{"layer":"selected","lane":"Fill Color","keyposes":[{"t":0,"v":[1,0,0,1]}]}]})";
    scripted.answer("skorra_edit", "", edit);

    Outcome targeted;
    QVAIPluginAgent::runSkorraTargeted("make it red then fade it", "Skorra", {"Fill Color"}, "Fill Color -> rgba",
                                       "Circle 1", 2.5, true, targeted.completion());
    targeted.await();
    ASSERT_TRUE(targeted.result) << targeted.error->message;
    EXPECT_EQ(targeted.result->kind(), AIPluginResultKind::mutation);
    // Compared as text, not as parsed JSON: the model's edit reply is handed on exactly as it
    // came.
    EXPECT_EQ(targeted.result->mutationJSON(), edit);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Reading prompt", "Planning edit"}));
    auto requests = scripted.localRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].schemaText.find("\"create\""), std::string::npos);
    EXPECT_NE(requests[1].system.find("Clip duration: 2.50 seconds."), std::string::npos);
    EXPECT_TRUE(requests[1].enableThinking);

    // The subscription goes on appending for the whole test, so the first run's texts are removed
    // before the second is checked.
    statuses.clear();
    Outcome vague;
    QVAIPluginAgent::runSkorraTargeted("make it better", "Skorra", {}, "", "", 2.5, false, vague.completion());
    vague.await();
    ASSERT_TRUE(vague.result);
    EXPECT_EQ(vague.result->answerText(), "Could you be a bit more specific about what you'd like to change?");
    // A vague request ends after the classifier, so no edit is planned.
    EXPECT_EQ(statuses, std::vector<std::string>{"Reading prompt"});
}

TEST_F(AgentEntryTest, AFailureReachesTheCompletionAsAnErrorValue) {
    // The prompt is not a question, so the run needs the classifier first and fails there, which
    // leaves only the first status.
    LocalLLM::setRunner(nullptr);
    Outcome outcome;
    QVAIPluginAgent::run("make it red", "Ripple", "", "{}", 4, "Basic", false, outcome.completion());
    // Even this early failure is delivered later through the main queue, not from inside run().
    EXPECT_EQ(outcome.calls, 0);
    outcome.await();
    EXPECT_FALSE(outcome.result);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, "VantrelAI.AITransformError");
    EXPECT_EQ(outcome.error->message, "Couldn't reach the on-device model service.");
    EXPECT_EQ(statuses, std::vector<std::string>{"Reading prompt"});
}

// Holds one prompt's model call until released, so that a newer run can start and finish first.
class GateRunner : public LocalLLMRunner {
public:
    GateRunner(std::shared_ptr<LocalLLMRunner> inner, std::string heldUser)
        : inner_(std::move(inner)), heldUser_(std::move(heldUser)) {}
    std::string complete(const std::string& modelID, const std::string& system, const std::string& user,
                         const std::optional<std::string>& schema, bool thinking) override {
        // The exchange lets only the first matching call wait. A second one passes straight
        // through, which also keeps held_ from being set twice, as a promise throws on that.
        if (user == heldUser_ && !heldOnce_.exchange(true)) {
            // Signalled before the wait, so whoever sees held() ready knows that the call is
            // already inside the runner.
            held_.set_value();
            release_.get_future().wait();
        }
        return inner_->complete(modelID, system, user, schema, thinking);
    }
    // A promise gives out its future once, so this may be called only once per runner; release()
    // is one-shot too.
    std::future<void> held() { return held_.get_future(); }
    void release() { release_.set_value(); }

private:
    std::shared_ptr<LocalLLMRunner> inner_;
    std::string heldUser_;
    std::promise<void> held_;
    std::promise<void> release_;
    std::atomic<bool> heldOnce_{false};
};

TEST_F(AgentEntryTest, ALateRunDoesNotOverwriteTheStatusOfANewerRun) {
    scripted.answer("classify_intent", "",
                    R"({"kind":"mutation","complexity":"simple","clarification":"","template":"none",
                        "template_lane":"","template_modulation":""})");
    // A plan with no operations and no phases sends the held run down the path that names no
    // lanes, and so to the answer text checked below.
    scripted.answer("plan_timing", "", R"({"operations":[],"phases":[]})");
    scripted.answer("", "", "An answer.");
    auto gate = std::make_shared<GateRunner>(scripted.localRunner(), "slow change");
    LocalLLM::setRunner(gate);
    std::future<void> held = gate->held();

    Outcome stale;
    QVAIPluginAgent::run("slow change", "Ripple", "", "{}", 4, "Basic", false, stale.completion());
    // Polls with a zero wait while the main queue is pumped. Blocking on the future here would
    // stop the queue.
    ASSERT_TRUE(runMainQueueUntil([&] { return held.wait_for(0s) == std::future_status::ready; }, 30s));
    Outcome newer;
    // A question skips the classifier and its text differs from the held one, so this run can
    // finish while the first still waits.
    QVAIPluginAgent::run("What is a keypose?", "Ripple", "", "{}", 4, "Basic", false, newer.completion());
    newer.await();
    EXPECT_EQ(AIDraftState::shared().routingStatus.get(), "Answering");

    gate->release();
    stale.await();
    ASSERT_TRUE(stale.result);  // the stale run still completes, once
    EXPECT_EQ(stale.result->answerText(), "Couldn't figure out which lanes to change.");
    EXPECT_EQ(AIDraftState::shared().routingStatus.get(), "Answering");
    // The stale run's text reached its own completion but did not replace the newer run's shared
    // answer.
    EXPECT_EQ(AIDraftState::shared().pendingAnswer.get(), "An answer.");
}

}  // namespace
}  // namespace vantrel
