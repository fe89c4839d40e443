#pragma once

// Internal to Platform/LM: what a container holds, shared by the container, its sessions and the
// buffer cache. The runtime's types are only declared here, so this header pulls in no engine.

#include "Platform/LM/ModelContainer.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

struct llama_model;
struct llama_context;

namespace vantrel {

struct ModelContainer::Impl {
    std::filesystem::path file;
    llama_model* model = nullptr;  // owned; freed after every cached context of it
    std::optional<std::string> chatTemplate;
    int trainedContextLength = 0;
    // Bytes of key-value cache per token of context at 16-bit precision, for size estimates.
    std::int64_t kvBytesPerToken = 0;
    int headDimension = 0;

    ~Impl();
};

namespace lm {

// The shape a generation needs of a context; a cached context serves when it is at least as big.
struct ContextShape {
    int contextTokens = 0;
    int batchTokens = 0;
    int kvType = 0;  // the runtime's element type of the key-value cache

    bool fits(const ContextShape& cached) const {
        return cached.kvType == kvType && cached.contextTokens >= contextTokens && cached.batchTokens >= batchTokens;
    }
};

// The process-wide buffer cache of idle contexts (see LMRuntime.hpp). Thread-safe.
// Takes a fitting idle context of this container out of the cache, or nothing.
llama_context* takeCachedContext(const ModelContainer::Impl& owner, const ContextShape& shape,
                                 ContextShape& cachedShape);
// Hands a context back after a generation; the cache keeps or frees it.
void returnContext(const ModelContainer::Impl& owner, llama_context* context, const ContextShape& shape,
                   std::int64_t estimatedBytes);
// Frees every cached context of a container that is going away.
void dropCachedContexts(const ModelContainer::Impl& owner);

// Starts the runtime once per process and quiets its log.
void initialiseRuntimeOnce();

// The stop token of the generation running on this thread, if any. A decode that a stop request
// aborts makes the runtime log errors; those are expected and not logged.
extern thread_local const std::stop_token* activeStop;

}  // namespace lm
}  // namespace vantrel
