#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Persistent key-value settings of one domain, in place of the platform's user defaults.
//
// A domain is one JSON object in "<config>/vantrel/<domain>.json", where <config> is
// XDG_CONFIG_HOME (or ~/.config). Every read sees what any process last wrote; every write
// replaces the file atomically (a temporary file renamed over it) under an advisory lock, so a
// crash or a second process never leaves half a file. A file that is not a JSON object reads as
// empty; the next write first moves it aside ("<domain>.json.corrupt-<UUID>", logged) so the
// settings it held are not replaced by the one being written. Any thread may call.
class UserDefaults {
public:
    // Settings shared by every tool of this user: the domain "com.vantrel".
    static UserDefaults& standard();

    explicit UserDefaults(std::string domain);
    // A domain stored in a chosen folder (tests use a temporary one).
    UserDefaults(std::string domain, std::filesystem::path folder);

    const std::filesystem::path& filePath() const { return path_; }

    std::optional<nlohmann::json> value(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    // Present only when the stored value is an array whose elements are all strings.
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    // A stored number as a whole number (a fraction dropped) of at most `maximum`: a larger one,
    // however large, gives `maximum`. Nothing when the value is no number or lies below `minimum`.
    std::optional<std::int64_t> boundedInteger(const std::string& key, std::int64_t minimum,
                                               std::int64_t maximum) const;

    // Throws std::filesystem::filesystem_error when the file cannot be written, or when an
    // unreadable file cannot be moved aside.
    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);
    // Reads the stored object, lets `change` edit it and writes it back, all under the lock, so a
    // change that depends on the stored value (adding to a list) never loses another process's
    // write. `change` runs once, with the lock held; it must not touch these settings itself.
    // Throws like `set`.
    void update(const std::function<void(nlohmann::json&)>& change);

private:
    // The stored object: empty when there is no file (or only white space), nothing when the file
    // holds something other than a JSON object.
    std::optional<nlohmann::json> readStored() const;
    nlohmann::json load() const;

    std::filesystem::path path_;
    mutable std::mutex mutex_;
};

}  // namespace vantrel
