#pragma once

// How the threads of the speech and language engines wait for each other (see OpenMPWaitPolicy.cpp).
// Only the layers that link an engine use this.

#include <optional>

namespace vantrel {

// Processor seconds the processors this process may run on have been busy (steal time left out),
// by the machine's counters; nothing where they cannot be read. What the computations' teams are
// sized by, for the benchmarks that report it.
std::optional<double> ownProcessorsBusySeconds();

// The threads an engine computation should ask for, at most `most` and at least one: all the
// processors this process may use, since the computation's team then follows the load while it runs
// (EngineComputation); where it cannot, as many as other programs leave free now.
int engineThreadsNow(int most);

// While one lives, an engine computation of up to `threads` threads runs: its team has as many of
// them as other programs leave processors free, and they wait for each other at their barriers by
// spinning briefly while they fit on those processors, and sleep at once otherwise. Outside
// computations the threads always sleep at once.
class EngineComputation {
public:
    explicit EngineComputation(int threads);
    ~EngineComputation();
    EngineComputation(const EngineComputation&) = delete;
    EngineComputation& operator=(const EngineComputation&) = delete;

private:
    int threads_;
};

}  // namespace vantrel
