#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vantrel {

// What a notification carries besides its name and sender: values by key (numbers, strings,
// rectangles, pointers to views), read with std::any_cast.
using NotificationUserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender; compared by address only
    NotificationUserInfo userInfo;
};

// The user-info value under `key` when it is there and holds a T; null otherwise.
template <typename T>
const T* notificationValue(const Notification& notification, const std::string& key) {
    const auto found = notification.userInfo.find(key);
    return found == notification.userInfo.end() ? nullptr : std::any_cast<T>(&found->second);
}
// The same, or `fallback`.
template <typename T>
T notificationValueOr(const Notification& notification, const std::string& key, T fallback) {
    const T* value = notificationValue<T>(notification, key);
    return value ? *value : fallback;
}

// Broadcasts notifications by name within the process, in place of the platform's notification
// centre. Observers are called synchronously on the posting thread, in the order they were added;
// an observer may add or remove observers (itself included) while it runs. Thread-safe.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // Observes `name` as posted by `object`, or by any sender when `object` is null. The token
    // removes it again.
    Token addObserver(std::string name, const void* object, Observer observer);
    void removeObserver(Token token);
    void post(const Notification& notification);

private:
    struct Entry {
        std::string name;
        const void* object;
        std::shared_ptr<Observer> observer;
    };
    std::mutex mutex_;
    std::map<Token, Entry> entries_;
    Token nextToken_ = 1;
};

// Removes its observer when destroyed, so a view's observation ends with the view.
class NotificationObservation {
public:
    NotificationObservation() = default;
    NotificationObservation(NotificationCenter& center, NotificationCenter::Token token) : center_(&center), token_(token) {}
    NotificationObservation(NotificationObservation&& other) noexcept { *this = std::move(other); }
    NotificationObservation& operator=(NotificationObservation&& other) noexcept {
        if (this != &other) {
            reset();
            center_ = other.center_;
            token_ = other.token_;
            other.center_ = nullptr;
        }
        return *this;
    }
    ~NotificationObservation() { reset(); }
    void reset() {
        if (center_) center_->removeObserver(token_);
        center_ = nullptr;
    }

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

}  // namespace vantrel
