/*
 * Tracks one current download through a shared record, which its worker keeps even after a newer
 * download takes its place. The expected order is begin(), attach(), any number of update() calls,
 * then finish(). A cancel may arrive at any point between, so the cancelled flag is kept in the
 * record as well as sent to the stop source.
 */
#include "VantrelAILocal/DownloadRegistry.hpp"

namespace vantrel::LocalAIHelperServer {

DownloadRegistry& DownloadRegistry::shared() {
    // Never deleted, so threads still running during process exit can go on using it.
    static DownloadRegistry* registry = new DownloadRegistry();
    return *registry;
}

std::shared_ptr<DownloadRegistry::Record> DownloadRegistry::begin(const std::string& modelID) {
    auto record = std::make_shared<Record>();
    record->modelID = modelID;
    std::lock_guard lock(lock_);
    current_ = record;
    return record;
}

void DownloadRegistry::attach(const std::shared_ptr<Record>& download, std::stop_source task) {
    bool alreadyCancelled;
    {
        std::lock_guard lock(lock_);
        download->task = task;
        alreadyCancelled = download->cancelled;
    }
    // A cancel that came between begin() and attach() found nothing to stop; stop it now.
    if (alreadyCancelled) {
        task.request_stop();
    }
}

void DownloadRegistry::update(const std::shared_ptr<Record>& download, double fraction) {
    std::lock_guard lock(lock_);
    download->progress = fraction;
}

std::optional<DownloadRegistry::Current> DownloadRegistry::current() const {
    std::lock_guard lock(lock_);
    if (!current_) {
        return std::nullopt;
    }
    return Current{current_->modelID, current_->progress};
}

bool DownloadRegistry::cancel() {
    std::optional<std::stop_source> task;
    {
        std::lock_guard lock(lock_);
        if (!current_) {
            return false;
        }
        current_->cancelled = true;
        // The copy shares its stop state with the original. request_stop() runs stop callbacks on
        // this thread, and one that called back into the registry would deadlock if the lock were
        // still held.
        task = current_->task;
    }
    if (task) {
        task->request_stop();
    }
    return true;
}

bool DownloadRegistry::finish(const std::shared_ptr<Record>& download) {
    std::lock_guard lock(lock_);
    if (current_ == download) {
        current_.reset();
    }
    return download->cancelled;
}

}  // namespace vantrel::LocalAIHelperServer
