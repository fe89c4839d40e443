/*
 * Holds the one runner that local requests in this process share, and passes job queries and
 * cancels on to it when it is the helper client. The runner sits in a slot guarded by a mutex;
 * callers get their own shared pointer, so one replaced by setRunner lives on until its last user
 * lets go. Calls to the helper run on background queues, and the job count comes back on the main
 * queue.
 */
#include "VantrelAI/Providers/LocalLLM.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Providers/SharedHelperRunner.hpp"

#include <mutex>

namespace vantrel::LocalLLM {

namespace {

std::shared_ptr<LocalLLMRunner> defaultRunner() {
    static const Logger log("com.vantrel", "ai.helper");
    if (auto helper = SharedHelperRunner::create()) {
        log.notice("LocalLLM: shared out-of-process helper (app-group)");
        return helper;
    }
    log.error("LocalLLM: no app-group socket; local disabled (install Vesk)");
    return nullptr;
}

struct RunnerSlot {
    std::mutex mutex;
    std::shared_ptr<LocalLLMRunner> runner;
};

RunnerSlot& slot() {
    // Built on first use, so the first reader (from any thread) picks the runner exactly once.
    static RunnerSlot* chosen = [] {
        // Never deleted, so the mutex and runner stay usable for threads still running while the
        // process exits.
        auto* made = new RunnerSlot;
        made->runner = defaultRunner();
        return made;
    }();
    return *chosen;
}

// Gives nothing both when there is no runner and when setRunner installed one of another type.
std::shared_ptr<SharedHelperRunner> helperClient() {
    return std::dynamic_pointer_cast<SharedHelperRunner>(runner());
}

}  // namespace

std::shared_ptr<LocalLLMRunner> runner() {
    auto& current = slot();
    std::lock_guard lock(current.mutex);
    return current.runner;
}

void setRunner(std::shared_ptr<LocalLLMRunner> replacement) {
    auto& current = slot();
    std::lock_guard lock(current.mutex);
    current.runner = std::move(replacement);
}

void activeJobCount(std::function<void(std::int64_t)> callback) {
    auto helper = helperClient();
    if (!helper) {
        callback(0);
        return;
    }
    DispatchQueue::global(DispatchQueue::QualityOfService::utility)
        .async([helper, callback = std::move(callback)] {
            const std::int64_t count = helper->activeJobCount();
            DispatchQueue::main().async([callback, count] { callback(count); });
        });
}

void cancelActiveJobs() {
    auto helper = helperClient();
    if (!helper) {
        return;
    }
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([helper] { helper->cancelActiveJobs(); });
}

// For example, "<think>a</think> Yes" gives "Yes"; a second closing marker would stay in the text.
std::string stripThink(std::string_view answer) {
    constexpr std::string_view closing = "</think>";
    if (auto found = answer.find(closing); found != std::string_view::npos) {
        answer.remove_prefix(found + closing.size());
    }
    return trimWhitespaceAndNewlines(answer);
}

}  // namespace vantrel::LocalLLM
