/*
 * Tests an API key by sending it to the provider and turning the status of the answer into a plain
 * return or an AIKeyValidationError. The key is checked locally first, then the request is built
 * from the caller's options or their defaults, sent once, and judged by status alone.
 */
#include "VantrelAI/Keychain/AIKeyValidator.hpp"

#include "VantrelAI/Keychain/AIKeychain.hpp"
#include "VantrelAI/Providers/AIProviderEndpoints.hpp"

namespace vantrel {

AIKeyValidationError::AIKeyValidationError(Kind kind, const std::string& userMessage, int httpStatus)
    : std::runtime_error(userMessage), kind_(kind), httpStatus_(httpStatus) {}

namespace AIKeyValidator {

namespace {

// Initialised on the first call that brings no client of its own, and then shared by later ones;
// C++ makes that initialisation thread-safe.
const HttpClient& sharedClient() {
    static const HttpClient client;
    return client;
}

}  // namespace

// The local case comes first, so even a key with control characters passes there.
void validate(const std::string& key, AIProvider provider, const Options& options) {
    if (provider == AIProvider::local) {
        return;
    }
    // A line break in the key would become a line of its own in the request's headers.
    if (AIKeychain::containsControlCharacter(key)) {
        throw AIKeyValidationError(AIKeyValidationError::Kind::invalidKey,
                                   std::string(AIKeychain::kControlCharacterMessage));
    }
    const UserDefaults& settings = options.settings != nullptr ? *options.settings : UserDefaults::standard();
    HttpRequest request;
    request.url = AIProviderEndpoints::url(provider, "/v1/models", settings).value_or("");
    // The same limit is set for connecting and for the whole request.
    request.timeout = options.timeout;
    request.connectTimeout = options.timeout;
    // Another host's 2xx must never vouch for the key, and the key must not travel on to it.
    request.followRedirects = false;
    request.maxBodyBytes = AIProviderEndpoints::kMaxAnswerBytes;
    if (provider == AIProvider::anthropic) {
        request.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
    } else {
        request.headers = {{"Authorization", "Bearer " + key}};
    }

    HttpResponse response;
    try {
        response = (options.client != nullptr ? *options.client : sharedClient()).send(request);
    } catch (const NetError& error) {
        throw AIKeyValidationError(AIKeyValidationError::Kind::network, std::string("Network error: ") + error.what());
    }
    const int status = response.statusCode;
    if (status >= 200 && status <= 299) {
        return;
    }
    // Only these two statuses blame the key. A 429 or 503, or a 302 left unfollowed, falls through
    // to unexpected, so a busy provider isn't reported as a bad key.
    if (status == 401 || status == 403) {
        throw AIKeyValidationError(AIKeyValidationError::Kind::unauthorized, "Key rejected by provider", status);
    }
    throw AIKeyValidationError(AIKeyValidationError::Kind::unexpected,
                               "Unexpected response (HTTP " + std::to_string(status) + ")", status);
}

void validate(const std::string& key, AIProvider provider) { validate(key, provider, Options{}); }

}  // namespace AIKeyValidator

}  // namespace vantrel
