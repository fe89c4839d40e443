#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace vantrel::LocalAIHelperServer {

// The model download that "status" reports and "cancel-download" stops: the latest one begun.
//
// Each download holds the record that begin() gives it and reports through that record, so a
// download that a newer one has replaced can neither overwrite the newer one's progress nor end
// it: finish() of the older download leaves the newer one in place, and tells each download only
// whether it was itself cancelled. One lock guards everything; the stop request happens after it
// is released. Any thread.
class DownloadRegistry {
public:
    struct Record;
    struct Current {
        std::string modelID;
        double progress = 0;
    };

    static DownloadRegistry& shared();

    // Makes a new download of the model the current one, with progress 0, not cancelled.
    std::shared_ptr<Record> begin(const std::string& modelID);
    // Stores the download's stop source, which cancel() triggers (at once when the download was
    // cancelled before).
    void attach(const std::shared_ptr<Record>& download, std::stop_source task);
    // The download's last measured fraction.
    void update(const std::shared_ptr<Record>& download, double fraction);
    // The current download, or nothing.
    std::optional<Current> current() const;
    // Marks the current download cancelled and stops it; false when no download runs.
    bool cancel();
    // Ends a download: it stops being the current one (if it still is); true when it had been
    // cancelled.
    bool finish(const std::shared_ptr<Record>& download);

private:
    mutable std::mutex lock_;
    std::shared_ptr<Record> current_;
};

struct DownloadRegistry::Record {
    std::string modelID;
    double progress = 0;
    std::optional<std::stop_source> task;
    bool cancelled = false;
};

}  // namespace vantrel::LocalAIHelperServer
