#pragma once

#include "Platform/Foundation/TextHash.hpp"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel {

// What a check worked out from a shader's text, kept by the whole text: the checks that run at
// every frame read a text once instead of at each frame, and a changed text (another shader, an
// edited directive) is a new key, so it is read afresh. Shared by every thread; a store that fills
// up (many texts seen) starts again rather than growing. `compute` runs outside the lock, so two
// threads that miss on one text may both compute it; they store the same value.
template <typename Value>
class LumethTextMemo {
public:
    explicit LumethTextMemo(std::size_t capacity) : capacity_(capacity) {}

    template <typename Compute>
    Value valueFor(std::string_view text, Compute&& compute) {
        {
            std::lock_guard guard(lock_);
            if (const auto found = values_.find(text); found != values_.end()) return found->second;
        }
        Value value = compute(text);
        std::lock_guard guard(lock_);
        if (values_.size() >= capacity_) values_.clear();
        values_.insert_or_assign(std::string(text), value);
        return value;
    }

private:
    std::mutex lock_;
    const std::size_t capacity_;
    std::unordered_map<std::string, Value, TextHash, std::equal_to<>> values_;
};

}  // namespace vantrel
