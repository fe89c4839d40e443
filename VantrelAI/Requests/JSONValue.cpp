/*
 * Turns JSON text into a JSONValue tree and back into the library's own values. Text passes a
 * depth scan, then the parser, then a recursive decode; toAny walks the finished tree the other
 * way. The scan and the decode enforce the same nesting limit, and depth and syntax failures both
 * surface as dataCorrupted.
 */
#include "VantrelAI/Requests/JSONValue.hpp"

#include <cmath>
#include <cstdint>

namespace vantrel {

namespace {

JSONDecodingError tooDeep() {
    return JSONDecodingError(JSONDecodingError::Kind::dataCorrupted,
                             "The data isn't valid JSON: arrays and objects nest deeper than " +
                                 std::to_string(kMaxJSONNestingDepth) + " levels");
}

}  // namespace

// Counts open brackets and stops at the first one beyond the limit, closed or not: with limit 2,
// "[[1]]" passes and "[[[" is refused. Bracket kinds are not matched against each other; wrong
// pairs are left to the parser.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and the second of two backslashes does not escape what follows.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

nlohmann::json parseAnswerJSON(std::string_view text) {
    // Has to run before the parse, which would otherwise build the whole deep tree first.
    if (nestsDeeperThan(text, kMaxJSONNestingDepth)) {
        throw tooDeep();
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // Besides syntax errors this covers numbers no double holds ("1e400"), which the parser
        // reports as out of range.
        throw JSONDecodingError(JSONDecodingError::Kind::dataCorrupted,
                                std::string("The data isn't valid JSON: ") + error.what());
    }
}

JSONValue JSONValue::decode(const nlohmann::json& json) { return decode(json, 0); }

JSONValue JSONValue::decode(const nlohmann::json& json, std::size_t depth) {
    switch (json.type()) {
        case nlohmann::json::value_t::null:
            return JSONValue(Null{});
        case nlohmann::json::value_t::boolean:
            return JSONValue(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            // Integers go through double as well, so beyond 2^53 neighbours can merge:
            // 9007199254740993 becomes 9007199254740992.
            return JSONValue(json.get<double>());
        case nlohmann::json::value_t::string:
            return JSONValue(json.get<std::string>());
        case nlohmann::json::value_t::object: {
            // The outermost container has depth 0, so 256 nested levels pass and the 257th, seeing
            // depth 256, throws. The check is repeated here because a caller can pass a tree that
            // never went through parseAnswerJSON.
            if (depth >= kMaxJSONNestingDepth) {
                throw tooDeep();
            }
            Object object;
            for (const auto& [key, value] : json.items()) {
                object.emplace(key, decode(value, depth + 1));
            }
            return JSONValue(std::move(object));
        }
        case nlohmann::json::value_t::array: {
            if (depth >= kMaxJSONNestingDepth) {
                throw tooDeep();
            }
            Array array;
            array.reserve(json.size());
            for (const auto& element : json) {
                array.push_back(decode(element, depth + 1));
            }
            return JSONValue(std::move(array));
        }
        default:
            throw JSONDecodingError(JSONDecodingError::Kind::dataCorrupted, "Unknown JSON value");
    }
}

JSONValue JSONValue::decode(std::string_view text) { return decode(parseAnswerJSON(text)); }

nlohmann::json JSONValue::toAny() const {
    struct Converter {
        nlohmann::json operator()(const Object& object) const {
            // Starts as an explicit object, since a default json value is null and an empty object
            // would come out as null instead of {}.
            nlohmann::json result = nlohmann::json::object();
            for (const auto& [key, value] : object) {
                result[key] = value.toAny();
            }
            return result;
        }
        nlohmann::json operator()(const Array& array) const {
            nlohmann::json result = nlohmann::json::array();
            for (const auto& value : array) {
                result.push_back(value.toAny());
            }
            return result;
        }
        nlohmann::json operator()(const std::string& text) const { return text; }
        nlohmann::json operator()(double number) const {
            // Whole numbers go out as integers so that 3.0 reads as 3; the bound keeps them exact.
            if (std::isfinite(number) && std::round(number) == number && std::fabs(number) < 1e15) {
                // The bound also keeps the cast within the 64-bit range. 42.0 becomes 42, while
                // 2.5 and 1e15 stay floating point.
                return static_cast<std::int64_t>(number);
            }
            return number;
        }
        nlohmann::json operator()(bool flag) const { return flag; }
        nlohmann::json operator()(const Null&) const { return nullptr; }
    };
    return std::visit(Converter{}, storage_);
}

}  // namespace vantrel
