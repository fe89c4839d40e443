#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel {

class HttpClient;

// The version of the AI component this build carries; an update is a newer one.
inline constexpr const char* kQVInstalledAIVersion = "1.0.0";
// The setting (standard user defaults) that holds the address of the update feed. Without it no
// check goes out and no update is ever reported.
inline constexpr const char* kQVUpdateFeedURLKey = "QVUpdateFeedURL";

// Whether a newer AI component is published. The feed is a small JSON document fetched over
// HTTP(S):
//
//   {"ai": {"version": "1.2.0", "notes": "https://example.com/notes"}}
//
// A version counts as available only when it is newer than the installed one (dotted numbers
// compared part by part). The notes address is kept only when it is an https address. A failed or
// unreadable check reports nothing new and keeps no earlier answer. Thread-safe; completions run
// on a background thread.
class QVUpdateChecker {
public:
    struct Options {
        std::optional<std::string> feedURL;
        std::string installedAIVersion = kQVInstalledAIVersion;
        std::shared_ptr<const HttpClient> client;  // a plain client when empty
    };

    // The process's checker, reading the feed address from the standard user defaults at each check.
    static QVUpdateChecker& shared();

    QVUpdateChecker();  // the shared one's settings
    explicit QVUpdateChecker(Options options);
    ~QVUpdateChecker();

    // Fetches the feed on a background thread, then calls `completion` (there) with whether a
    // newer AI component is available. Without a feed address it completes at once with false.
    void checkAIUpdateWithCompletion(std::function<void(bool available)> completion);

    // The last check's answer: the newer version and its release-notes address, each absent when
    // the last check found none.
    std::optional<std::string> aiAvailableVersion() const;
    std::optional<std::string> aiNotesURL() const;

    // What a plug-in's AI button asks before it shows the update banner: a check that runs this
    // checker, then replies with its available version and release-notes address. The checker must
    // outlive the check (the process's checker does).
    using AIUpdateReply = std::function<void(std::optional<std::string> version, std::optional<std::string> notesURL)>;
    std::function<void(AIUpdateReply)> aiUpdateCheck();

    // -1, 0 or 1 as dotted version `a` is older than, equal to or newer than `b`; missing parts
    // count as 0 and a part's digits end at its first non-digit ("1.2-beta" reads as 1.2).
    static int compareVersions(const std::string& a, const std::string& b);

private:
    struct Answer {
        std::optional<std::string> version;
        std::optional<std::string> notesURL;
    };
    Answer fetch(const std::string& feedURL) const;
    std::optional<std::string> feedURL() const;

    bool readsDefaults_;
    Options options_;
    mutable std::mutex mutex_;
    Answer answer_;
};

}  // namespace vantrel
