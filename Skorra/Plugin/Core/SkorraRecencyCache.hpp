#pragma once

#include <cstddef>
#include <limits>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace vantrel {

// Values by string key, the least recently used dropped while the cache holds more than its count
// limit or more than its cost limit (the most recent entry stays whatever its cost). `Value` is a
// shared pointer: a value found stays valid after it is dropped. Any thread; two threads that
// miss on one key both make the value and the later insert wins.
template <class Value>
class SkorraRecencyCache {
public:
    explicit SkorraRecencyCache(std::size_t countLimit, std::size_t costLimit = std::numeric_limits<std::size_t>::max())
        : countLimit_(countLimit), costLimit_(costLimit) {}

    // The value under the key (now the most recent), or a null value.
    Value find(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) return Value{};
        order_.splice(order_.begin(), order_, found->second.position);
        return found->second.value;
    }

    // Stores the value as the most recent, replacing any value under the key.
    void insert(const std::string& key, Value value, std::size_t cost = 0) {
        std::lock_guard lock(mutex_);
        ++insertions_;
        if (const auto found = entries_.find(key); found != entries_.end()) {
            totalCost_ -= found->second.cost;
            found->second.value = std::move(value);
            found->second.cost = cost;
            order_.splice(order_.begin(), order_, found->second.position);
        } else {
            order_.push_front(key);
            entries_.emplace(key, Entry{std::move(value), cost, order_.begin()});
        }
        totalCost_ += cost;
        while (entries_.size() > countLimit_ || (totalCost_ > costLimit_ && entries_.size() > 1)) {
            const auto last = entries_.find(order_.back());
            totalCost_ -= last->second.cost;
            entries_.erase(last);
            order_.pop_back();
        }
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    // How many values were inserted over the cache's life.
    std::size_t insertions() const {
        std::lock_guard lock(mutex_);
        return insertions_;
    }

private:
    struct Entry {
        Value value;
        std::size_t cost = 0;
        std::list<std::string>::iterator position;
    };
    mutable std::mutex mutex_;
    std::size_t countLimit_;
    std::size_t costLimit_;
    std::size_t totalCost_ = 0;
    std::size_t insertions_ = 0;
    std::list<std::string> order_;  // most recent first
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace vantrel
