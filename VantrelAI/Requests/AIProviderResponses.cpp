/*
 * Turns the providers' answer bodies into small records for the structured call and the text
 * transform. Both decoders parse the whole body, then walk down from the root through helpers that
 * check the JSON type of a value before it is used. Most helpers return references into the parsed
 * tree, so the tree stays in a local until the last value has been copied out.
 */
#include "VantrelAI/Requests/AIProviderResponses.hpp"

#include <nlohmann/json.hpp>

namespace vantrel::AIProviderResponses {

namespace {

using Kind = JSONDecodingError::Kind;

const nlohmann::json& object(const nlohmann::json& value, const char* what) {
    if (!value.is_object()) {
        throw JSONDecodingError(Kind::typeMismatch, std::string("Expected an object for ") + what);
    }
    return value;
}

// Expects a container that object() has already checked: on anything else find() gives end(), and
// the error would report a missing key instead of a wrong type. A key that holds null counts as
// found, so the type check that follows is what refuses it.
const nlohmann::json& required(const nlohmann::json& container, const char* key) {
    const auto found = container.find(key);
    if (found == container.end()) {
        throw JSONDecodingError(Kind::keyNotFound, std::string("No value associated with key \"") + key + "\"");
    }
    return *found;
}

const nlohmann::json& requiredArray(const nlohmann::json& container, const char* key) {
    const nlohmann::json& value = required(container, key);
    if (!value.is_array()) {
        throw JSONDecodingError(Kind::typeMismatch, std::string("Expected an array for key \"") + key + "\"");
    }
    return value;
}

std::string string(const nlohmann::json& value, const char* key) {
    if (!value.is_string()) {
        throw JSONDecodingError(Kind::typeMismatch, std::string("Expected a string for key \"") + key + "\"");
    }
    return value.get<std::string>();
}

// Absent and null both give nothing, while "" stays an empty string and a number throws.
std::optional<std::string> optionalString(const nlohmann::json& container, const char* key) {
    const auto found = container.find(key);
    if (found == container.end() || found->is_null()) {
        return std::nullopt;
    }
    return string(*found, key);
}

}  // namespace

std::vector<AnthropicBlock> decodeAnthropic(const std::string& body, AnthropicField field) {
    const nlohmann::json root = parseAnswerJSON(body);
    std::vector<AnthropicBlock> blocks;
    for (const nlohmann::json& item : requiredArray(object(root, "the response"), "content")) {
        object(item, "a content block");
        AnthropicBlock block;
        block.type = string(required(item, "type"), "type");
        if (field == AnthropicField::input) {
            // A null input leaves block.input empty, so callers have one test for "no arguments".
            if (const auto input = item.find("input"); input != item.end() && !input->is_null()) {
                block.input = JSONValue::decode(*input);
            }
        } else {
            block.text = optionalString(item, "text");
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<std::optional<std::string>> decodeOpenAI(const std::string& body) {
    const nlohmann::json root = parseAnswerJSON(body);
    std::vector<std::optional<std::string>> contents;
    for (const nlohmann::json& choice : requiredArray(object(root, "the response"), "choices")) {
        const nlohmann::json& message = object(required(object(choice, "a choice"), "message"), "message");
        // An entry is added even when the content is missing, so positions match the choices:
        // contents null and "hi" give {nothing, "hi"}.
        contents.push_back(optionalString(message, "content"));
    }
    return contents;
}

}  // namespace vantrel::AIProviderResponses
