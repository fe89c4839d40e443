#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel {

class PlistValue;

// A keyed archive's reference to another object of its object list: the object's index.
struct PlistUID {
    std::uint64_t index = 0;

    bool operator==(const PlistUID&) const = default;
};

// A date, in seconds since 2001-01-01 00:00:00 UTC, the property lists' own epoch. The XML form
// keeps whole seconds only.
struct PlistDate {
    double secondsSinceReferenceDate = 0;

    bool operator==(const PlistDate&) const = default;
};

using PlistData = std::vector<std::uint8_t>;
using PlistArray = std::vector<PlistValue>;

// A dictionary with string keys that keeps the order in which its keys were read or set, so a
// file read and written again lists them as it did. Lookups scan the keys: the dictionaries of
// property lists hold a handful of them. Equality ignores the order.
class PlistDictionary {
public:
    using Entry = std::pair<std::string, PlistValue>;

    // The value under the key, or nullptr.
    PlistValue* find(std::string_view key);
    const PlistValue* find(std::string_view key) const;
    bool contains(std::string_view key) const;

    // Replaces the value under the key, or appends the key when it is new.
    void set(std::string key, PlistValue value);
    // True when the key was there.
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::iterator begin();
    std::vector<Entry>::iterator end();
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const PlistDictionary& other) const;

private:
    std::vector<Entry> entries_;
};

// One value of a property list, in place of the platform's property-list objects: a boolean, a
// signed 64-bit integer, a real, a UTF-8 string, data, a date, a keyed archive's UID, an array or
// a dictionary. A plain value with deep copies; any thread, one writer at a time.
class PlistValue {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, PlistData, PlistDate, PlistUID, PlistArray,
                                 PlistDictionary>;

    PlistValue() : storage_(false) {}
    PlistValue(bool value) : storage_(value) {}
    PlistValue(int value) : storage_(static_cast<std::int64_t>(value)) {}
    PlistValue(std::int64_t value) : storage_(value) {}
    PlistValue(double value) : storage_(value) {}
    PlistValue(const char* value) : storage_(std::string(value)) {}
    PlistValue(std::string value) : storage_(std::move(value)) {}
    PlistValue(PlistData value) : storage_(std::move(value)) {}
    PlistValue(PlistDate value) : storage_(value) {}
    PlistValue(PlistUID value) : storage_(value) {}
    PlistValue(PlistArray value) : storage_(std::move(value)) {}
    PlistValue(PlistDictionary value) : storage_(std::move(value)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(storage_);
    }
    // The value as T, or nullptr when it holds another kind.
    template <class T>
    T* get() {
        return std::get_if<T>(&storage_);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&storage_);
    }

    const Storage& storage() const { return storage_; }

    bool operator==(const PlistValue&) const = default;

private:
    Storage storage_;
};

// PlistDictionary's members that touch its entries are defined here, where PlistValue is complete.
inline bool PlistDictionary::contains(std::string_view key) const { return find(key) != nullptr; }
inline std::size_t PlistDictionary::size() const { return entries_.size(); }
inline bool PlistDictionary::empty() const { return entries_.empty(); }
inline std::vector<PlistDictionary::Entry>::iterator PlistDictionary::begin() { return entries_.begin(); }
inline std::vector<PlistDictionary::Entry>::iterator PlistDictionary::end() { return entries_.end(); }
inline std::vector<PlistDictionary::Entry>::const_iterator PlistDictionary::begin() const { return entries_.begin(); }
inline std::vector<PlistDictionary::Entry>::const_iterator PlistDictionary::end() const { return entries_.end(); }

inline PlistValue* PlistDictionary::find(std::string_view key) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

inline const PlistValue* PlistDictionary::find(std::string_view key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

}  // namespace vantrel
