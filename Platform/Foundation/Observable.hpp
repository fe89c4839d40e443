#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel {

// A value that tells its observers about every assignment, in place of a published property.
// Observers run synchronously on the assigning thread, in the order they subscribed, also when the
// new value equals the old one. Not thread-safe: the owner confines it to one thread (the AI state
// objects live on the main thread).
template <typename T>
class Observable {
public:
    using Observer = std::function<void(const T&)>;

    // Ends the subscription when destroyed; safe to outlive the observable.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept {
            cancel();
            observers_ = std::move(other.observers_);
            id_ = other.id_;
            return *this;
        }
        ~Subscription() { cancel(); }
        void cancel() {
            if (auto observers = observers_.lock()) {
                observers->erase(id_);
            }
            observers_.reset();
        }

    private:
        friend class Observable;
        Subscription(std::weak_ptr<std::map<int, Observer>> observers, int id)
            : observers_(std::move(observers)), id_(id) {}
        std::weak_ptr<std::map<int, Observer>> observers_;
        int id_ = 0;
    };

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        // The observers of the moment, each called only while still subscribed: an observer may
        // end another's subscription (a view closing a child view) or its own, or subscribe more.
        const auto observers = observers_;
        std::vector<int> ids;
        ids.reserve(observers->size());
        for (const auto& entry : *observers) {
            ids.push_back(entry.first);
        }
        for (int id : ids) {
            const auto found = observers->find(id);
            if (found == observers->end()) {
                continue;
            }
            const Observer observer = found->second;
            observer(value_);
        }
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    [[nodiscard]] Subscription subscribe(Observer observer) {
        const int id = nextID_++;
        observers_->emplace(id, std::move(observer));
        return Subscription(observers_, id);
    }

private:
    T value_{};
    std::shared_ptr<std::map<int, Observer>> observers_ = std::make_shared<std::map<int, Observer>>();
    int nextID_ = 1;
};

}  // namespace vantrel
