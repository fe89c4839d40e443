#pragma once

namespace vantrel {

// Makes the editing host's own effect units findable in this process. On this platform the host's
// effect framework does not exist, so there is nothing to load: the hook reports that nothing was
// loaded, and the host's effects are then skipped as not installed like any other missing unit.
// Effect units this program registers itself (AudioComponentRegistry) are unaffected.
struct FCPAudioUnitLoader {
    FCPAudioUnitLoader() = delete;

    // Attempts the load; true when the host's units were registered. Here always false.
    static bool load();

    // Runs load() the first time it is called in the process, under a lock (a second caller waits
    // for the first attempt), and never again, even after a failed attempt. Any thread.
    static void loadOnce();

    // How many times load() has run in this process: 0 or 1. For tests.
    static int attemptCount();
};

}  // namespace vantrel
