#include "Platform/Net/HttpClient.hpp"

#include "Platform/Foundation/UUID.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

namespace vantrel {

namespace {

// How often a blocked transfer wakes up to look at its stop token.
constexpr int kStopPollMs = 100;
constexpr long kMaxRedirects = 10;
// Error pages are kept for the log only; a few KiB say enough.
constexpr std::size_t kErrorBodyKeptBytes = 2048;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// What the body of the response in hand is for: the callbacks of one exchange share this state.
struct Exchange {
    // Called once per received body piece of the final response; returns false to abort.
    std::function<bool(std::string_view)> onBody;
    // Called when the headers of a final (non-redirect) response are complete.
    std::function<void()> onHeadersDone;

    bool followRedirects = true;
    int status = 0;
    std::vector<HttpHeader> headers;
    bool headersDone = false;
    std::exception_ptr callbackError;
};

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

bool isSecureAddress(std::string_view url) {
    return url.size() >= 8 && equalsIgnoringCase(url.substr(0, 8), "https://");
}

std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    try {
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response begins (after a redirect or a 100 Continue): forget the previous one.
            exchange.headers.clear();
            exchange.headersDone = false;
            const auto space = line.find(' ');
            exchange.status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        } else if (trim(line).empty()) {
            const bool interim = exchange.status >= 100 && exchange.status < 200;
            const bool followed = exchange.followRedirects && isRedirect(exchange.status);
            if (!interim && !followed && !exchange.headersDone) {
                exchange.headersDone = true;
                if (exchange.onHeadersDone) {
                    exchange.onHeadersDone();
                }
            }
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            exchange.headers.push_back({trim(line.substr(0, colon)), trim(line.substr(colon + 1))});
        }
    } catch (...) {
        exchange.callbackError = std::current_exception();
        return 0;
    }
    return bytes;
}

std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    if (!exchange.headersDone) {
        // The body of a redirect or interim response that is being followed: not ours.
        return bytes;
    }
    try {
        if (!exchange.onBody(std::string_view(data, bytes))) {
            return CURL_WRITEFUNC_ERROR;
        }
    } catch (...) {
        exchange.callbackError = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

struct EasyHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(handle);
    }
};

struct MultiHandle {
    CURLM* handle = curl_multi_init();
    ~MultiHandle() { curl_multi_cleanup(handle); }
};

NetError errorFor(CURLcode code, const std::string& url) {
    const std::string detail = std::string(curl_easy_strerror(code)) + " (" + url + ")";
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return NetError(NetError::Kind::invalidRequest, "The address of the request is not valid.", detail);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_GOT_NOTHING:
            return NetError(NetError::Kind::cannotConnect,
                            "Could not connect to the server. Check your network connection and try again.", detail);
        case CURLE_OPERATION_TIMEDOUT:
            return NetError(NetError::Kind::timedOut, "The server did not answer in time. Try again later.", detail);
        default:
            return NetError(NetError::Kind::transport, "The connection to the server failed. Try again.", detail);
    }
}

NetError cancelledError(const std::string& url) {
    return NetError(NetError::Kind::cancelled, "The request was cancelled.", url);
}

NetError statusError(int status, std::string_view body) {
    std::string detail = "HTTP " + std::to_string(status);
    if (!body.empty()) {
        detail += ": " + std::string(body.substr(0, kErrorBodyKeptBytes));
    }
    return NetError(NetError::Kind::httpStatus,
                    "The server answered with an error (HTTP " + std::to_string(status) + ").", std::move(detail),
                    status);
}

std::optional<std::int64_t> contentLength(const std::vector<HttpHeader>& headers) {
    for (const auto& header : headers) {
        if (equalsIgnoringCase(header.name, "Content-Length")) {
            try {
                return std::stoll(header.value);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& entry : headers) {
        if (equalsIgnoringCase(entry.name, name)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

struct HttpClient::Impl {
    Options options;

    // Runs one exchange to its end on the calling thread. Throws NetError for transport failures
    // and cancellation, or the exception a callback raised.
    void perform(const HttpRequest& request, Exchange& exchange, const std::stop_token& stop) const {
        initialiseCurlOnce();
        // A header or method carrying a line break would let its text add header lines of its own.
        auto unsafe = [](std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; };
        bool headersUnsafe = unsafe(request.method) || unsafe(request.url);
        for (const auto& header : request.headers) {
            headersUnsafe = headersUnsafe || unsafe(header.name) || unsafe(header.value) ||
                            header.name.find(':') != std::string::npos || header.name.empty();
        }
        if (headersUnsafe) {
            throw NetError(NetError::Kind::invalidRequest, "The request holds characters that cannot be sent.",
                           "line break, NUL or colon in the method, address or a header name or value");
        }
        if (stop.stop_requested()) {
            throw cancelledError(request.url);
        }
        EasyHandle easy;
        MultiHandle multi;
        if (easy.handle == nullptr || multi.handle == nullptr) {
            throw NetError(NetError::Kind::transport, "The connection to the server failed. Try again.",
                           "curl handle allocation failed");
        }
        CURL* curl = easy.handle;
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Only web addresses: a server's redirect must not reach files or other protocols, and what
        // was asked over TLS must not go on in the clear (headers and body would travel along).
        const bool secure = isSecureAddress(request.url);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        exchange.followRedirects = exchange.followRedirects && request.followRedirects;
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, exchange.followRedirects ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, headerCallback);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
        if (options.userAgent) {
            curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent->c_str());
        }
        if (options.caCertificatesFile) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, options.caCertificatesFile->c_str());
        }
        if (request.timeout.count() > 0) {
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        }
        if (request.connectTimeout.count() > 0) {
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
        }
        if (request.idleTimeout.count() > 0) {
            // The transport measures stalls in whole seconds.
            const long seconds = static_cast<long>((request.idleTimeout.count() + 999) / 1000);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
        }
        const std::string& method = request.method;
        if (method == "HEAD") {
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else if (method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
        } else if (method != "GET") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (!request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
        for (const auto& header : request.headers) {
            const std::string line = header.name + ": " + header.value;
            easy.headers = curl_slist_append(easy.headers, line.c_str());
        }
        // Our bodies are sent whole; waiting for "100 Continue" only adds a round trip.
        easy.headers = curl_slist_append(easy.headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);

        curl_multi_add_handle(multi.handle, curl);
        CURLcode result = CURLE_OK;
        bool finished = false;
        bool cancelled = false;
        while (!finished) {
            int running = 0;
            const CURLMcode code = curl_multi_perform(multi.handle, &running);
            if (code != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.handle, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                    finished = true;
                }
            }
            if (finished) {
                break;
            }
            if (stop.stop_requested()) {
                cancelled = true;
                break;
            }
            curl_multi_poll(multi.handle, nullptr, 0, kStopPollMs, nullptr);
            if (stop.stop_requested()) {
                cancelled = true;
                break;
            }
        }
        curl_multi_remove_handle(multi.handle, curl);

        if (exchange.callbackError) {
            std::rethrow_exception(exchange.callbackError);
        }
        if (cancelled) {
            throw cancelledError(request.url);
        }
        if (result == CURLE_UNSUPPORTED_PROTOCOL && secure && isRedirect(exchange.status)) {
            // The redirect named a plain address; the transport refused it before connecting.
            throw NetError(NetError::Kind::insecureRedirect,
                           "The server sent the request on to an address without encryption, so it was stopped.",
                           "HTTP " + std::to_string(exchange.status) + " from " + request.url +
                               " to a plain http address");
        }
        if (result != CURLE_OK) {
            throw errorFor(result, request.url);
        }
    }
};

HttpClient::HttpClient() : HttpClient(Options{}) {}
HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>(Impl{std::move(options)})) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpResponse HttpClient::send(const HttpRequest& request, std::stop_token stop) const {
    HttpResponse response;
    Exchange exchange;
    exchange.onBody = [&](std::string_view piece) {
        if (request.maxBodyBytes && piece.size() > *request.maxBodyBytes - response.body.size()) {
            // Ends the transfer: nothing beyond the limit is read.
            response.body.append(piece.substr(0, *request.maxBodyBytes - response.body.size()));
            response.bodyTruncated = true;
            return false;
        }
        response.body.append(piece);
        return true;
    };
    try {
        impl_->perform(request, exchange, stop);
    } catch (const NetError&) {
        if (!response.bodyTruncated) {
            throw;
        }
    }
    response.statusCode = exchange.status;
    response.headers = std::move(exchange.headers);
    if (response.bodyTruncated && response.isSuccess()) {
        throw NetError(NetError::Kind::responseTooLarge, "The server's answer was too large to accept.",
                       "more than " + std::to_string(*request.maxBodyBytes) + " bytes from " + request.url);
    }
    return response;
}

HttpResponse HttpClient::stream(const HttpRequest& request, const std::function<void(std::string_view chunk)>& onChunk,
                                std::stop_token stop) const {
    std::string errorBody;
    Exchange exchange;
    exchange.onBody = [&](std::string_view piece) {
        if (exchange.status >= 200 && exchange.status <= 299) {
            onChunk(piece);
        } else if (errorBody.size() < kErrorBodyKeptBytes) {
            errorBody.append(piece.substr(0, kErrorBodyKeptBytes - errorBody.size()));
        }
        return true;
    };
    impl_->perform(request, exchange, stop);
    HttpResponse response;
    response.statusCode = exchange.status;
    response.headers = std::move(exchange.headers);
    if (!response.isSuccess()) {
        throw statusError(response.statusCode, errorBody);
    }
    return response;
}

namespace {

namespace fs = std::filesystem;

// A partial file nobody has written for this long, and nobody holds, was left by a download that
// died; a live download writes more often, and holds its file from the moment it creates it.
constexpr auto kAbandonedPartialAge = std::chrono::minutes(1);
constexpr std::string_view kPartialSuffix = ".incomplete";

NetError saveError(int errorNumber, const fs::path& file) {
    const std::string reason = std::generic_category().message(errorNumber);
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) {
        return NetError(NetError::Kind::fileSystem, "The download could not be saved. Check that the disk has free space.",
                        file.string() + ": " + reason);
    }
    return NetError(NetError::Kind::fileSystem,
                    "The download could not be saved in " + file.parent_path().string() + ": " + reason + ".",
                    file.string());
}

// Whether the name is that of a partial file of a download into `destination`, its own
// "<name>.<UUID>.incomplete" or "<name>.incomplete" as earlier versions wrote it.
bool isPartialOf(const std::string& name, const std::string& destinationName) {
    return name.size() >= destinationName.size() + kPartialSuffix.size() && name.starts_with(destinationName) &&
           name[destinationName.size()] == '.' && name.ends_with(kPartialSuffix);
}

// Removes the partial files of downloads into `destination` that died (killed, crashed) before
// they finished; those of downloads still running are held and stay.
void removeAbandonedPartials(const fs::path& destination) {
    const std::string destinationName = destination.filename().string();
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    const auto cutOff = fs::file_time_type::clock::now() - kAbandonedPartialAge;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!isPartialOf(it->path().filename().string(), destinationName) || !it->is_regular_file(ignored) ||
            it->last_write_time(ignored) >= cutOff) {
            continue;
        }
        const int descriptor = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0) {
            continue;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            fs::remove(it->path(), ignored);
        }
        ::close(descriptor);
    }
}

// The file one download writes before it is renamed into place: its own, under a fresh name beside
// the destination and held (an exclusive lock) for its whole life, so a second download of the
// same destination, in this process or another, never writes, truncates or renames it. Removed
// when the object dies unless it was renamed into place.
class PartialFile {
public:
    explicit PartialFile(const fs::path& destination)
        : path_(destination.string() + "." + newUUIDString() + std::string(kPartialSuffix)) {}
    ~PartialFile() { discard(); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const fs::path& path() const { return path_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // The errno of the first failure; 0 while everything went well.
    int failure() const { return failure_; }

    // Creates the file, or empties it for a retried exchange. False on failure.
    bool start() {
        if (descriptor_ < 0) {
            descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (descriptor_ < 0 || ::flock(descriptor_, LOCK_EX) != 0) {
                return fail();
            }
        } else if (::ftruncate(descriptor_, 0) != 0 || ::lseek(descriptor_, 0, SEEK_SET) < 0) {
            return fail();
        }
        return true;
    }
    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return fail();
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    // Renames the finished file onto the destination, replacing what was there in one step.
    bool moveInto(const fs::path& destination) {
        if (::fsync(descriptor_) != 0 || ::rename(path_.c_str(), destination.c_str()) != 0) {
            return fail();
        }
        ::close(descriptor_);
        descriptor_ = -1;
        return true;
    }
    void discard() {
        if (descriptor_ >= 0) {
            // Removed while still held, so no sweep of another download can take it for abandoned.
            ::unlink(path_.c_str());
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    bool fail() {
        if (failure_ == 0) {
            failure_ = errno != 0 ? errno : EIO;
        }
        return false;
    }

    fs::path path_;
    int descriptor_ = -1;
    int failure_ = 0;
};

}  // namespace

std::int64_t HttpClient::download(const HttpRequest& request, const std::filesystem::path& destination,
                                  const HttpDownloadProgress& onProgress, std::stop_token stop) const {
    std::error_code ignored;
    if (destination.has_parent_path()) {
        fs::create_directories(destination.parent_path(), ignored);
    }
    removeAbandonedPartials(destination);
    PartialFile partial(destination);
    std::int64_t received = 0;
    std::optional<std::int64_t> expected;
    std::string errorBody;

    Exchange exchange;
    exchange.onHeadersDone = [&] {
        if (exchange.status < 200 || exchange.status > 299) {
            return;
        }
        expected = contentLength(exchange.headers);
        // A retried exchange starts its body afresh.
        received = 0;
        if (partial.start() && onProgress) {
            onProgress(0, expected);
        }
    };
    exchange.onBody = [&](std::string_view piece) {
        if (exchange.status < 200 || exchange.status > 299) {
            // An error page: kept for the log, never written to the file.
            if (errorBody.size() < kErrorBodyKeptBytes) {
                errorBody.append(piece.substr(0, kErrorBodyKeptBytes - errorBody.size()));
            }
            return true;
        }
        if (partial.failure() != 0 || !partial.write(piece)) {
            return false;
        }
        received += static_cast<std::int64_t>(piece.size());
        if (onProgress) {
            onProgress(received, expected);
        }
        return true;
    };

    try {
        impl_->perform(request, exchange, stop);
    } catch (const NetError&) {
        if (partial.failure() != 0) {
            throw saveError(partial.failure(), partial.path());
        }
        throw;
    }
    if (exchange.status < 200 || exchange.status > 299) {
        throw statusError(exchange.status, errorBody);
    }
    // A 2xx without a body still makes an empty file.
    if (partial.failure() == 0 && !partial.isOpen()) {
        partial.start();
    }
    if (partial.failure() != 0) {
        throw saveError(partial.failure(), partial.path());
    }
    if (expected && *expected != received) {
        throw NetError(NetError::Kind::transport, "The download was cut short. Try again.",
                       "received " + std::to_string(received) + " of " + std::to_string(*expected) + " bytes");
    }
    if (!partial.moveInto(destination)) {
        throw saveError(partial.failure(), destination);
    }
    return received;
}

}  // namespace vantrel
