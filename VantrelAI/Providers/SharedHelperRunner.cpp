/*
 * Talks to the helper process in length-prefixed frames over a socket. Generation goes through
 * queue_, where all use of conn_ takes place: a request connects if needed, is written as one
 * frame, and reply frames are read until one ends it, with status frames passed on along the way.
 * Downloads and control requests leave conn_ alone, so they can run while a generation is blocked.
 * Failures travel mostly as HelperError, whose kind decides whether exchange() keeps the
 * connection, resends, or cancels the helper's jobs and gives up.
 */
#include "VantrelAI/Providers/SharedHelperRunner.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/XPC/XPCWakeClient.hpp"
#include "Platform/XPC/XPCWakeListener.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/QVAIEngine.hpp"
#include "VantrelAI/State/AIDraftState.hpp"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace vantrel {

namespace {

const Logger& runnerLog() {
    static const Logger logger("com.vantrel", "ai.helper");
    return logger;
}

// The helper's own error text is passed through unchanged, while spawnFailed and notInstalled
// build a sentence around the payload. The other kinds ignore it.
std::string messageFor(SharedHelperRunner::HelperError::Kind kind, const std::string& payload) {
    using Kind = SharedHelperRunner::HelperError::Kind;
    switch (kind) {
    case Kind::spawnFailed:
        return "Couldn't start local AI helper: " + payload;
    case Kind::helperError:
        return payload;
    case Kind::notConnected:
        return "Not connected to the local AI helper.";
    case Kind::helperExited:
        return "Local AI helper exited unexpectedly.";
    case Kind::timedOut:
        return "The local AI didn't respond in time and was stopped. Try again.";
    case Kind::downloadCancelled:
        return "Download cancelled.";
    case Kind::notInstalled:
        return "The local AI program isn't installed. It was looked for at " + payload + ".";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return payload;
}

// Picks out the failures where the connection itself is gone, which are the ones exchange()
// answers with a resend. A time-out is left out, because the helper may still be working on the
// request.
bool isTransport(const SharedHelperRunner::HelperError& error) {
    using Kind = SharedHelperRunner::HelperError::Kind;
    return error.kind() == Kind::notConnected || error.kind() == Kind::helperExited;
}

bool isTimeout(const SharedHelperRunner::HelperError& error) {
    return error.kind() == SharedHelperRunner::HelperError::Kind::timedOut;
}

// Sets only the control word and, for a download, the model; the generation fields keep their
// defaults.
HelperRequest controlRequest(const std::string& word, const std::string& modelID = {}) {
    HelperRequest request;
    request.modelID = modelID;
    request.control = word;
    return request;
}

// Closes the descriptor it owns when it goes, whatever way the call ends.
class OwnedDescriptor {
public:
    // Takes over a descriptor that must be open, because the destructor closes it without a check.
    // Copying is deleted so that the same number is never closed twice.
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() { ::close(fd_); }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

class SharedHelperRunner::Connection : public OwnedDescriptor {
public:
    using OwnedDescriptor::OwnedDescriptor;
};

SharedHelperRunner::HelperError::HelperError(Kind kind, const std::string& payload)
    : std::runtime_error(messageFor(kind, payload)), kind_(kind), payload_(payload) {}

std::shared_ptr<SharedHelperRunner> SharedHelperRunner::create(const UserDefaults& settings) {
    auto path = LocalAIHelperSocket::sharedSocketPath();
    if (!path) {
        return nullptr;
    }
    Options options;
    options.socketPath = *path;
    options.pollTimeout = pollTimeout(settings);
    options.helperProgram = QVAIEngine::helperPath(settings);
    return std::make_shared<SharedHelperRunner>(std::move(options));
}

std::chrono::milliseconds SharedHelperRunner::pollTimeout(const UserDefaults& settings) {
    if (const auto milliseconds = settings.boundedInteger(std::string(kPollTimeoutKey), 1, kMaxPollTimeout.count())) {
        return std::chrono::milliseconds(*milliseconds);
    }
    return kDefaultPollTimeout;
}

SharedHelperRunner::SharedHelperRunner(Options options) : options_(std::move(options)) {
    // poll() takes an int of milliseconds; a longer wait given here would wrap to a short or endless one.
    options_.pollTimeout = std::clamp(options_.pollTimeout, std::chrono::milliseconds(0), kMaxPollTimeout);
}

SharedHelperRunner::~SharedHelperRunner() {
    // Queued requests run to their end first; the connection they use goes with them.
    queue_.sync([this] { teardown(); });
}

// MARK: Connecting

std::optional<int> SharedHelperRunner::connectOrWake() const {
    // A helper that is already listening costs one connect and no wake.
    if (auto fd = LocalAIHelperSocket::clientConnect(options_.socketPath)) {
        return fd;
    }
    std::error_code ignored;
    // The order of the tests matters: the wake is tried first, and the disk is looked at only when
    // it failed. With no program configured, or one that exists, the loop below still runs, since
    // a helper may yet come up.
    if (!wakeHelper() && options_.helperProgram && !std::filesystem::exists(*options_.helperProgram, ignored)) {
        // Nothing can start a helper, so waiting for one would only delay the news.
        throw HelperError(HelperError::Kind::notInstalled, options_.helperProgram->string());
    }
    // With the defaults the pauses add up to 200 x 50 ms = 10 s, on top of the wait for the wake
    // ping. The first attempt comes before any pause.
    for (int attempt = 0; attempt < options_.connectAttempts; ++attempt) {
        if (auto fd = LocalAIHelperSocket::clientConnect(options_.socketPath)) {
            return fd;
        }
        std::this_thread::sleep_for(options_.attemptInterval);
    }
    return std::nullopt;
}

bool SharedHelperRunner::wakeHelper() const {
    // The wake service's socket is looked for in the same folder as the helper's socket, so both
    // move together when socketPath changes.
    const auto folder = std::filesystem::path(options_.socketPath).parent_path();
    const auto wakePath = XPCWake::socketPath(folder, LocalAIHelperSocket::machServiceName);
    if (!wakePath) {
        runnerLog().notice("client: wake xpc error (the wake service's path is too long)");
        return false;
    }
    // The ping only makes the system start the helper; its answer carries nothing.
    if (!XPCWakeClient::ping(*wakePath, options_.wakeTimeout, options_.helperProgram)) {
        runnerLog().notice("client: wake xpc error (the wake service did not answer)");
        return false;
    }
    return true;
}

// Must run on queue_. On return conn_ is set; otherwise it has thrown and conn_ is still empty, so
// the next request tries again from the start.
void SharedHelperRunner::ensureConnected() {
    if (conn_) {
        return;
    }
    auto fd = connectOrWake();
    if (!fd) {
        throw HelperError(HelperError::Kind::spawnFailed, "helper did not come up at " + options_.socketPath);
    }
    conn_ = std::make_unique<Connection>(*fd);
    runnerLog().notice("client: connected to helper socket");
}

// Does nothing when there is no connection, so error paths can call it without checking.
void SharedHelperRunner::teardown() { conn_.reset(); }

// MARK: Reading

std::optional<std::string> SharedHelperRunner::readN(std::size_t count, int fd) const {
    std::string buffer;
    buffer.reserve(count);
    char chunk[16384];
    while (buffer.size() < count) {
        pollfd waiting{fd, POLLIN, 0};
        // The time-out starts anew for each wait, so it bounds the silence between pieces of data
        // and not the whole reply. A signal (EINTR) also starts the wait again in full.
        const int ready = ::poll(&waiting, 1, static_cast<int>(options_.pollTimeout.count()));
        if (ready == 0) {
            throw HelperError(HelperError::Kind::timedOut);
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw HelperError(HelperError::Kind::helperExited);
        }
        // Asking for no more than is missing leaves the bytes of the next frame in the socket. For
        // a count of 20000, the first read asks for 16384 and, if that is filled, the second for
        // 3616.
        const std::size_t missing = std::min(count - buffer.size(), sizeof(chunk));
        const ssize_t received = ::read(fd, chunk, missing);
        // End of stream: no value when nothing had arrived, otherwise the shorter buffer.
        // readFrame compares the prefix's size for this reason.
        if (received == 0) {
            if (buffer.empty()) {
                return std::nullopt;
            }
            return buffer;
        }
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw HelperError(HelperError::Kind::helperExited);
        }
        buffer.append(chunk, static_cast<std::size_t>(received));
    }
    return buffer;
}

std::optional<std::string> SharedHelperRunner::readFrame(int fd) const {
    const auto prefix = readN(4, fd);
    if (!prefix || prefix->size() < 4) {
        return std::nullopt;
    }
    // The step through unsigned char matters where char is signed: a byte 0xC8 would otherwise
    // widen to 0xFFFFFFC8 and overwrite the higher bytes in the OR.
    const auto byte = [&](int index) { return static_cast<std::uint32_t>(static_cast<unsigned char>((*prefix)[index])); };
    // The prefix is big-endian: the bytes 00 00 01 2C give 1 x 256 + 44 = 300.
    const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    // An empty frame is a value and not the end of the stream, which is reported as nothing.
    if (length == 0) {
        return std::string();
    }
    // A length no helper message comes near is a corrupt stream; reserving it could take gigabytes.
    if (length > HelperFraming::kMaxBodyBytes) {
        throw HelperFramingError(HelperFramingError::Kind::oversized);
    }
    auto body = readN(length, fd);
    if (!body) {
        throw HelperError(HelperError::Kind::helperExited);
    }
    return body;
}

// Queued without waiting, so a busy main thread doesn't hold up reading. A status may therefore
// appear after the answer has already been returned. The text is captured by value because the
// response it came from is gone by then.
void SharedHelperRunner::applyStatus(const std::string& status) {
    DispatchQueue::main().async([status] { AIDraftState::shared().routingStatus = status; });
}

// MARK: Generation

std::string SharedHelperRunner::roundtrip(const HelperRequest& request) {
    if (!conn_) {
        throw HelperError(HelperError::Kind::notConnected);
    }
    const std::string body = request.encode();
    try {
        HelperFraming::write(body, conn_->get());
    } catch (const std::exception&) {
        // A failed write is reported as a lost helper so that exchange() reconnects and resends,
        // as when the helper quit while the connection lay idle between two requests.
        throw HelperError(HelperError::Kind::helperExited);
    }
    while (true) {
        // Any number of status frames may precede the result, and each one restarts the reply
        // time-out. A frame with no error, status or result is skipped.
        auto frame = readFrame(conn_->get());
        if (!frame) {
            throw HelperError(HelperError::Kind::helperExited);
        }
        const HelperResponse response = HelperResponse::decode(*frame);
        if (response.error) {
            throw HelperError(HelperError::Kind::helperError, *response.error);
        }
        if (response.status) {
            applyStatus(*response.status);
            continue;
        }
        if (response.result) {
            return *response.result;
        }
    }
}

void SharedHelperRunner::cancelAfterTimeout() const {
    try {
        // Uses a connection of its own, since conn_ is still tied up with the unanswered request.
        // Waiting for the reply to the cancel can itself last up to another time-out.
        controlExchange("cancel");
    } catch (const std::exception&) {
        // The helper may be wedged or gone; the connection is dropped either way.
    }
}

// Sends a request at most twice. If the helper closed a reused connection, roundtrip() throws
// helperExited, the connection is replaced and the whole request goes out again; a second loss is
// thrown to the caller. Time-outs are never resent.
std::string SharedHelperRunner::exchange(const HelperRequest& request) {
    ensureConnected();
    bool resent = false;
    while (true) {
        try {
            return roundtrip(request);
        } catch (const HelperError& error) {
            if (error.kind() == HelperError::Kind::helperError) {
                // The helper's error frame ended the exchange; nothing of it is left on the wire.
                throw;
            }
            if (isTimeout(error)) {
                cancelAfterTimeout();
            }
            teardown();
            if (isTransport(error) && !resent) {
                runnerLog().notice(std::string("client: transport lost (") + error.what() + "); reconnecting");
                // An exception from here leaves exchange() at once, because the handlers of the
                // same try don't catch it. conn_ is already empty at that point, so nothing stale
                // remains.
                ensureConnected();
                resent = true;
                continue;
            }
            if (isTimeout(error)) {
                runnerLog().notice("client: helper timed out; cancelled jobs and dropped connection");
            }
            throw;
        } catch (...) {
            // The rest of a failed exchange may still be on the wire; the next request must not
            // read it as its answer.
            teardown();
            throw;
        }
    }
}

std::string SharedHelperRunner::complete(const std::string& modelID, const std::string& system,
                                         const std::string& user, const std::optional<std::string>& jsonSchemaJSON,
                                         bool enableThinking) {
    const HelperRequest request{modelID, system, user, jsonSchemaJSON, enableThinking, std::nullopt, std::nullopt};
    std::string answer;
    std::exception_ptr failure;
    // Capturing by reference works because sync() returns only after the block has run. The
    // exception is carried out by hand and rethrown on the caller's thread, so it doesn't escape
    // into the queue.
    queue_.sync([&] {
        try {
            answer = exchange(request);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
    return answer;
}

// Runs on queue_ and makes a single attempt: chunks may already have reached the consumer, and a
// resend would repeat their text. It closes the stream itself on success and leaves closing after
// a failure to completeStreaming().
void SharedHelperRunner::produceStream(const HelperRequest& request, TextChunkStream& stream) {
    ensureConnected();
    if (!conn_) {
        throw HelperError(HelperError::Kind::notConnected);
    }
    // Unlike in roundtrip(), a write error keeps its own type here and reaches the consumer as it
    // is.
    HelperFraming::write(request.encode(), conn_->get());
    while (true) {
        auto frame = readFrame(conn_->get());
        if (!frame) {
            throw HelperError(HelperError::Kind::helperExited);
        }
        const HelperResponse response = HelperResponse::decode(*frame);
        if (response.error) {
            throw HelperError(HelperError::Kind::helperError, *response.error);
        }
        if (response.status) {
            applyStatus(*response.status);
            continue;
        }
        // The helper may answer with one complete result instead of chunks; it then becomes the
        // stream's last chunk.
        if (response.result) {
            stream.yield(*response.result);
            stream.finish();
            return;
        }
        // An absent flag compares unequal to true, so only an explicit true ends the stream.
        if (response.done == true) {
            stream.finish();
            return;
        }
        if (response.chunk && !response.chunk->empty()) {
            stream.yield(*response.chunk);
        }
    }
}

std::shared_ptr<TextChunkStream> SharedHelperRunner::completeStreaming(const std::string& modelID,
                                                                       const std::string& system,
                                                                       const std::string& user) {
    auto stream = std::make_shared<TextChunkStream>();
    // Differs from the record complete() builds in its sixth value, true here and empty there; it
    // also has no schema and thinking turned off.
    HelperRequest request{modelID, system, user, std::nullopt, false, true, std::nullopt};
    // The raw this stays valid because the destructor waits for the queue. The stream is shared,
    // so it outlives a caller that drops it early.
    queue_.async([this, stream, request = std::move(request)] {
        try {
            produceStream(request, *stream);
        } catch (const HelperError& error) {
            if (isTimeout(error)) {
                cancelAfterTimeout();
                runnerLog().notice("client: streaming helper timed out; cancelled active jobs");
            }
            // Drops the connection even after an error answer of the helper, where exchange()
            // would keep it; the next request reconnects.
            teardown();
            stream->finish(std::current_exception());
        } catch (...) {
            teardown();
            stream->finish(std::current_exception());
        }
    });
    return stream;
}

// MARK: Downloads and control requests

void SharedHelperRunner::downloadModel(const std::string& modelID, const std::function<void(double)>& progress) {
    // With its own connection and no use of queue_, a long download doesn't hold up generation
    // requests.
    auto fd = connectOrWake();
    if (!fd) {
        throw HelperError(HelperError::Kind::notConnected);
    }
    const OwnedDescriptor connection(*fd);
    HelperFraming::write(controlRequest("download", modelID).encode(), connection.get());
    while (true) {
        // Each frame restarts the time-out, so a download may run far longer than it as long as
        // reports keep coming.
        auto frame = readFrame(connection.get());
        if (!frame) {
            throw HelperError(HelperError::Kind::helperExited);
        }
        const HelperResponse response = HelperResponse::decode(*frame);
        if (response.error) {
            throw HelperError(HelperError::Kind::helperError, *response.error);
        }
        if (response.cancelled == true) {
            throw HelperError(HelperError::Kind::downloadCancelled);
        }
        // Comes before the check for done, so a frame that carries both still delivers its last
        // fraction.
        if (response.downloadProgress && progress) {
            progress(*response.downloadProgress);
        }
        if (response.done == true) {
            return;
        }
    }
}

// One connect, one request, one reply frame. It uses neither queue_ nor conn_, which is what lets
// a cancel reach the helper while a generation is blocked on the queue.
HelperResponse SharedHelperRunner::controlExchange(const std::string& word) const {
    auto fd = LocalAIHelperSocket::clientConnect(options_.socketPath);
    if (!fd) {
        throw HelperError(HelperError::Kind::notConnected);
    }
    const OwnedDescriptor connection(*fd);
    HelperFraming::write(controlRequest(word).encode(), connection.get());
    auto frame = readFrame(connection.get());
    if (!frame) {
        throw HelperError(HelperError::Kind::helperExited);
    }
    return HelperResponse::decode(*frame);
}

std::optional<SharedHelperRunner::DownloadState> SharedHelperRunner::currentDownload() const {
    try {
        const HelperResponse response = controlExchange("status");
        if (!response.downloadingModelID) {
            return std::nullopt;
        }
        // A download reported without a fraction counts as 0.
        return DownloadState{*response.downloadingModelID, response.downloadProgress.value_or(0)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The outcome is swallowed, so the caller can't tell whether the helper got the request. A
// downloadModel() call in progress isn't interrupted from here; it ends through what arrives on
// its own connection.
void SharedHelperRunner::cancelDownload() const {
    try {
        controlExchange("cancel-download");
    } catch (const std::exception&) {
    }
}

// A result of 0 doesn't prove that the helper is idle, since a failed request gives the same
// number.
std::int64_t SharedHelperRunner::activeJobCount() const {
    try {
        return controlExchange("status").activeJobs.value_or(0);
    } catch (const std::exception&) {
        return 0;
    }
}

// The request names no job, so it can't single one out.
void SharedHelperRunner::cancelActiveJobs() const {
    try {
        controlExchange("cancel");
    } catch (const std::exception&) {
    }
}

}  // namespace vantrel
