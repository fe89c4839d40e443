#pragma once

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <chrono>
#include <stdexcept>
#include <string>

namespace vantrel {

// Why a key check failed. what() is the message the key form shows.
class AIKeyValidationError : public std::runtime_error {
public:
    enum class Kind {
        network,       // the request itself failed: "Network error: " + the transport's explanation
        unexpected,    // any status but 2xx, 401 and 403: "Unexpected response (HTTP <status>)"
        unauthorized,  // 401 or 403: "Key rejected by provider"
        invalidKey,    // a line break or another control character: never sent
    };

    AIKeyValidationError(Kind kind, const std::string& userMessage, int httpStatus = 0);

    Kind kind() const { return kind_; }
    int httpStatus() const { return httpStatus_; }

private:
    Kind kind_;
    int httpStatus_;
};

// Checks a key online before the key form stores it: one GET of the provider's model list with
// the key, whose answer is not read. Stateless; any thread, but each check blocks the calling
// thread for up to its time-out, so the key form runs it off the main thread.
namespace AIKeyValidator {

struct Options {
    const HttpClient* client = nullptr;      // a shared default client when null
    const UserDefaults* settings = nullptr;  // the standard user defaults when null (base URLs)
    std::chrono::milliseconds timeout{15000};
};

// Returns when the provider accepts the key (a 2xx answer); a local key is accepted without any
// request. Throws AIKeyValidationError.
void validate(const std::string& key, AIProvider provider, const Options& options);
void validate(const std::string& key, AIProvider provider);

}  // namespace AIKeyValidator

}  // namespace vantrel
