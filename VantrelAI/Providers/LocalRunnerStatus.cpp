/*
 * Sends a status line to the sink held in a per-thread slot, which nested bindings save and
 * restore like a stack, or else to the shared draft state.
 */
#include "VantrelAI/Providers/LocalRunnerStatus.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/State/AIDraftState.hpp"

namespace vantrel::LocalRunnerStatus {

namespace {
thread_local std::optional<Sink> boundSink;
}

Binding::Binding(Sink sink) : previous_(std::move(boundSink)) { boundSink = std::move(sink); }

// Puts the outer sink back, so bindings must end in reverse order on their own thread.
Binding::~Binding() { boundSink = std::move(previous_); }

std::optional<Sink> currentSink() { return boundSink; }

void report(const std::string& line) {
    if (boundSink) {
        (*boundSink)(line);
        return;
    }
    DispatchQueue::main().sync([&] { AIDraftState::shared().routingStatus = line; });
}

}  // namespace vantrel::LocalRunnerStatus
