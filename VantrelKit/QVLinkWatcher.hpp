#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// Watches the link manifests of the instances whose lanes this instance follows ("UUID.laneKey"
// source names) and nudges the host when one of them is rewritten, so that the linked values are
// rendered again: it writes a new counter text into the nudge parameter inside one host action.
// The plug-in creates it (on any thread) once its timeline links to another instance; everything
// else runs on the main thread, where it polls the sources every kPollInterval while it has some.
// After invalidate() it never touches the host again.
class QVLinkWatcher : public std::enable_shared_from_this<QVLinkWatcher> {
public:
    static constexpr std::chrono::milliseconds kPollInterval{500};

    // The manager must outlive the watcher's last poll (the plug-in invalidates it on teardown);
    // `actionTarget` identifies the plug-in to the host's action interface.
    QVLinkWatcher(FxAPIManager* apiManager, const void* actionTarget, FxParameterID nudgeParamID);

    // Replaces the watched sources; their current change stamps become the baseline. An empty set
    // stops the polling.
    void setSourceNames(std::set<std::string> names);
    std::set<std::string> sourceNames() const;

    // Compares the sources' change stamps with the last ones seen and nudges once when any
    // changed. True when it nudged (the host accepted the write).
    bool checkForChanges();

    void invalidate();
    bool isValid() const;

private:
    void schedulePollLocked();
    bool nudge();

    FxAPIManager* apiManager_;
    const void* actionTarget_;
    FxParameterID nudgeParamID_;
    mutable std::mutex mutex_;
    bool valid_ = true;
    bool pollScheduled_ = false;
    std::uint64_t nudgeCount_ = 0;
    std::map<std::string, std::uint64_t> stamps_;
};

}  // namespace vantrel
