#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The error of the AI layer's requests (structured calls, text transform, prompt router). what() is
// the sentence the AI panel shows.
class AITransformError : public std::runtime_error {
public:
    enum class Kind {
        http,              // "HTTP <status>: <body>"
        decoding,          // "Couldn't read response: <message>"
        noActiveProvider,  // "No AI provider configured"
        noKey,             // "Missing API key"
        localUnavailable,  // "Couldn't reach the on-device model service." (localised)
        empty,             // "Empty response from provider"
    };

    static AITransformError http(int status, const std::string& body);
    static AITransformError decoding(const std::string& message);
    static AITransformError noActiveProvider();
    static AITransformError noKey();
    static AITransformError localUnavailable();
    static AITransformError empty();

    Kind kind() const { return kind_; }
    // http: the status and the body (or "<binary>"); decoding: the message. Empty otherwise.
    int status() const { return status_; }
    const std::string& payload() const { return payload_; }

private:
    AITransformError(Kind kind, const std::string& description, int status, std::string payload);

    Kind kind_;
    int status_ = 0;
    std::string payload_;
};

}  // namespace vantrel
