#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

// Why a provider's answer could not be read as the record the AI layer expects: malformed JSON text,
// a value of the wrong type, or a required key that is missing. what() names the problem.
class JSONDecodingError : public std::runtime_error {
public:
    enum class Kind { dataCorrupted, typeMismatch, keyNotFound };
    JSONDecodingError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// A decoded JSON tree. It carries an Anthropic tool input from the answer back to JSON text; every
// number is a double, as the decoder reads it.
class JSONValue {
public:
    using Object = std::map<std::string, JSONValue>;
    using Array = std::vector<JSONValue>;
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // The cases, in this order: object, array, string, number, bool, null.
    using Storage = std::variant<Object, Array, std::string, double, bool, Null>;

    JSONValue() : storage_(Null{}) {}
    JSONValue(Storage storage) : storage_(std::move(storage)) {}

    const Storage& storage() const { return storage_; }
    bool operator==(const JSONValue&) const = default;

    // Decodes one parsed JSON value. Throws JSONDecodingError(dataCorrupted, "Unknown JSON value")
    // for anything that is none of the six cases (a discarded or binary value).
    static JSONValue decode(const nlohmann::json& json);
    // Parses JSON text first; malformed text throws JSONDecodingError(dataCorrupted).
    static JSONValue decode(std::string_view text);

    // Plain values for the JSON writer: a number that is a whole value below 1e15 in magnitude
    // becomes a signed 64-bit integer (3.0 is written as 3, -0.0 as 0), any other stays a float.
    // Objects and arrays convert element by element.
    nlohmann::json toAny() const;

private:
    Storage storage_;
};

}  // namespace vantrel
