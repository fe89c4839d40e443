/*
 * Tests one prompt run from the typed text to its outcome. The tab model starts the run, and the
 * draft and the recent prompts, given to both tab and runner, show what came of it. Local replies
 * stream from a scripted model's threads and cloud replies from a fake HTTP server, so a test
 * starts a run and then pumps the main queue until the expected state appears. A test calls use()
 * before it touches the tab, which is null until then. The local runner and the active provider
 * are process-wide, so the fixture puts the old ones back.
 */
#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Panel/AIActionTabModel.hpp"
#include "VantrelAI/Panel/AIPromptRunner.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIRecentPrompts.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/VantrelAI/Requests/FakeProviders.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using PrimaryKind = AIActionTabModel::PrimaryKind;

// A local model that streams scripted pieces from a thread of its own. A held reply waits after
// its pieces until the test releases it or the helper's jobs are cancelled, which fails it.
class ScriptedLocalModel : public LocalLLMRunner {
public:
    struct Reply {
        std::vector<std::string> pieces;
        bool held = false;
        // Ends the stream with this error after the pieces were yielded. A held reply gets this
        // far only when released, since a cancel ends it earlier with an error of its own.
        std::optional<std::string> failure;
    };
    static Reply streamed(std::vector<std::string> pieces) { return {std::move(pieces), false, std::nullopt}; }
    static Reply held(std::vector<std::string> pieces) { return {std::move(pieces), true, std::nullopt}; }

    // The cancel comes first because a held job would otherwise wait forever and block its join.
    // The joins run without the mutex, which the job threads still need in order to finish.
    ~ScriptedLocalModel() override {
        cancelJobs();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    // Replies are taken in the order scripted, one for each streaming request, so a reply must be
    // queued before the run that should get it.
    void script(Reply reply) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }
    // Each affects the jobs started before it, as with the helper.
    void release() {
        std::lock_guard lock(mutex_);
        // A count rather than a flag, so that an old release cannot let a later job through. A job
        // started at count 0 wakes at 1; one started after that remembers 1 and waits for 2.
        ++releases_;
        changed_.notify_all();
    }
    void cancelJobs() {
        std::lock_guard lock(mutex_);
        ++cancels_;
        changed_.notify_all();
    }
    // Counts the calls, not the jobs they ended: one call wakes all held jobs started before it.
    int cancels() {
        std::lock_guard lock(mutex_);
        return cancels_;
    }
    // A thread stays in the list after its job ended, until the destructor joins it, so this is
    // the number of jobs ever started and not of those running.
    std::size_t jobsStarted() {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }

    // A request without streaming gets an empty text at once and uses up no scripted reply.
    std::string complete(const std::string&, const std::string&, const std::string&, const std::optional<std::string>&,
                         bool) override {
        return {};
    }

    std::shared_ptr<TextChunkStream> completeStreaming(const std::string&, const std::string&,
                                                       const std::string&) override {
        auto stream = std::make_shared<TextChunkStream>();
        // Held while the reply is taken, the counters are copied and the thread is added, so a
        // release or cancel from another thread falls clearly before or after the start of this
        // job.
        std::lock_guard lock(mutex_);
        Reply reply = replies_.empty() ? streamed({"(unscripted)"}) : replies_.front();
        if (!replies_.empty()) {
            replies_.pop_front();
        }
        // The counters are copied here, on the calling thread. Read inside the new thread, they
        // could already include a release made just after the start, and the job would wait for
        // one more that never comes. The thread shares ownership of the stream, so it can go on
        // yielding if the caller lets go of it.
        threads_.emplace_back([this, stream, reply, releases = releases_, cancels = cancels_] {
            for (const std::string& piece : reply.pieces) {
                stream->yield(piece);
            }
            std::unique_lock lock(mutex_);
            if (reply.held) {
                // The condition also covers a release or cancel that came before the wait began,
                // while the pieces were still being yielded; its notification alone would be lost.
                changed_.wait(lock, [&] { return releases_ > releases || cancels_ > cancels; });
                // Checked before the normal end, so a cancel wins when both a release and a cancel
                // arrived before the thread woke.
                if (cancels_ > cancels) {
                    stream->finish(std::make_exception_ptr(std::runtime_error("The job was cancelled.")));
                    return;
                }
            }
            reply.failure ? stream->finish(std::make_exception_ptr(std::runtime_error(*reply.failure)))
                          : stream->finish();
        });
        return stream;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Reply> replies_;
    std::vector<std::thread> threads_;
    int releases_ = 0;
    int cancels_ = 0;
};

// The real router against a scripted provider: the local model above, or the cloud APIs on a
// local HTTP server. The tab's key state and the router's active provider are set together.
class AIPromptRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs what an earlier test left on the main queue before this test's state is in place.
        drainMainQueue();
        model = std::make_shared<ScriptedLocalModel>();
        previousRunner = LocalLLM::runner();
        LocalLLM::setRunner(model);
    }
    void TearDown() override {
        // The tab goes before the queue is pumped again, so the last steps of a run no longer meet
        // a live tab held by the fixture.
        tab.reset();
        // Whatever a test left under way ends before the model goes.
        model->cancelJobs();
        // The result is ignored: a run that does not end within a second does not fail the test
        // here.
        runMainQueueUntil([this] { return !runner->isRunning(); }, 1s);
        LocalLLM::setRunner(previousRunner);
        AIKeyState::shared().activeProvider = savedActive;
    }

    // Builds a new key state and tab over the same draft, recent prompts and runner. A second call
    // within a test therefore changes provider and selection but keeps the typed prompt.
    void use(AIProvider provider, bool pluginMode = false, int selectedCount = 2) {
        AIKeyState::shared().activeProvider = provider;
        AIKeyState::Environment environment;
        environment.settings = &settings;
        environment.providersWithKeys = [provider] { return std::vector<AIProvider>{provider}; };
        // Stored before the key state is created from the same settings, so that it can find this
        // provider there.
        settings.set(std::string(AIKeyState::kActiveProviderKey), std::string(rawValue(provider)));
        keyState = AIKeyState::create(std::move(environment));
        AIActionTabModel::Inputs inputs;
        inputs.selectedCount = selectedCount;
        inputs.productContext = "Caption Editor";
        inputs.isPluginMode = pluginMode;
        // Collects what reaches the host: the text of a transform after a model run, or the typed
        // prompt itself in plug-in mode.
        inputs.onRun = [this](const std::string& text) { handedOn.push_back(text); };
        AIActionTabModel::Services services;
        services.runner = runner.get();
        // Answers at once with a number the test sets, which is independent of the jobs the
        // scripted model really runs.
        services.activeJobCount = [this](std::function<void(std::int64_t)> reply) {
            ++jobCountQueries;
            reply(helperJobs);
        };
        services.pollInterval = 20ms;
        tab = AIActionTabModel::create(draft, recents, *keyState, std::move(inputs), std::move(services));
    }

    // Replaces the whole prompt. As with real typing, the change also clears the mark of a
    // completed mutation.
    void type(const std::string& prompt) { draft.prompt = prompt; }
    // Returns as soon as the condition holds; 20 seconds is only the limit after which it gives up
    // and the caller's assertion fails.
    bool pumpUntil(const std::function<bool()>& condition) { return runMainQueueUntil(condition, 20s); }

    testing::TemporaryFolder folder;
    UserDefaults settings{"com.vantrel", folder / "config"};
    AIDraftState draft;
    AIRecentPrompts recents{settings};
    std::shared_ptr<ScriptedLocalModel> model;
    std::shared_ptr<LocalLLMRunner> previousRunner;
    // Read while the fixture is constructed, before use() changes the shared provider.
    AIProvider savedActive = AIKeyState::shared().activeProvider.get();
    // The runner is created before SetUp makes the model. That works because the callback looks up
    // the model through the fixture when a cancel is asked for, not when the callback is made.
    std::shared_ptr<AIPromptRunner> runner = AIPromptRunner::create(
        draft, recents, {{}, [this] { model->cancelJobs(); }});
    std::shared_ptr<AIKeyState> keyState;
    std::shared_ptr<AIActionTabModel> tab;
    std::vector<std::string> handedOn;
    int jobCountQueries = 0;
    std::int64_t helperJobs = 0;
};

TEST_F(AIPromptRunTest, StreamsAnAnswerIntoTheDraftThenKeepsTheFinalOne) {
    use(AIProvider::local);
    // The label is split over two pieces, "Ans" and "wer: ", so it has to be recognised across
    // their border. Together the pieces read "Answer: It exports SRT.", of which the draft shows
    // "It exports SRT.". Holding the reply keeps the stream open after the last piece, so the
    // state in between can be checked.
    model->script(ScriptedLocalModel::held({"Ans", "wer: ", "It exports ", "SRT."}));
    std::vector<std::string> shown;
    auto watch = draft.pendingAnswer.subscribe([&](const std::optional<std::string>& answer) {
        if (answer) shown.push_back(*answer);
    });
    // Left over on purpose, to show that starting a run clears it.
    draft.routingError = "old failure";
    type("  what formats?\n");
    tab->runIfPossible();
    EXPECT_TRUE(draft.isRouting.get());
    EXPECT_EQ(draft.routingError.get(), std::nullopt);
    EXPECT_EQ(tab->primaryButton().kind, PrimaryKind::routing);
    EXPECT_EQ(tab->primaryButton().label, "Thinking");
    EXPECT_TRUE(tab->showsLocalRunControls());

    ASSERT_TRUE(pumpUntil([&] { return draft.pendingAnswer.get() == "It exports SRT."; }));
    EXPECT_FALSE(draft.isRouting.get()) << "the first answer text ends the progress line";
    EXPECT_TRUE(draft.didAnswerQuestion.get());
    EXPECT_EQ(tab->primaryButton().kind, PrimaryKind::ready);
    EXPECT_FALSE(tab->primaryButton().enabled) << "no second run while the answer still streams";
    // No reply is scripted for a second run; it would be served "(unscripted)" in place of the
    // answer expected below.
    tab->runIfPossible();
    EXPECT_TRUE(runner->isRunning());

    model->release();
    ASSERT_TRUE(pumpUntil([&] { return !runner->isRunning(); }));
    EXPECT_EQ(draft.pendingAnswer.get(), "It exports SRT.");
    // Recorded without the surrounding spaces and line break that were typed.
    EXPECT_EQ(recents.prompts.get(), std::vector<std::string>{"what formats?"});
    EXPECT_TRUE(handedOn.empty());
    for (const std::string& text : shown) {
        EXPECT_EQ(text.find("Answer:"), std::string::npos) << "the label never shows, also while streaming";
    }
    EXPECT_TRUE(tab->primaryButton().enabled);
}

TEST_F(AIPromptRunTest, HandsATransformToTheHostAndEmptiesTheField) {
    use(AIProvider::local);
    model->script(ScriptedLocalModel::streamed({"<TRANSFORM>", "translate to german", "</TRANSFORM>"}));
    std::vector<std::optional<std::string>> answers;
    auto watch = draft.pendingAnswer.subscribe([&](const std::optional<std::string>& answer) { answers.push_back(answer); });
    type("can you translate these to german?");
    tab->runIfPossible();
    ASSERT_TRUE(pumpUntil([&] { return !handedOn.empty(); }));
    EXPECT_EQ(handedOn, std::vector<std::string>{"translate to german"});
    EXPECT_EQ(draft.prompt.get(), "");
    EXPECT_FALSE(draft.isRouting.get());
    // One notification without a value: the transform's text does not pass through the pending
    // answer, not even in part while it streams.
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt})) << "no answer card for a transform";
    // The list keeps the words the user typed, not the shorter instruction handed to the host.
    EXPECT_EQ(recents.prompts.get(), std::vector<std::string>{"can you translate these to german?"});

    // The host applies the change: the button reads Done until the user types again.
    draft.didCompleteMutation = true;
    EXPECT_EQ(tab->primaryButton().kind, PrimaryKind::done);
    EXPECT_TRUE(tab->primaryButton().enabled);
    type("x");
    EXPECT_FALSE(draft.didCompleteMutation.get());
    EXPECT_EQ(tab->primaryButton().kind, PrimaryKind::ready);
}

TEST_F(AIPromptRunTest, ACloudFailureShowsUnderTheFieldAndIsNotRecorded) {
    testing::FakeProviderServer server;
    testing::ScopedProviderKeys keys;
    use(AIProvider::anthropic, false, 0);
    server.reply(401, R"({"error":"invalid x-api-key"})");
    type("what is this?");
    tab->runIfPossible();
    EXPECT_FALSE(tab->showsLocalRunControls()) << "no Stop on a cloud provider";
    ASSERT_TRUE(pumpUntil([&] { return !runner->isRunning(); }));
    EXPECT_EQ(draft.routingError.get(), R"(HTTP 401: {"error":"invalid x-api-key"})");
    EXPECT_FALSE(draft.isRouting.get());
    EXPECT_TRUE(recents.prompts.get().empty());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this text. The 0 in the text is the selection count given to use().
    EXPECT_EQ(server.last().body["messages"][0]["content"].get<std::string>().rfind("Instruction: [0 item(s) selected]", 0),
              0u);
    EXPECT_EQ(jobCountQueries, 0) << "the helper is never asked during a cloud run";
}

TEST_F(AIPromptRunTest, StopEndsTheRunAndItsLateRepliesNeverReachTheNextRun) {
    use(AIProvider::local);
    helperJobs = 2;
    model->script(ScriptedLocalModel::held({}));
    type("summarise the project");
    tab->runIfPossible();
    // Waits for the request to start as well as for the job count. If the stop came before the
    // request, the held reply would stay first in the script and the second run would get it.
    ASSERT_TRUE(pumpUntil([&] { return draft.localJobCount.get() == 2 && model->jobsStarted() == 1; }));
    EXPECT_EQ(tab->jobCountText(), "2 running");

    draft.routingStatus = "Loading model";
    tab->stop();
    EXPECT_FALSE(draft.isRouting.get());
    EXPECT_EQ(draft.routingStatus.get(), std::nullopt);
    EXPECT_TRUE(draft.cancelRequested);
    EXPECT_FALSE(tab->showsLocalRunControls());
    // The stub still reports 2 jobs, so this zero comes from the stop and not from another query.
    ASSERT_TRUE(pumpUntil([&] { return draft.localJobCount.get() == 0; }));

    // A new run at once: its request waits for the cancel, so the helper never cancels it.
    model->script(ScriptedLocalModel::streamed({"Second answer."}));
    type("try again");
    tab->runIfPossible();
    EXPECT_FALSE(draft.cancelRequested) << "a new run starts without the old cancel";
    ASSERT_TRUE(pumpUntil([&] { return !runner->isRunning(); }));
    EXPECT_EQ(draft.pendingAnswer.get(), "Second answer.");
    EXPECT_EQ(draft.routingError.get(), std::nullopt) << "the stopped run's failure stays silent";
    // The cancel belongs to the stop; the second run ends normally and adds none.
    EXPECT_EQ(model->cancels(), 1);
    EXPECT_EQ(recents.prompts.get(), std::vector<std::string>{"try again"});

    // Stopped alone, a run's failure resets the cancel flag and shows nothing.
    model->script(ScriptedLocalModel::held({}));
    type("third");
    tab->runIfPossible();
    ASSERT_TRUE(pumpUntil([&] { return model->jobsStarted() == 3; })) << "a request not yet sent is never sent";
    tab->stop();
    ASSERT_TRUE(pumpUntil([&] { return !draft.cancelRequested; }));
    EXPECT_EQ(draft.routingError.get(), std::nullopt);
    // The third run also removed the second run's answer, although it brought none of its own.
    EXPECT_EQ(draft.pendingAnswer.get(), std::nullopt);
    EXPECT_FALSE(draft.isRouting.get());
}

TEST_F(AIPromptRunTest, PluginModeHandsTheTrimmedPromptToTheHost) {
    use(AIProvider::anthropic, /*pluginMode=*/true);
    EXPECT_EQ(tab->selectionLine(), std::nullopt);
    draft.didAnswerQuestion = true;
    type("  make it glow \n");
    // Set again after typing, so that it is true when the run starts and the check below shows
    // that the run clears it.
    draft.didAnswerQuestion = true;
    tab->runIfPossible();
    // Checked without pumping, because in this mode the prompt is handed over within the call.
    EXPECT_EQ(handedOn, std::vector<std::string>{"make it glow"});
    EXPECT_EQ(recents.prompts.get(), std::vector<std::string>{"make it glow"});
    EXPECT_FALSE(draft.isRouting.get()) << "the host reports routing itself";
    EXPECT_FALSE(draft.didAnswerQuestion.get());
    EXPECT_EQ(draft.prompt.get(), "  make it glow \n") << "the host clears the field";
    EXPECT_FALSE(runner->isRunning());

    draft.isRouting = true;
    tab->runIfPossible();
    EXPECT_EQ(handedOn.size(), 1u) << "Return while the host routes does nothing";
}

TEST_F(AIPromptRunTest, FooterAndSelectionTexts) {
    use(AIProvider::anthropic, false, 3);
    EXPECT_EQ(tab->selectionLine()->text, "3 selected \u00b7 transforms apply here");
    EXPECT_TRUE(tab->selectionLine()->hasSelection);
    EXPECT_EQ(tab->providerWarning(), std::nullopt);
    type(" \n ");
    EXPECT_FALSE(tab->canRun());
    EXPECT_FALSE(tab->primaryButton().enabled);
    // Calls the run directly, since the model has to refuse a blank prompt itself and not rely on
    // the disabled button.
    tab->runIfPossible();
    EXPECT_FALSE(runner->isRunning());

    use(AIProvider::openai, false, 0);
    EXPECT_EQ(tab->selectionLine()->text, "No selection \u00b7 transforms unavailable, questions still work");
    EXPECT_FALSE(tab->selectionLine()->hasSelection);
    keyState->configuredProviders = std::vector<AIProvider>{};
    EXPECT_EQ(tab->providerWarning(), "No key for ChatGPT");
    type("hello");
    EXPECT_FALSE(tab->primaryButton().enabled);
    // The list of configured providers is still empty; the warning's wording follows the active
    // provider, a key for a cloud provider and a model for the local one.
    keyState->activeProvider = AIProvider::local;
    EXPECT_EQ(tab->providerWarning(), "No model selected");
}

}  // namespace
}  // namespace vantrel
