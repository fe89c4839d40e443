#pragma once

#include "VantrelAI/Providers/LocalLLMRunner.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

// The process's local model services: the runner every local request uses, the helper's job
// count and job cancel for the AI panel, and the clean-up of model answers.
namespace LocalLLM {

// The runner that local requests use, or nothing when the local provider is unavailable in this
// process. Chosen once, on the first call from any thread: the helper client for the app-group
// socket, or nothing when the process has no app-group socket path. Any thread.
std::shared_ptr<LocalLLMRunner> runner();
// Replaces the runner (nothing makes local unavailable). Any thread.
void setRunner(std::shared_ptr<LocalLLMRunner> runner);

// Asks the helper how many jobs it runs and hands the count to `callback` on the main thread:
// at once with 0 when the runner is not the helper client, else later, with 0 when the helper
// can't be asked. Never wakes the helper and never blocks. Main thread.
void activeJobCount(std::function<void(std::int64_t)> callback);
// Asks the helper to cancel its jobs, off the calling thread; returns at once. Failures are
// ignored and the helper is never woken. Any thread.
void cancelActiveJobs();

// The answer without its thinking block: everything up to and including the first "</think>" goes,
// and the rest is trimmed of white space and line breaks. An answer without that closing marker
// is only trimmed, opening marker and all.
std::string stripThink(std::string_view answer);

}  // namespace LocalLLM

}  // namespace vantrel
