/*
 * Runs one prompt at a time and writes its progress into the shared draft state. The request is
 * made on a background queue; start, stop and finish work on the main thread. Each start takes a
 * new generation number, and answerArrived and finish use it to drop what comes from a run that
 * was stopped or replaced. A stop also leaves behind a future that the next request waits on, so
 * the cancel has ended before that request goes out.
 */
#include "VantrelAI/Panel/AIPromptRunner.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Providers/SharedHelperRunner.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIRecentPrompts.hpp"

namespace vantrel {

namespace {

void cancelHelperJobs() {
    // The cast gives null when the local runner is of another type, and then there is nothing to
    // cancel.
    if (auto helper = std::dynamic_pointer_cast<SharedHelperRunner>(LocalLLM::runner())) {
        helper->cancelActiveJobs();
    }
}

}  // namespace

AIPromptRunner& AIPromptRunner::shared() {
    // Kept for the life of the process: requests still under way at exit hold it weakly.
    static auto* runner = new std::shared_ptr<AIPromptRunner>(create(AIDraftState::shared(), AIRecentPrompts::shared(), {}));
    return **runner;
}

std::shared_ptr<AIPromptRunner> AIPromptRunner::create(AIDraftState& draft, AIRecentPrompts& recents,
                                                       Services services) {
    return std::shared_ptr<AIPromptRunner>(new AIPromptRunner(draft, recents, std::move(services)));
}

AIPromptRunner::AIPromptRunner(AIDraftState& draft, AIRecentPrompts& recents, Services services)
    : draft_(draft), recents_(recents), services_(std::move(services)) {
    if (!services_.route) {
        services_.route = [](const std::string& prompt, int selectedCount, const std::string& productContext,
                             const std::function<void(const std::string&)>& onAnswerChunk) {
            return AIRouter::routeStreaming(prompt, selectedCount, productContext, onAnswerChunk);
        };
    }
    if (!services_.cancelActiveJobs) {
        services_.cancelActiveJobs = cancelHelperJobs;
    }
}

bool AIPromptRunner::start(const std::string& prompt, int selectedCount, const std::string& productContext,
                           std::function<void(const std::string&)> onTransform) {
    if (running_) {
        return false;
    }
    running_ = true;
    // The number goes with the request and comes back with its chunks and its outcome. If run 3 is
    // stopped and run 4 started, whatever arrives with 3 fails isCurrent.
    const std::uint64_t run = ++generation_;
    draft_.routingError = std::nullopt;
    draft_.didCompleteMutation = false;
    draft_.didAnswerQuestion = false;
    draft_.cancelRequested = false;
    draft_.isRouting = true;
    draft_.pendingAnswer = std::nullopt;

    // Each run has a flag of its own. Resetting one shared flag for a new run would let a stopped
    // request, still waiting to be sent, go out after all.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    currentStopped_ = stopped;
    std::weak_ptr<AIPromptRunner> weak = weak_from_this();
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([weak, run, stopped, prompt, selectedCount, productContext, route = services_.route,
                gate = pendingCancel_, onTransform = std::move(onTransform)] {
            // The future is invalid until the first stop, so the first run has nothing to wait
            // for. The wait blocks this background job, not the main thread.
            if (gate.valid()) {
                gate.wait();
            }
            std::optional<AIIntent> intent;
            std::optional<std::string> failure;
            try {
                // Checked after the wait, so a stop that came during it still counts. The throw
                // takes the ordinary failure path, which brings the run to finish like any other.
                if (stopped->load()) {
                    throw std::runtime_error("The request was stopped before it was sent.");
                }
                intent = route(prompt, selectedCount, productContext, [weak, run](const std::string& answerSoFar) {
                    if (auto self = weak.lock()) {
                        self->answerArrived(run, answerSoFar);
                    }
                });
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                // Covers thrown values that are not std::exception; without it they would escape
                // the job and finish would never be queued.
                failure = "The request failed.";
            }
            DispatchQueue::main().async([weak, run, prompt, intent, failure, onTransform] {
                if (auto self = weak.lock()) {
                    self->finish(run, prompt, intent, failure, onTransform);
                }
            });
        });
    return true;
}

void AIPromptRunner::stop() {
    draft_.cancelRequested = true;
    draft_.isRouting = false;
    draft_.routingStatus = std::nullopt;
    // From here isCurrent is false for the stopped run, and start accepts a new one without
    // waiting for the old request to return.
    running_ = false;
    if (currentStopped_) {
        currentStopped_->store(true);
    }
    auto done = std::make_shared<std::promise<void>>();
    pendingCancel_ = done->get_future().share();
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([cancel = services_.cancelActiveJobs, done] {
            try {
                cancel();
            } catch (...) {
                // Cancelling is a courtesy to the helper; the run is already over for the user.
            }
            // Set after the try block, so the waiting run is released once cancel has returned or
            // thrown, and not earlier.
            done->set_value();
        });
}

void AIPromptRunner::answerArrived(std::uint64_t run, const std::string& answerSoFar) {
    if (!isCurrent(run)) {
        return;
    }
    // The first chunk ends the routing display, but running_ stays true until finish, so start
    // still refuses a second run while the answer streams in.
    draft_.isRouting = false;
    draft_.didAnswerQuestion = true;
    // Each chunk carries the whole answer so far, so it replaces the text and is not appended.
    draft_.pendingAnswer = answerSoFar;
}

void AIPromptRunner::finish(std::uint64_t run, const std::string& prompt, const std::optional<AIIntent>& intent,
                            const std::optional<std::string>& failure,
                            const std::function<void(const std::string&)>& onTransform) {
    if (!isCurrent(run)) {
        // A stopped run's failure ends the cancel it caused, unless a newer run has begun since.
        if (run == generation_ && failure) {
            draft_.cancelRequested = false;
        }
        return;
    }
    running_ = false;
    if (!intent) {
        if (failure) {
            // The panel shows the start of it on one line; the log keeps it whole.
            Logger("com.vantrel", "ai").error("AI run failed: " + *failure);
        }
        draft_.isRouting = false;
        // Text streamed before the failure stays in pendingAnswer; only the error is added.
        draft_.routingError = failure;
        return;
    }
    // Reached only with an intent, so failed and stopped prompts don't enter the recent list.
    recents_.record(prompt);
    if (intent->kind == AIIntent::Kind::transform) {
        draft_.prompt = "";
        // The handler is called before isRouting is cleared, so the draft still shows a run while
        // the host takes the instruction.
        if (onTransform) {
            onTransform(intent->text);
        }
        draft_.isRouting = false;
    } else {
        draft_.isRouting = false;
        // The final text replaces the last streamed one, and also fills the answer in when no
        // chunk came.
        draft_.pendingAnswer = intent->text;
        draft_.didAnswerQuestion = true;
    }
}

}  // namespace vantrel
