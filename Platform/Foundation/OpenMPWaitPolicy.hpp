#pragma once

// How the threads of the speech and language engines wait for each other (see OpenMPWaitPolicy.cpp).
// Only the layers that link an engine use this.

namespace vantrel {

// The threads an engine computation should use now, at most `most`: as many as the processors that
// other programs leave free, and at least one.
int engineThreadsNow(int most);

// While one lives, `threads` engine threads compute: they wait for each other at their barriers by
// spinning briefly, as long as the processors they need are free of other work, and sleep at once
// otherwise. Outside computations they always sleep at once.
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
