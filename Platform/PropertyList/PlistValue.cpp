/*
 * Edits and compares the insertion-ordered entries of a dictionary; set looks the key up before
 * appending, so it adds no second entry for a key.
 */
#include "Platform/PropertyList/PlistValue.hpp"

#include <algorithm>

namespace vantrel {

void PlistDictionary::set(std::string key, PlistValue value) {
    if (auto* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool PlistDictionary::erase(std::string_view key) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.first == key; });
    if (found == entries_.end()) {
        return false;
    }
    // Later entries move down one place, so pointers that find returned earlier may no longer fit
    // their keys.
    entries_.erase(found);
    return true;
}

bool PlistDictionary::operator==(const PlistDictionary& other) const {
    if (entries_.size() != other.entries_.size()) {
        return false;
    }
    // With equal sizes and unique keys a one-way check is enough: {a:1, b:2} equals {b:2, a:1}.
    return std::all_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        const auto* value = other.find(entry.first);
        return value != nullptr && *value == entry.second;
    });
}

}  // namespace vantrel
