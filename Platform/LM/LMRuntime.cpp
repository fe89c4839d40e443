/*
 * Keeps idle llama contexts in one process-wide list so later generations on the same model can
 * reuse them, and sets up the llama runtime and its logging. A generation takes a context out of
 * the list and puts it back afterwards, which may push out the ones idle longest. One mutex guards
 * the list, the byte total and the limit; contexts to be freed are gathered under the lock and
 * freed after it is released. A model's contexts must be dropped before the model itself is freed.
 */
#include "Platform/LM/LMRuntime.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/LM/ModelContainerImpl.hpp"

#include <llama.h>

#include <algorithm>
#include <limits>
#include <list>
#include <mutex>

namespace vantrel {

namespace lm {
// Declared ahead of its definition because the log callback reads it.
extern thread_local const std::stop_token* activeStop;
}  // namespace lm

namespace {

struct CachedContext {
    // Compared by address only. Entries must be gone before their owner is destroyed, or a later
    // model at the same address could match them.
    const ModelContainer::Impl* owner;
    llama_context* context;
    lm::ContextShape shape;
    // The estimate charged on return; the same value is subtracted on removal, which keeps
    // totalBytes equal to the sum over the entries.
    std::int64_t bytes;
};

// Idle contexts, least recently returned first.
struct BufferCache {
    std::mutex mutex;
    std::list<CachedContext> entries;
    std::int64_t totalBytes = 0;
    // Physical memory is unsigned, so it is capped before the conversion to keep the limit from
    // turning negative.
    std::int64_t limitBytes = static_cast<std::int64_t>(
        std::min<std::uint64_t>(ProcessInfo::physicalMemoryBytes(), std::numeric_limits<std::int64_t>::max()));

    // Removes entries, oldest first, until the total fits the limit; hands back what to free, so
    // the freeing happens outside the lock.
    std::vector<llama_context*> trimLocked() {
        // The caller must hold the mutex. With a limit of 1000 and entries of 400, 400 and 300,
        // the total of 1100 drops to 700 once the first is removed.
        std::vector<llama_context*> victims;
        while (totalBytes > limitBytes && !entries.empty()) {
            victims.push_back(entries.front().context);
            totalBytes -= entries.front().bytes;
            entries.pop_front();
        }
        return victims;
    }
};

BufferCache& cache() {
    // As it is never destroyed, a container torn down during process exit can still drop its
    // contexts.
    static BufferCache* instance = new BufferCache();  // lives until the process ends
    return *instance;
}

void freeAll(const std::vector<llama_context*>& contexts) {
    for (llama_context* context : contexts) {
        llama_free(context);
    }
}

void logFromRuntime(ggml_log_level level, const char* text, void*) {
    // The runtime narrates every load; only its failures are worth keeping.
    const bool stopping = lm::activeStop != nullptr && lm::activeStop->stop_requested();
    if (level == GGML_LOG_LEVEL_ERROR && !stopping) {
        static const Logger logger("com.vantrel", "lm.runtime");
        std::string message(text);
        // Runtime messages usually end in a newline, which the log entry does not need.
        while (!message.empty() && message.back() == '\n') {
            message.pop_back();
        }
        logger.error(message);
    }
}

}  // namespace

namespace lm {

// Null unless this thread is generating; it points at the token owned by that generation's call.
thread_local const std::stop_token* activeStop = nullptr;

void initialiseRuntimeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Installed before the backend starts, so messages from its start-up already pass through
        // the filter.
        llama_log_set(logFromRuntime, nullptr);
        llama_backend_init();
    });
}

// Chooses the smallest fitting context of this model: if 768 and 1024 tokens both fit, 768 is
// taken. The entry leaves the list, so no two generations can share a context. On a miss
// cachedShape is left untouched.
llama_context* takeCachedContext(const ModelContainer::Impl& owner, const ContextShape& shape,
                                 ContextShape& cachedShape) {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    auto best = c.entries.end();
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
        if (it->owner == &owner && shape.fits(it->shape) &&
            (best == c.entries.end() || it->shape.contextTokens < best->shape.contextTokens)) {
            best = it;
        }
    }
    if (best == c.entries.end()) {
        return nullptr;
    }
    llama_context* context = best->context;
    cachedShape = best->shape;
    c.totalBytes -= best->bytes;
    c.entries.erase(best);
    return context;
}

void returnContext(const ModelContainer::Impl& owner, llama_context* context, const ContextShape& shape,
                   std::int64_t estimatedBytes) {
    auto& c = cache();
    std::vector<llama_context*> victims;
    {
        std::lock_guard lock(c.mutex);
        // A context too large on its own is freed without disturbing the others. Otherwise it
        // joins at the back and older ones go first: with a limit of 1000, returning 400 beside an
        // idle 700 frees the 700.
        if (estimatedBytes > c.limitBytes) {
            victims.push_back(context);
        } else {
            c.entries.push_back({&owner, context, shape, estimatedBytes});
            c.totalBytes += estimatedBytes;
            victims = c.trimLocked();
        }
    }
    freeAll(victims);
}

// Contexts in use are not in the list and are unaffected, so the owner must have no generation
// running when it is being destroyed.
void dropCachedContexts(const ModelContainer::Impl& owner) {
    auto& c = cache();
    std::vector<llama_context*> victims;
    {
        std::lock_guard lock(c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end();) {
            if (it->owner == &owner) {
                victims.push_back(it->context);
                c.totalBytes -= it->bytes;
                it = c.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    freeAll(victims);
}

}  // namespace lm

namespace LMRuntime {

std::int64_t bufferCacheLimitBytes() {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    return c.limitBytes;
}

std::int64_t setBufferCacheLimitBytes(std::int64_t limitBytes) {
    auto& c = cache();
    std::vector<llama_context*> victims;
    std::int64_t previous = 0;
    {
        std::lock_guard lock(c.mutex);
        previous = c.limitBytes;
        // A negative limit counts as 0. Contexts still in use are measured against the new limit
        // when they are returned.
        c.limitBytes = std::max<std::int64_t>(limitBytes, 0);
        victims = c.trimLocked();
    }
    freeAll(victims);
    return previous;
}

void clearBufferCache() {
    auto& c = cache();
    std::vector<llama_context*> victims;
    {
        std::lock_guard lock(c.mutex);
        for (const auto& entry : c.entries) {
            victims.push_back(entry.context);
        }
        c.entries.clear();
        // Reset together with the entries, since the total must match the list.
        c.totalBytes = 0;
    }
    freeAll(victims);
}

std::int64_t bufferCacheBytes() {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    return c.totalBytes;
}

}  // namespace LMRuntime
}  // namespace vantrel
