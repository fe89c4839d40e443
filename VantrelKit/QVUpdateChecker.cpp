/*
 * Asks a JSON feed whether a newer app or AI component exists and keeps the last answer for each.
 * Both public checks go through check(), which runs fetch() on a background queue, stores the
 * result in that component's slot under the mutex and then calls the completion. The getters read
 * the slots under the same mutex, so they give the result of the last finished check. A failed
 * fetch reads as "no update" and also clears what an earlier check had found.
 */
#include "VantrelKit/QVUpdateChecker.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cctype>
#include <vector>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

namespace {

// A feed is a few hundred bytes; anything much larger is not one.
constexpr std::size_t kMaxFeedBytes = 64 * 1024;

// Splits at the dots and reads the leading digits of each part: "1.10.2" gives {1, 10, 2},
// "2.0-beta" gives {2, 0}, and a part without leading digits counts as 0. Even an empty text
// yields one part.
std::vector<long long> versionParts(const std::string& version) {
    std::vector<long long> parts;
    std::size_t position = 0;
    while (position <= version.size()) {
        const std::size_t end = std::min(version.find('.', position), version.size());
        long long value = 0;
        for (std::size_t i = position; i < end && std::isdigit(static_cast<unsigned char>(version[i])); ++i) {
            // Capping at every digit keeps the next multiplication by ten far from overflow,
            // however long the digit run is.
            value = std::min(value * 10 + (version[i] - '0'), 1'000'000'000LL);
        }
        parts.push_back(value);
        position = end + 1;
    }
    return parts;
}

// Requires the lower-case prefix with something after it, and printable ASCII without spaces
// throughout.
bool isHTTPSAddress(const std::string& text) {
    if (text.rfind("https://", 0) != 0 || text.size() <= 8) return false;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    return true;
}

}  // namespace

QVUpdateChecker& QVUpdateChecker::shared() {
    static QVUpdateChecker checker;
    return checker;
}

QVUpdateChecker::QVUpdateChecker() : readsDefaults_(true) {}

QVUpdateChecker::QVUpdateChecker(Options options) : readsDefaults_(false), options_(std::move(options)) {}

QVUpdateChecker::~QVUpdateChecker() = default;

// Parts compare as numbers and missing ones count as 0: "1.9" is below "1.10", and "1.2" equals
// "1.2.0".
int QVUpdateChecker::compareVersions(const std::string& a, const std::string& b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const long long x = i < left.size() ? left[i] : 0;
        const long long y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// The defaults are read anew on each call, so a changed feed setting applies from the next check.
// An empty setting counts as none.
std::optional<std::string> QVUpdateChecker::feedURL() const {
    if (!readsDefaults_) return options_.feedURL;
    auto url = UserDefaults::standard().string(kQVUpdateFeedURLKey);
    if (url && url->empty()) return std::nullopt;
    return url;
}

// Blocks until the feed answers or times out, so it belongs on the background queue. It touches no
// slot and needs no lock; check() stores what it returns.
QVUpdateChecker::Answer QVUpdateChecker::fetch(const std::string& feedURL, Component component) const {
    try {
        HttpRequest request;
        request.url = feedURL;
        request.timeout = std::chrono::seconds(15);
        request.connectTimeout = std::chrono::seconds(10);
        const auto client = options_.client ? options_.client : std::make_shared<const HttpClient>();
        const HttpResponse response = client->send(request);
        if (!response.isSuccess() || response.body.size() > kMaxFeedBytes) {
            QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "update check: the feed answered %d",
                                         response.statusCode);
            return {};
        }
        // With exceptions turned off, malformed JSON comes back as a discarded value, which fails
        // the is_object() test below.
        const auto feed = nlohmann::json::parse(response.body, nullptr, false);
        const auto entry = feed.is_object() ? feed.find(component == Component::app ? "app" : "ai") : feed.end();
        if (!feed.is_object() || entry == feed.end() || !entry->is_object()) return {};
        const auto address = [&entry](const char* key) -> std::optional<std::string> {
            const auto found = entry->find(key);
            if (found == entry->end() || !found->is_string() || !isHTTPSAddress(found->get<std::string>())) {
                return std::nullopt;
            }
            return found->get<std::string>();
        };
        Answer answer;
        // The app's links are filled in before the version is looked at, so they are available
        // even when the app is up to date. The AI notes are set further down, only together with a
        // newer version.
        if (component == Component::app) {
            answer.notesURL = address("notes");
            answer.feedbackURL = address("feedback");
        }
        const auto version = entry->find("version");
        if (version == entry->end() || !version->is_string() || version->get<std::string>().empty()) return answer;
        const std::string& installed =
            component == Component::app ? options_.installedAppVersion : options_.installedAIVersion;
        // An equal or older feed version leaves answer.version empty, which is what callers take
        // as "no update": with "1.10" installed, a feed saying "1.9" offers nothing.
        if (compareVersions(version->get<std::string>(), installed) <= 0) return answer;
        answer.version = version->get<std::string>();
        if (component == Component::ai) answer.notesURL = address("notes");
        return answer;
    } catch (const std::exception& error) {
        // Turning the exception into an empty answer lets check() go on to update the slot and
        // call the completion after a failure too.
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "update check failed: %s", error.what());
        return {};
    }
}

// `slot` picks the member that receives the answer, so one routine serves both components. Without
// a feed the completion runs at once on the caller's thread; otherwise it runs on the queue's
// thread. When checks of one component overlap, the last to finish sets the slot.
void QVUpdateChecker::check(Component component, Answer QVUpdateChecker::*slot,
                            std::function<void(bool available)> completion) {
    const auto url = feedURL();
    if (!url) {
        {
            std::lock_guard lock(mutex_);
            this->*slot = {};
        }
        if (completion) completion(false);
        return;
    }
    // The checker lives for the process (or, in tests, past the completion it waits for).
    DispatchQueue::global().async([this, component, slot, url = *url, completion = std::move(completion)] {
        Answer answer = fetch(url, component);
        // Taken from this check's own answer, so an overlapping check that replaces the slot can't
        // change what this completion is told.
        const bool available = answer.version.has_value();
        {
            std::lock_guard lock(mutex_);
            this->*slot = std::move(answer);
        }
        // Called after the lock is released, because a completion may use the getters, which take
        // the same mutex; the one in aiUpdateCheck() does.
        if (completion) completion(available);
    });
}

void QVUpdateChecker::checkWithCompletion(std::function<void(bool available)> completion) {
    check(Component::app, &QVUpdateChecker::appAnswer_, std::move(completion));
}

std::optional<std::string> QVUpdateChecker::availableVersion() const {
    std::lock_guard lock(mutex_);
    return appAnswer_.version;
}

// Takes no lock, as nothing here writes options_ after construction.
std::string QVUpdateChecker::currentVersion() const { return options_.installedAppVersion; }

std::optional<std::string> QVUpdateChecker::notesURL() const {
    std::lock_guard lock(mutex_);
    return appAnswer_.notesURL;
}

std::optional<std::string> QVUpdateChecker::feedbackURL() const {
    std::lock_guard lock(mutex_);
    return appAnswer_.feedbackURL;
}

void QVUpdateChecker::checkAIUpdateWithCompletion(std::function<void(bool available)> completion) {
    check(Component::ai, &QVUpdateChecker::aiAnswer_, std::move(completion));
}

std::optional<std::string> QVUpdateChecker::aiAvailableVersion() const {
    std::lock_guard lock(mutex_);
    return aiAnswer_.version;
}

std::optional<std::string> QVUpdateChecker::aiNotesURL() const {
    std::lock_guard lock(mutex_);
    return aiAnswer_.notesURL;
}

// The returned function holds a bare pointer to this checker, which must outlive it and any check
// it starts. The flag is ignored, since an empty version already tells the reply there is no
// update.
std::function<void(QVUpdateChecker::AIUpdateReply)> QVUpdateChecker::aiUpdateCheck() {
    return [this](AIUpdateReply reply) {
        checkAIUpdateWithCompletion(
            [this, reply = std::move(reply)](bool) { reply(aiAvailableVersion(), aiNotesURL()); });
    };
}

}  // namespace vantrel
