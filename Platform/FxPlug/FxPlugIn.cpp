#include "Platform/FxPlug/FxPlugIn.hpp"

#include <algorithm>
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
    // The item's own due time, not now plus a rounded delay: two drains must see the same instant
    // for the same item, or the second would ask for a timed drain the host already holds.
    const auto due = mainQueueNextDue();
    if (!due) return;
    HostMainThread& host = hostMainThread();
    std::lock_guard lock(host.mutex);
    if (host.timedPending && *host.timedPending <= *due) return;
    host.timedPending = *due;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
    host.schedule(std::max(std::chrono::milliseconds(0), delay), &drainTimed);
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
