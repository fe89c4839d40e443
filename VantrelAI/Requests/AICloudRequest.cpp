/*
 * Builds the JSON POST for a cloud provider, sends it through one shared HTTP client and turns an
 * error body into message text. post() only assembles the request and send() does the exchange.
 * The status is left to the caller, who passes a failed response to bodyText(). The atomic
 * time-out limit is the only state that changes, and send() reads it afresh for each request.
 */
#include "VantrelAI/Requests/AICloudRequest.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Providers/AIProviderEndpoints.hpp"

#include <algorithm>
#include <atomic>

namespace vantrel::AICloudRequest {

namespace {

const HttpClient& sharedClient() {
    static const HttpClient client;
    return client;
}

// Milliseconds; 0 means no limit.
std::atomic<std::int64_t> timeoutLimitMs{0};

}  // namespace

HttpRequest post(AIProvider provider, std::string_view path, const std::string& key, const nlohmann::json& body,
                 std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.method = "POST";
    // Written first, so a body that can't be written sends nothing.
    request.body = body.dump();
    request.url = AIProviderEndpoints::url(provider, path).value_or("");
    request.timeout = timeout;
    request.followRedirects = false;
    request.maxBodyBytes = AIProviderEndpoints::kMaxAnswerBytes;
    if (provider == AIProvider::anthropic) {
        request.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
    } else {
        request.headers = {{"Authorization", "Bearer " + key}};
    }
    request.headers.push_back({"Content-Type", "application/json"});
    return request;
}

HttpResponse send(const HttpRequest& request) {
    const std::int64_t limit = timeoutLimitMs.load();
    // A time-out of 0 is replaced as well: with a limit of 200 ms, both 0 and 90000 become 200,
    // while 100 stays.
    if (limit > 0 && (request.timeout.count() == 0 || request.timeout.count() > limit)) {
        HttpRequest limited = request;
        limited.timeout = std::chrono::milliseconds(limit);
        limited.connectTimeout = std::min(limited.connectTimeout, limited.timeout);
        return sharedClient().send(limited);
    }
    return sharedClient().send(request);
}

std::string bodyText(const HttpResponse& response) {
    std::string_view text = response.body;
    const bool cut = response.bodyTruncated || text.size() > kErrorExcerptBytes;
    if (cut) {
        text = text.substr(0, kErrorExcerptBytes);
        // The cut may have split the last character; its remaining bytes go too.
        for (int dropped = 0; dropped < 3 && !text.empty() && !isValidUTF8(text); ++dropped) {
            // A UTF-8 character has at most four bytes, so a cut leaves at most three of a split
            // one. A three-byte character starting at offset 2047 leaves one byte to drop. Text
            // that is invalid further forward is still invalid afterwards and ends as "<binary>".
            text.remove_suffix(1);
        }
    }
    if (!isValidUTF8(text)) {
        return "<binary>";
    }
    return cut ? std::string(text) + "…" : std::string(text);
}

void setTimeoutLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
    timeoutLimitMs.store(limit ? limit->count() : 0);
}

}  // namespace vantrel::AICloudRequest
