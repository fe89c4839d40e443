/*
 * Keeps one stop token per thread. Each Scope swaps its token in and puts the previous one back,
 * so scopes can nest.
 */
#include "VantrelAILocal/HelperTask.hpp"

#include <utility>

namespace vantrel::HelperTask {

namespace {
thread_local std::stop_token current;
}

Scope::Scope(std::stop_token token) : previous_(std::exchange(current, std::move(token))) {}

Scope::~Scope() { current = std::move(previous_); }

std::stop_token currentStopToken() { return current; }

}  // namespace vantrel::HelperTask
