#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// Keeps the inspector in step with the host's playhead: while running, it reads the playhead
// (FxPlayheadAPI) every kPollInterval on the main queue and moves the inspector it was pointed at
// whenever the playhead moved. A host without a playhead interface or a known effect duration gives
// it nothing to move. The inspector creates it and points it at each new view; the plug-in's state
// request asks it to keep running once the effect's timing is known. Created as a shared object;
// any thread may call it, the inspector is moved on the main thread only.
class QVPlayheadPoller : public std::enable_shared_from_this<QVPlayheadPoller> {
public:
    // About thirty readings a second, as smooth as the host's viewer while it plays.
    static constexpr std::chrono::milliseconds kPollInterval{33};

    // The manager must outlive the poller's last reading (the plug-in invalidates it on teardown).
    explicit QVPlayheadPoller(FxAPIManager* apiManager) : apiManager_(apiManager) {}

    // Starts the readings unless the poller was invalidated.
    void ensureRunning();
    bool isRunning() const;
    // Stops it for good.
    void invalidate();

    // The inspector it moves (the newest one shown), by identity, and how to move it: `moveTo` gets
    // the playhead as a fraction of the effect, on the main thread. A view without `moveTo`, or
    // null, is moved by nothing.
    void setInspectorView(const void* view, std::function<void(double fraction)> moveTo = {});
    const void* inspectorView() const;

    // One reading: moves the inspector when the playhead is somewhere else than at the last
    // reading (or than before the view was set). True when it moved it. Main thread.
    bool poll();

    // The host's playhead as a fraction of the effect, clamped to 0...1; nothing when the host
    // reports no playhead, no timing or no duration.
    static std::optional<double> playheadFraction(FxAPIManager* apiManager);

private:
    void scheduleLocked();

    FxAPIManager* apiManager_;
    mutable std::mutex mutex_;
    const void* inspectorView_ = nullptr;
    std::function<void(double)> moveTo_;
    std::optional<double> lastFraction_;
    bool running_ = false;
    bool valid_ = true;
    bool scheduled_ = false;
};

}  // namespace vantrel
