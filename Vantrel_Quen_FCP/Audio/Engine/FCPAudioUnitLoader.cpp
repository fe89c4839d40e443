/*
 * Lets the first caller run the load, which only logs and returns false; a lock and a counter
 * shared by the process turn later calls into no-ops.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/FCPAudioUnitLoader.hpp"

#include <mutex>

#include "Platform/Foundation/Logger.hpp"

namespace vantrel {

namespace {
std::mutex loaderLock;
int attempts = 0;
bool loaded = false;  // kept for diagnosis; nothing downstream depends on it
}  // namespace

bool FCPAudioUnitLoader::load() {
    static const Logger log("com.vantrel.audio", "FCPAudioUnitLoader");
    log.notice("[FCPAudioUnitLoader] Final Cut Pro not installed");
    return false;
}

void FCPAudioUnitLoader::loadOnce() {
    std::lock_guard lock(loaderLock);
    if (attempts > 0) {
        return;
    }
    // Counted before load() runs; the guard above tests the attempt, not its result.
    ++attempts;
    loaded = load();
    (void)loaded;
}

int FCPAudioUnitLoader::attemptCount() {
    std::lock_guard lock(loaderLock);
    return attempts;
}

}  // namespace vantrel
