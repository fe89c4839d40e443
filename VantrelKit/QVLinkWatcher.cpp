/*
 * Detects that a followed lane was republished by comparing stored change stamps with the bus, and
 * answers with a parameter write to the host. Setting sources records the baseline and starts a
 * chain of delayed polls, each of which schedules the next until there are no sources or the
 * watcher is invalidated. The mutex covers the stamps and flags but is released during bus reads
 * and host writes.
 */
#include "VantrelKit/QVLinkWatcher.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

QVLinkWatcher::QVLinkWatcher(FxAPIManager* apiManager, const void* actionTarget, FxParameterID nudgeParamID)
    : apiManager_(apiManager), actionTarget_(actionTarget), nudgeParamID_(nudgeParamID) {}

void QVLinkWatcher::setSourceNames(std::set<std::string> names) {
    std::map<std::string, std::uint64_t> stamps;
    for (const std::string& name : names) stamps[name] = QVLinkBus::changeStampForLink(name);
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    stamps_ = std::move(stamps);
    schedulePollLocked();
}

std::set<std::string> QVLinkWatcher::sourceNames() const {
    std::lock_guard lock(mutex_);
    std::set<std::string> names;
    for (const auto& entry : stamps_) names.insert(entry.first);
    return names;
}

bool QVLinkWatcher::checkForChanges() {
    std::map<std::string, std::uint64_t> stamps;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return false;
        stamps = stamps_;
    }
    bool changed = false;
    for (auto& [name, stamp] : stamps) {
        const std::uint64_t now = QVLinkBus::changeStampForLink(name);
        // One changed source is enough, but the loop goes on so that all stamps are refreshed and
        // several changes cost one nudge.
        changed = changed || now != stamp;
        stamp = now;
    }
    if (!changed) return false;
    {
        std::lock_guard lock(mutex_);
        // Sources replaced meanwhile keep the baseline they were given.
        for (auto& [name, stamp] : stamps_) {
            if (auto seen = stamps.find(name); seen != stamps.end()) stamp = seen->second;
        }
    }
    return nudge();
}

bool QVLinkWatcher::nudge() {
    // Each nudge writes a different text, "1", then "2", so the parameter's value does change.
    const std::string text = std::to_string(++nudgeCount_);
    bool written = false;
    const bool opened = QVPerformUndoable(apiManager_, actionTarget_, std::nullopt,
                                          [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                                              written = QVWriteCustomParamString(setting, text, nudgeParamID_);
                                          });
    if (!opened || !written) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "Linked values changed; the host took no nudge");
    }
    return opened && written;
}

void QVLinkWatcher::schedulePollLocked() {
    // At most one poll is pending: a new source set joins the running chain instead of starting a
    // second.
    if (!valid_ || pollScheduled_ || stamps_.empty()) return;
    pollScheduled_ = true;
    // The watcher may be destroyed while a poll waits; the poll then does nothing. This needs the
    // watcher to be owned by a shared_ptr.
    std::weak_ptr<QVLinkWatcher> weak = weak_from_this();
    DispatchQueue::main().after(kPollInterval, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            self->pollScheduled_ = false;
        }
        // Runs without the lock, since checkForChanges takes the same non-recursive mutex itself.
        self->checkForChanges();
        std::lock_guard lock(self->mutex_);
        self->schedulePollLocked();
    });
}

void QVLinkWatcher::invalidate() {
    std::lock_guard lock(mutex_);
    valid_ = false;
    stamps_.clear();
}

bool QVLinkWatcher::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

}  // namespace vantrel
