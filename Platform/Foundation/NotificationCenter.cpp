#include "Platform/Foundation/NotificationCenter.hpp"

#include <memory>
#include <vector>

namespace vantrel {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* object, Observer observer) {
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    entries_.emplace(token, Entry{std::move(name), object, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    entries_.erase(token);
}

void NotificationCenter::post(const Notification& notification) {
    // Observers run outside the lock, from a snapshot, so they may change the registrations; one
    // removed by an earlier observer of the same post is skipped.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, entry] : entries_) {
            if (entry.name == notification.name && (!entry.object || entry.object == notification.object)) {
                matching.emplace_back(token, entry.observer);
            }
        }
    }
    for (const auto& [token, observer] : matching) {
        {
            std::lock_guard lock(mutex_);
            if (!entries_.contains(token)) continue;
        }
        (*observer)(notification);
    }
}

}  // namespace vantrel
