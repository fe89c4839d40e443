#include "VantrelAI/Requests/JSONValue.hpp"

#include <cmath>
#include <cstdint>

namespace vantrel {

JSONValue JSONValue::decode(const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::null:
            return JSONValue(Null{});
        case nlohmann::json::value_t::boolean:
            return JSONValue(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return JSONValue(json.get<double>());
        case nlohmann::json::value_t::string:
            return JSONValue(json.get<std::string>());
        case nlohmann::json::value_t::object: {
            Object object;
            for (const auto& [key, value] : json.items()) {
                object.emplace(key, decode(value));
            }
            return JSONValue(std::move(object));
        }
        case nlohmann::json::value_t::array: {
            Array array;
            array.reserve(json.size());
            for (const auto& element : json) {
                array.push_back(decode(element));
            }
            return JSONValue(std::move(array));
        }
        default:
            throw JSONDecodingError(JSONDecodingError::Kind::dataCorrupted, "Unknown JSON value");
    }
}

JSONValue JSONValue::decode(std::string_view text) {
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {  // syntax errors and numbers no double holds
        throw JSONDecodingError(JSONDecodingError::Kind::dataCorrupted,
                                std::string("The data isn't valid JSON: ") + error.what());
    }
    return decode(parsed);
}

nlohmann::json JSONValue::toAny() const {
    struct Converter {
        nlohmann::json operator()(const Object& object) const {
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
