/*
 * Builds the errors of the AI requests through one factory per kind, which keeps each kind tied to
 * its sentence, status and payload, as the constructor is private.
 */
#include "VantrelAI/Requests/AITransformError.hpp"

#include "VantrelAI/Localization/AILoc.hpp"

namespace vantrel {

AITransformError::AITransformError(Kind kind, const std::string& description, int status, std::string payload)
    : std::runtime_error(description), kind_(kind), status_(status), payload_(std::move(payload)) {}

// The body is kept twice, inside the sentence and alone as payload: status 404 with body "x" reads
// "HTTP 404: x" and has payload "x".
AITransformError AITransformError::http(int status, const std::string& body) {
    return AITransformError(Kind::http, "HTTP " + std::to_string(status) + ": " + body, status, body);
}

AITransformError AITransformError::decoding(const std::string& message) {
    return AITransformError(Kind::decoding, "Couldn't read response: " + message, 0, message);
}

AITransformError AITransformError::noActiveProvider() {
    return AITransformError(Kind::noActiveProvider, "No AI provider configured", 0, {});
}

AITransformError AITransformError::noKey() { return AITransformError(Kind::noKey, "Missing API key", 0, {}); }

// The text is looked up when the error is created, so what() keeps that wording afterwards.
AITransformError AITransformError::localUnavailable() {
    return AITransformError(Kind::localUnavailable, AILoc("Couldn't reach the on-device model service."), 0, {});
}

AITransformError AITransformError::empty() {
    return AITransformError(Kind::empty, "Empty response from provider", 0, {});
}

}  // namespace vantrel
