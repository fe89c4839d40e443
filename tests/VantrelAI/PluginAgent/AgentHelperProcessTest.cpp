// The entry points on the local provider across a real helper socket: the helper program downloads
// a tiny generated model from a model hub on 127.0.0.1 and answers every request with one fixed
// JSON text. What matters is the road (classifier, passes and answer through the helper client)
// and that every run ends with exactly one completion on the main queue.
#include "VantrelAI/PluginAgent/QVAIPluginAgent.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/Providers/QVAIEngine.hpp"
#include "VantrelAI/Providers/SharedHelperRunner.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "tests/VantrelAI/Providers/HelperProcessFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

const std::string kModel = "qwen3-14b";
// A classification of a plain change, and an empty timing plan: every request gets this text.
const std::string kReply = R"({"kind": "mutation", "complexity": "simple", "clarification": "", "template": "none", )"
                           R"("template_lane": "", "template_modulation": "", "operations": [], "phases": []})";

struct Outcome {
    int calls = 0;
    bool onMainThread = true;
    std::optional<AIPluginResult> result;
    std::optional<AIPluginAgentError> error;

    AIPluginCompletion completion() {
        return [this](std::optional<AIPluginResult> r, std::optional<AIPluginAgentError> e) {
            ++calls;
            onMainThread = onMainThread && isMainThread();
            result = std::move(r);
            error = std::move(e);
        };
    }
    void await() {
        ASSERT_TRUE(runMainQueueUntil([this] { return calls > 0; }, 120s));
        drainMainQueue();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMainThread);
        EXPECT_NE(result.has_value(), error.has_value());
    }
};

class AgentWithHelperProcess : public testing::HelperProcessTest {
protected:
    void SetUp() override {
        setUpHelper(kModel, kReply);
        previousRunner = LocalLLM::runner();
        previousProvider = AIKeyState::shared().activeProvider.get();
    }

    void TearDown() override {
        drainMainQueue();
        LocalLLM::setRunner(previousRunner);
        AIKeyState::shared().activeProvider.set(previousProvider);
        stopHelpers();
    }

    std::shared_ptr<LocalLLMRunner> previousRunner;
    AIProvider previousProvider = AIProvider::anthropic;
};

TEST_F(AgentWithHelperProcess, EveryEntryPointCompletesOnceThroughTheHelper) {
    startHelper();
    auto runner = SharedHelperRunner::create(settings);
    ASSERT_NE(runner, nullptr);
    LocalModelStore::Options options;
    options.runner = [runner] { return runner; };
    auto store = LocalModelStore::create(settings, options);
    bool downloaded = false;
    store->download(kModel, [&] { downloaded = true; });
    ASSERT_TRUE(runMainQueueUntil([&] { return downloaded; }, 120s));
    ASSERT_TRUE(store->downloadedModels.get().count(kModel)) << store->lastError.get().value_or("");

    LocalLLM::setRunner(runner);
    AIKeyState::shared().activeProvider.set(AIProvider::local);
    LocalModelStore::shared().selectedModelID.set(kModel);
    std::vector<std::string> statuses;
    auto watch = AIDraftState::shared().routingStatus.subscribe(
        [&](const std::optional<std::string>& text) { statuses.push_back(text.value_or("")); });

    // A question: no classifier call, the answer streams through the helper.
    Outcome question;
    QVAIPluginAgent::run("What does the Radius lane do?", "Ripple", "", "{}", 4, "Basic", false, question.completion());
    question.await();
    ASSERT_TRUE(question.result) << question.error->message;
    EXPECT_EQ(question.result->kind(), AIPluginResultKind::answer);
    EXPECT_EQ(question.result->answerText(), kReply);
    EXPECT_EQ(AIDraftState::shared().pendingAnswer.get(), kReply);
    EXPECT_THAT(statuses, ::testing::Contains("Answering"));

    // A keypose edit: classifier, then a timing plan without operations.
    const std::string timeline = R"({"lanes":[{"label":"Radius","keyposes":[{"time":0,"values":[1],"outgoing":null}]}]})";
    Outcome edit;
    QVAIPluginAgent::run("grow the radius over two seconds", "Ripple", "Lanes: \"Radius\"", timeline, 4, "Basic", false,
                         edit.completion());
    edit.await();
    ASSERT_TRUE(edit.result) << edit.error->message;
    EXPECT_EQ(edit.result->answerText(), "Couldn't figure out which lanes to change.");
    EXPECT_EQ(statuses.back(), "Planning timing");

    // Code authoring and a vague request take the same road here (the model always says "mutation").
    Outcome code;
    QVAIPluginAgent::runCodeAuthoring("make it look like flowing water", "Lumeth", "", "{}", 4, "Basic", "", "",
                                      code.completion());
    code.await();

    // The drawing plug-in's targeted edit returns the model's text as it came.
    Outcome targeted;
    QVAIPluginAgent::runSkorraTargeted("make the circle red", "Skorra", {"Fill Color"}, "Fill Color -> rgba",
                                       "Circle 1", 2, false, targeted.completion());
    targeted.await();
    ASSERT_TRUE(targeted.result) << targeted.error->message;
    EXPECT_EQ(targeted.result->kind(), AIPluginResultKind::mutation);
    EXPECT_EQ(nlohmann::json::parse(*targeted.result->mutationJSON()), nlohmann::json::parse(kReply));
    EXPECT_EQ(statuses.back(), "Planning edit");

    Outcome vague;
    QVAIPluginAgent::runSkorraTargeted("make it better", "Skorra", {}, "", "", 2, false, vague.completion());
    vague.await();

    // The helper killed between runs: the client reconnects (the wake starts a helper again) or
    // fails; either way the run ends with exactly one completion.
    ::kill(startedHelper, SIGKILL);
    int status;
    ::waitpid(startedHelper, &status, 0);
    startedHelper = -1;
    settings.set(std::string(QVAIEngine::kHelperPathKey), (folder / "no-helper").string());
    Outcome failed;
    QVAIPluginAgent::run("grow the radius", "Ripple", "", timeline, 4, "Basic", false, failed.completion());
    failed.await();
    if (failed.error) {
        EXPECT_FALSE(failed.error->message.empty());
    }
}

}  // namespace
}  // namespace vantrel
