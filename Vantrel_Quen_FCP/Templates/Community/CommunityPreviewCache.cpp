/*
 * Fetches a template's animated preview into a uniquely named file below the temporary folder. One
 * stop source joins the two ways a download can end early, the caller's token and the size limit,
 * and failures are logged and turned into an empty result.
 */
#include "Vantrel_Quen_FCP/Templates/Community/CommunityPreviewCache.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityRepository.hpp"

namespace vantrel::CommunityPreviewCache {

namespace {

// A preview is a few seconds of small animation; anything far larger is not one.
constexpr std::int64_t kMaximumPreviewBytes = 32ll << 20;

Logger cacheLog() { return Logger("com.vantrel", "community"); }

}  // namespace

std::filesystem::path folder() {
    // Creating the folder throws on failure; download() calls this inside its try block, so there
    // it becomes an empty result.
    const auto made = temporaryDirectory() / "community-previews";
    std::filesystem::create_directories(made);
    return made;
}

std::optional<std::filesystem::path> download(const CommunityTemplate& entry, const HttpClient& http,
                                              std::stop_token stop) {
    // The id becomes part of the file name, so it is checked before any path is built.
    if (!isPlainName(entry.id) || entry.previewGifURL.empty()) {
        return std::nullopt;
    }
    try {
        const auto file = folder() / (entry.id + "-" + newUUIDString() + "-preview.gif");
        HttpRequest request;
        request.url = entry.previewGifURL;
        request.idleTimeout = std::chrono::seconds(30);
        // Stopped by the caller, or by this function when the preview grows too large.
        std::stop_source ended;
        // Runs at once if the caller has already requested a stop. It is declared after the stop
        // source it refers to, so it is unregistered before that source is destroyed.
        const std::stop_callback forward(stop, [&ended] { ended.request_stop(); });
        http.download(
            request, file,
            [&ended](std::int64_t received, std::optional<std::int64_t>) {
                // The limit is 33,554,432 bytes; a preview of exactly that size passes, and one
                // more byte requests the stop.
                if (received > kMaximumPreviewBytes) {
                    ended.request_stop();
                }
            },
            ended.get_token());
        return file;
    } catch (const std::exception& error) {
        cacheLog().info("preview of " + entry.id + " not shown: " + error.what());
        return std::nullopt;
    }
}

}  // namespace vantrel::CommunityPreviewCache
