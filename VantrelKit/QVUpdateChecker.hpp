#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel {

class HttpClient;

// The versions of the tools and of their AI component this build carries; an update is a newer one.
inline constexpr const char* kQVInstalledAppVersion = "1.0.0";
inline constexpr const char* kQVInstalledAIVersion = "1.0.0";
// The setting (standard user defaults) that holds the address of the update feed. Without it no
// check goes out and no update is ever reported.
inline constexpr const char* kQVUpdateFeedURLKey = "QVUpdateFeedURL";

// Whether newer tools or a newer AI component are published. The feed is a small JSON document
// fetched over HTTP(S):
//
//   {"app": {"version": "1.3.0", "notes": "https://example.com/notes",
//            "feedback": "https://example.com/feedback"},
//    "ai": {"version": "1.2.0", "notes": "https://example.com/ai-notes"}}
//
// A version counts as available only when it is newer than the installed one (dotted numbers
// compared part by part). Addresses are kept only when they are https addresses. The AI notes
// come with a newer AI version only; the tools' release notes and feedback page are kept whenever
// the feed names them, so they can be opened without an update. A failed or unreadable check
// reports nothing new and keeps no earlier answer of its kind. Thread-safe; completions run on a
// background thread.
class QVUpdateChecker {
public:
    struct Options {
        std::optional<std::string> feedURL;
        std::string installedAIVersion = kQVInstalledAIVersion;
        std::shared_ptr<const HttpClient> client;  // a plain client when empty
        std::string installedAppVersion = kQVInstalledAppVersion;
    };

    // The process's checker, reading the feed address from the standard user defaults at each check.
    static QVUpdateChecker& shared();

    QVUpdateChecker();  // the shared one's settings
    explicit QVUpdateChecker(Options options);
    ~QVUpdateChecker();

    // Fetches the feed on a background thread, then calls `completion` (there) with whether newer
    // tools are available. Without a feed address it completes at once with false.
    void checkWithCompletion(std::function<void(bool available)> completion);

    // The last tools check's answer: the newer version (absent when none), the installed version,
    // and the release notes' and feedback page's addresses (each absent when the feed gave none).
    std::optional<std::string> availableVersion() const;
    std::string currentVersion() const;
    std::optional<std::string> notesURL() const;
    std::optional<std::string> feedbackURL() const;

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
        std::optional<std::string> feedbackURL;
    };
    enum class Component { app, ai };
    Answer fetch(const std::string& feedURL, Component component) const;
    std::optional<std::string> feedURL() const;
    // Runs one check of the component and keeps its answer in `slot`.
    void check(Component component, Answer QVUpdateChecker::*slot, std::function<void(bool available)> completion);

    bool readsDefaults_;
    Options options_;
    mutable std::mutex mutex_;
    Answer aiAnswer_;
    Answer appAnswer_;
};

}  // namespace vantrel
