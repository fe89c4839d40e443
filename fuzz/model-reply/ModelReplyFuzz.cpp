// A language model's reply: a local model's text as the helper cuts and repairs the JSON object in
// it, a cloud provider's answer body as the structured call and the text transform read it (the
// tool input converted and written back, the chat content read by the agent), and the JSON the
// plug-in agent's first pass reads its classification from.

#include "VantrelAI/PluginAgent/AgentJSON.hpp"
#include "VantrelAI/PluginAgent/RequestClassifier.hpp"
#include "VantrelAI/Requests/AIProviderResponses.hpp"
#include "VantrelAI/Requests/JSONValue.hpp"
#include "VantrelAILocal/LooseJSONRepair.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <cstdlib>

namespace {

void readAsAgent(std::string_view json) {
    using namespace vantrel;
    using namespace vantrel::AIPluginAgent;
    if (!LooseJSONRepair::parsesAsObject(json)) {
        return;
    }
    (void)parseClassification(json);
    if (const auto value = AgentJSON::parse(json)) {
        (void)AgentJSON::write(*value);
    }
    try {
        (void)JSONValue::decode(json);
    } catch (const JSONDecodingError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string text(fuzz::inputText(data, size));
    if (const auto object = LooseJSONRepair::extractJSONObject(text)) {
        if (!LooseJSONRepair::parsesAsObject(*object)) {
            std::abort();  // the helper would hand on an object that does not parse
        }
        readAsAgent(*object);
    }
    readAsAgent(text);
    for (const auto field : {AIProviderResponses::AnthropicField::input, AIProviderResponses::AnthropicField::text}) {
        try {
            for (const auto& block : AIProviderResponses::decodeAnthropic(text, field)) {
                if (block.input) {
                    (void)block.input->toAny().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                }
            }
        } catch (const JSONDecodingError&) {
        }
    }
    try {
        for (const auto& content : AIProviderResponses::decodeOpenAI(text)) {
            if (content) {
                readAsAgent(*content);
            }
        }
    } catch (const JSONDecodingError&) {
    }
    return 0;
}
