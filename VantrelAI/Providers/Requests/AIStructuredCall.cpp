/*
 * Refuses every structured call: whatever the arguments, it throws the local-unavailable error, so
 * callers must handle an exception and get no string.
 */
#include "VantrelAI/Providers/Requests/AIStructuredCall.hpp"

namespace vantrel::AIStructuredCall {

std::string call(const std::string&, const std::optional<std::string>&, const std::string&, const std::string&,
                 const std::string&, const nlohmann::json&, const std::optional<std::string>&, bool,
                 const std::optional<AIRequestContext>&) {
    throw AITransformError::localUnavailable();
}

}  // namespace vantrel::AIStructuredCall
