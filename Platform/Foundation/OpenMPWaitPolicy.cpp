// How the threads of the speech and language engines wait for each other. The engines (ggml) run
// every step of their graphs on an OpenMP team and end each step at a barrier. By default a thread
// that reaches a barrier first spins for about 3 ms before it sleeps; on a machine whose processors
// are all busy the spinning threads take the processors from the threads they wait for, and a
// 10-second transcription at all processors but one took over 10 minutes instead of 16 seconds.
// Waiting threads therefore sleep at once.
//
// The OpenMP runtime reads this setting from the environment once, while the process starts, and
// offers no call to change it later. It is linked statically into every program that links an
// engine (cmake/VantrelThirdParty.cmake), together with this file, whose constructor runs before
// the runtime's own. A setting the user made in the environment is kept; child processes inherit
// the setting like any other environment variable.
#include <cstdlib>

namespace {

__attribute__((constructor(101))) void chooseOpenMPWaitPolicy() {
    if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr) {
        ::setenv("OMP_WAIT_POLICY", "passive", 0);
    }
}

}  // namespace

// Named on the link line of every program that links an engine, so the linker takes this file out
// of the library even though no code calls into it.
extern "C" const int vantrelOpenMPWaitPolicy = 1;
