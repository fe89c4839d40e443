#pragma once

#include "VantrelAI/Requests/JSONValue.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The records read from the cloud providers' answers. Keys not listed are ignored; a missing
// required key, a value of the wrong type or malformed JSON throws JSONDecodingError.
namespace AIProviderResponses {

struct AnthropicBlock {
    std::string type;
    std::optional<JSONValue> input;  // a tool_use block's arguments; null counts as absent
    std::optional<std::string> text;  // a text block's text
};

// {"content": [{"type": ..., "input": ..., "text": ...}, ...]}. The structured call reads the
// inputs, the text transform the texts; the other field is not looked at.
enum class AnthropicField { input, text };
std::vector<AnthropicBlock> decodeAnthropic(const std::string& body, AnthropicField field);

// {"choices": [{"message": {"content": ...}}, ...]}: the content of each choice in order (absent or
// null gives none).
std::vector<std::optional<std::string>> decodeOpenAI(const std::string& body);

}  // namespace AIProviderResponses

}  // namespace vantrel
