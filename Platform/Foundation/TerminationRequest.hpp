#pragma once

#include <chrono>
#include <optional>

namespace vantrel {

// A request from outside to stop (SIGTERM, or SIGINT from a terminal) that the program answers in
// its own time: it notices the request (a descriptor turns readable, the signal's number is there
// to ask for) and ends its own way, saving or removing what it would on a normal end. A program
// whose main thread is busy, or blocked, cannot answer; so once the grace period after the first
// signal has passed, or at a second signal, the process is ended by the signal's default action,
// and its parent sees which signal ended it.
//
// Any thread; the handlers are per process.
namespace TerminationRequest {

// How long a program has to end on its own after the first signal, unless it asks for longer.
inline constexpr std::chrono::milliseconds kGracePeriod{3000};

// Installs the handlers of SIGTERM and SIGINT with the grace period a program needs to wind down
// (a window quits its event loop; a batch run stops its work and removes its files); later calls
// do nothing and return the same value. A
// signal the program was started with ignored (a background job's Control-C) stays ignored. The
// descriptor becomes readable at the first signal and stays so (an event loop may watch it); -1
// when it could not be made, and then the default actions stay: a signal ends the process at once.
int install(std::chrono::milliseconds gracePeriod = kGracePeriod);

// The number of the first signal that came; nothing before one came.
std::optional<int> signalNumber();

// Ends the process by the signal's default action, as though no handler had been installed.
[[noreturn]] void endBy(int signalNumber);

}  // namespace TerminationRequest

}  // namespace vantrel
