#pragma once

#include "Platform/Net/NetError.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct HttpHeader {
    std::string name;
    std::string value;
};

// One HTTP request. A zero duration means "no limit" for that time-out.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers{};
    std::string body{};  // sent as is when not empty (set Content-Type yourself)
    // The whole exchange, body included. Leave at zero for downloads and streams of unknown length
    // and use idleTimeout instead.
    std::chrono::milliseconds timeout{0};
    std::chrono::milliseconds connectTimeout{30000};
    // Fails the exchange when no byte arrives for this long.
    std::chrono::milliseconds idleTimeout{0};
    // When false a 3xx answer is the response itself: a write that must not be resent elsewhere, or
    // a request carrying a secret that only this host may see (custom headers travel on with a
    // redirect). Whatever this says, an https address is never followed to a plain http one.
    bool followRedirects = true;
    // The most body bytes send() keeps; nothing means no limit. A 2xx body beyond it fails with
    // NetError::Kind::responseTooLarge; a body of any other status is cut there
    // (HttpResponse::bodyTruncated). Either way no more of it is read.
    std::optional<std::size_t> maxBodyBytes{};
};

struct HttpResponse {
    int statusCode = 0;
    // The headers of the final response (after redirects), in the order received.
    std::vector<HttpHeader> headers{};
    std::string body;
    // The body was cut at the request's maxBodyBytes (an answer outside 2xx only).
    bool bodyTruncated = false;

    // The first header of that name, compared ignoring ASCII case.
    std::optional<std::string> header(std::string_view name) const;
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

// Called with the bytes received so far and, when the server announced it, the full size.
using HttpDownloadProgress = std::function<void(std::int64_t receivedBytes, std::optional<std::int64_t> expectedBytes)>;

// HTTP and HTTPS exchanges, in place of the platform's URL session.
//
// Every call blocks the calling thread until the exchange has ended; a client holds no connection
// state between calls, so one client may be used from any number of threads at once. Redirects are
// followed (at most 10), but never from https to http: that fails with NetError::Kind::insecureRedirect
// before anything is sent to the plain address. Cancellation: each call takes a std::stop_token; a stop request is noticed
// within about 100 ms, aborts the transfer and makes the call throw NetError::Kind::cancelled.
// Transport failures throw NetError; an HTTP error status is not a transport failure for send(),
// but is for stream() (its body is never handed to the chunk callback) and for download() (an
// error page is never written to the destination).
class HttpClient {
public:
    struct Options {
        std::optional<std::string> userAgent;  // none: no User-Agent header at all
        // A PEM bundle to trust instead of the system's certificates (tests with their own CA).
        std::optional<std::filesystem::path> caCertificatesFile;
    };

    HttpClient();
    explicit HttpClient(Options options);
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    // Every call refuses, before sending anything, a request whose method, URL or header holds a
    // CR, LF or NUL, or whose header name is empty or holds a colon (NetError invalidRequest).

    // The whole response, whatever its status (bounded by the request's maxBodyBytes). Throws
    // NetError for transport failures, time-outs, cancellation and a 2xx body over maxBodyBytes.
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) const;

    // Hands the body of a 2xx response to `onChunk` piece by piece as it arrives (on the calling
    // thread) and returns the status and headers with an empty body. A response outside 2xx is
    // read whole instead and thrown as NetError::Kind::httpStatus, whose detail holds the start of
    // its body; onChunk is then never called. An exception thrown by onChunk aborts the transfer
    // and propagates unchanged.
    HttpResponse stream(const HttpRequest& request, const std::function<void(std::string_view chunk)>& onChunk,
                        std::stop_token stop = {}) const;

    // Downloads a 2xx response body into `destination` and returns its size in bytes. The bytes go
    // first to a partial file of this download's own in the same folder (created with its parents),
    // "<destination>.<UUID>.incomplete", which is renamed onto the destination only after the whole
    // body arrived; on any failure, status outside 2xx or cancellation that file is removed and
    // NetError is thrown, and an existing destination is left untouched. Downloads of one
    // destination may run at once, in one process or several: each renames only its own complete
    // file into place, and partial files of downloads that died are removed. `onProgress` runs on
    // the calling thread after each received piece, and once with 0 bytes when the response headers
    // arrive.
    std::int64_t download(const HttpRequest& request, const std::filesystem::path& destination,
                          const HttpDownloadProgress& onProgress = {}, std::stop_token stop = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
