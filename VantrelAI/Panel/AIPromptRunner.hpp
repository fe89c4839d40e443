#pragma once

#include "VantrelAI/Requests/AIRouter.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace vantrel {

class AIDraftState;
class AIRecentPrompts;
class DispatchQueue;

// Runs the prompts that the workflow extension's AI panel routes itself: one request to the active
// provider that comes back as an answer (streamed into the draft state as it arrives) or as a
// transform instruction (handed to the host).
//
// Runs are serialised: a run starts only when no other is under way, and Stop ends the current
// run at once. A stopped run's request may still finish later; its answer, its error and its
// streamed text are dropped, so it never changes what a newer run shows. The helper's jobs are
// cancelled before any later run reaches it.
//
// Process-wide (shared()), so a run goes on when the popover closes and a popover opened later
// shows it. Main thread; requests run on a background queue.
class AIPromptRunner : public std::enable_shared_from_this<AIPromptRunner> {
public:
    // Routes a prompt and hands each answer-so-far to the callback on the main thread. Blocking;
    // called on a background queue. Throws to fail the run.
    using Route = std::function<AIIntent(const std::string& prompt, int selectedCount,
                                         const std::string& productContext,
                                         const std::function<void(const std::string&)>& onAnswerChunk)>;

    struct Services {
        Route route;                             // AIRouter::routeStreaming when empty
        std::function<void()> cancelActiveJobs;  // blocking; the helper client's when empty
    };

    static AIPromptRunner& shared();
    static std::shared_ptr<AIPromptRunner> create(AIDraftState& draft, AIRecentPrompts& recents, Services services);

    // A run's request is under way and was not stopped.
    bool isRunning() const { return running_; }

    // Starts a run of the trimmed prompt: clears the last run's error, flags and answer and marks
    // the draft as routing. A transform instruction empties the prompt field and goes to
    // onTransform; an answer lands in pendingAnswer; a failure in routingError. Returns false, and
    // changes nothing, while another run is under way.
    bool start(const std::string& prompt, int selectedCount, const std::string& productContext,
               std::function<void(const std::string& instruction)> onTransform);

    // The user's Stop: the run ends now (routing, progress line) and the helper is asked to cancel
    // its jobs in the background.
    void stop();

private:
    AIPromptRunner(AIDraftState& draft, AIRecentPrompts& recents, Services services);
    bool isCurrent(std::uint64_t run) const { return running_ && run == generation_; }
    void answerArrived(std::uint64_t run, const std::string& answerSoFar);
    void finish(std::uint64_t run, const std::string& prompt, const std::optional<AIIntent>& intent,
                const std::optional<std::string>& failure,
                const std::function<void(const std::string&)>& onTransform);

    AIDraftState& draft_;
    AIRecentPrompts& recents_;
    Services services_;
    bool running_ = false;
    std::uint64_t generation_ = 0;
    // Tells the current run's request, if not yet sent, never to go out.
    std::shared_ptr<std::atomic<bool>> currentStopped_;
    // The last Stop's cancel request; the next run's request waits for it.
    std::shared_future<void> pendingCancel_;
};

}  // namespace vantrel
