/*
 * Holds one process-wide record, a frame duration and a shared timeline snapshot, that callers
 * publish and read through free functions. Each access takes the record's one mutex for just a
 * copy or a swap. A reader keeps its snapshot alive through the shared pointer, even after another
 * has replaced it.
 */
#include "VantrelKit/QVProcessState.hpp"

#include <mutex>

namespace vantrel {
namespace {

struct ProcessState {
    std::mutex mutex;
    double frameDurationSeconds = 0.0;
    std::shared_ptr<const QVTimeline> timeline;
};

// The function-local static is built on first use, and C++ makes that thread-safe.
ProcessState& processState() {
    static ProcessState state;
    return state;
}

}  // namespace

double QVProcessFrameDurationSeconds() {
    ProcessState& state = processState();
    std::lock_guard lock(state.mutex);
    return state.frameDurationSeconds;
}

double QVProcessFrameDurationSeconds(const QVTimeline*) { return QVProcessFrameDurationSeconds(); }

void QVSetProcessFrameDurationSeconds(double seconds) {
    ProcessState& state = processState();
    std::lock_guard lock(state.mutex);
    state.frameDurationSeconds = seconds;
}

std::shared_ptr<const QVTimeline> QVProcessTimelineSnapshot() {
    ProcessState& state = processState();
    std::lock_guard lock(state.mutex);
    return state.timeline;
}

void QVSetProcessTimelineSnapshot(const QVTimeline* timeline) {
    // Copy outside the lock; only the swap is guarded.
    std::shared_ptr<const QVTimeline> copy = timeline ? std::make_shared<const QVTimeline>(*timeline) : nullptr;
    ProcessState& state = processState();
    std::lock_guard lock(state.mutex);
    // After the swap `copy` holds the old timeline, and since `lock` is destroyed first, its
    // release happens outside the lock.
    state.timeline.swap(copy);
}

}  // namespace vantrel
