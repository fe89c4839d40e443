#pragma once

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantrel::JSONFields {

// Reading and writing the members of the template records' JSON objects. A required member must be
// present with the right type; an optional one may be missing or null; any other value fails the
// record. Readers throw BadRecord, which the record's fromJSON turns into "nothing".

struct BadRecord {};

// The member's value, or nothing when it is missing or null.
inline const nlohmann::json* present(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

inline const nlohmann::json& required(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = present(object, key);
    if (value == nullptr) {
        throw BadRecord{};
    }
    return *value;
}

inline std::string stringValue(const nlohmann::json& value) {
    if (!value.is_string()) {
        throw BadRecord{};
    }
    return value.get<std::string>();
}

inline bool boolValue(const nlohmann::json& value) {
    if (!value.is_boolean()) {
        throw BadRecord{};
    }
    return value.get<bool>();
}

inline double realValue(const nlohmann::json& value) {
    if (!value.is_number()) {
        throw BadRecord{};
    }
    return value.get<double>();
}

// An integer, also when written as a whole floating-point number (as some encoders do).
inline std::int64_t integerValue(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
            throw BadRecord{};
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        const double real = value.get<double>();
        if (std::trunc(real) == real && std::abs(real) < 9.2e18) {
            return static_cast<std::int64_t>(real);
        }
    }
    throw BadRecord{};
}

template <typename T, typename Read>
std::optional<T> optionalValue(const nlohmann::json& object, const char* key, Read read) {
    const nlohmann::json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return read(*value);
}

// Writes the member only when the value is set.
template <typename T>
void putOptional(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object[key] = *value;
    }
}

}  // namespace vantrel::JSONFields
