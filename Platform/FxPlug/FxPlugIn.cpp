#include "Platform/FxPlug/FxPlugIn.hpp"

#include <mutex>
#include <optional>

#include "Platform/Foundation/DispatchQueue.hpp"

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// At most one immediate drain and one timed drain (for the soonest delayed item) wait in the
// host's queue at a time, however often the library submits.
struct HostMainThread {
    std::mutex mutex;
    FxMainThreadScheduler schedule;
    bool immediatePending = false;
    std::optional<Clock::time_point> timedPending;
};

HostMainThread& hostMainThread() {
    static auto* const state = new HostMainThread();  // never destroyed: the host may still call in
    return *state;
}

void drainTimed();

void drainAndRearm() {
    drainMainQueue();
    const auto delay = mainQueueNextDelay();
    if (!delay) return;
    HostMainThread& host = hostMainThread();
    std::lock_guard lock(host.mutex);
    const Clock::time_point due = Clock::now() + *delay;
    if (host.timedPending && *host.timedPending <= due) return;
    host.timedPending = due;
    host.schedule(*delay, &drainTimed);
}

void drainImmediate() {
    {
        HostMainThread& host = hostMainThread();
        std::lock_guard lock(host.mutex);
        host.immediatePending = false;
    }
    drainAndRearm();
}

void drainTimed() {
    {
        HostMainThread& host = hostMainThread();
        std::lock_guard lock(host.mutex);
        host.timedPending.reset();
    }
    drainAndRearm();
}

void askForImmediateDrain() {
    HostMainThread& host = hostMainThread();
    std::lock_guard lock(host.mutex);
    if (host.immediatePending || !host.schedule) return;
    host.immediatePending = true;
    host.schedule(std::chrono::milliseconds(0), &drainImmediate);
}

}  // namespace

void FxPlugInJoinHostMainThread(const FxPrincipalRegistrar& registrar) {
    FxMainThreadScheduler schedule = registrar.mainThreadScheduler();
    if (!schedule) return;
    {
        HostMainThread& host = hostMainThread();
        std::lock_guard lock(host.mutex);
        host.schedule = std::move(schedule);
        // A library loaded again asks afresh; what the old host held is skipped by that host.
        host.immediatePending = false;
        host.timedPending.reset();
    }
    setMainQueueWakeHandler(&askForImmediateDrain);
    askForImmediateDrain();  // what was submitted before the host was known
}

bool FxTileableEffect::scheduleInputs(std::vector<FxImageTileRequest>& requests, const std::vector<std::uint8_t>&,
                                      FxTime renderTime, FxError*) {
    requests = {FxImageTileRequest{FxImageSource::clip, renderTime, true, 0}};
    return true;
}

bool FxTileableEffect::sourceTileRect(FxRect& sourceTileRect, std::size_t sourceIndex,
                                      const std::vector<FxImageTile>& sources, const FxRect& destinationTileRect,
                                      const FxImageTile&, const std::vector<std::uint8_t>&, FxTime, FxError*) {
    sourceTileRect = sourceIndex < sources.size() ? sources[sourceIndex].imagePixelBounds : destinationTileRect;
    return true;
}

const FxImageTile* fxImageTileForParameterID(const std::vector<FxImageTile>& tiles, FxParameterID parameterID) {
    for (const auto& tile : tiles) {
        if (tile.imageSource == FxImageSource::imageParameter && tile.parameterID == parameterID) return &tile;
    }
    return nullptr;
}

const char* fxParameterKindName(FxParameterKind kind) {
    switch (kind) {
    case FxParameterKind::floatSlider: return "float";
    case FxParameterKind::intSlider: return "int";
    case FxParameterKind::angleSlider: return "angle";
    case FxParameterKind::percentSlider: return "percent";
    case FxParameterKind::toggle: return "toggle";
    case FxParameterKind::popupMenu: return "popup";
    case FxParameterKind::color: return "color";
    case FxParameterKind::point: return "point";
    case FxParameterKind::string: return "string";
    case FxParameterKind::custom: return "custom";
    case FxParameterKind::imageReference: return "image";
    case FxParameterKind::group: return "group";
    }
    return "unknown";
}

}  // namespace vantrel
