#pragma once

#include <cstddef>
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

// The deepest nesting of arrays and objects that a model's answer may have. Real answers nest a
// handful of levels; the bound keeps every recursive walk of a decoded tree (decoding, conversion,
// writing) far from the end of a thread's stack, whatever a provider or a proxy in front of it sends.
inline constexpr std::size_t kMaxJSONNestingDepth = 256;

// True when arrays and objects in the text nest deeper than `limit`; brackets inside strings do not
// count. One pass over the bytes, no allocation; meant to run before the text is parsed.
bool nestsDeeperThan(std::string_view text, std::size_t limit);

// Parses a model's or a provider's JSON answer. Malformed text, and text nesting deeper than
// kMaxJSONNestingDepth (refused before any tree is built), throw JSONDecodingError(dataCorrupted).
nlohmann::json parseAnswerJSON(std::string_view text);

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
    // for anything that is none of the six cases (a discarded or binary value), and
    // JSONDecodingError(dataCorrupted) for a tree nesting deeper than kMaxJSONNestingDepth.
    static JSONValue decode(const nlohmann::json& json);
    // Parses JSON text first (parseAnswerJSON); malformed or too deep text throws
    // JSONDecodingError(dataCorrupted).
    static JSONValue decode(std::string_view text);

    // Plain values for the JSON writer: a number that is a whole value below 1e15 in magnitude
    // becomes a signed 64-bit integer (3.0 is written as 3, -0.0 as 0), any other stays a float.
    // Objects and arrays convert element by element.
    nlohmann::json toAny() const;

private:
    // `depth` counts the arrays and objects around `json`.
    static JSONValue decode(const nlohmann::json& json, std::size_t depth);

    Storage storage_;
};

}  // namespace vantrel
