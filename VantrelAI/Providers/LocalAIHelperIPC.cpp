#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace vantrel {

namespace {

using nlohmann::json;

json parseObject(std::string_view body) {
    json parsed;
    try {
        parsed = json::parse(body);
    } catch (const json::exception& e) {
        // Besides syntax errors this covers numbers no double holds ("1e400"), which the parser
        // reports as out of range.
        throw HelperDecodeError(std::string("the data is not valid JSON (") + e.what() + ")");
    }
    if (!parsed.is_object()) {
        throw HelperDecodeError("expected a JSON object at the top level");
    }
    return parsed;
}

const json* member(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw HelperDecodeError(std::string("the value for key \"") + key + "\" is not " + expected);
}

std::optional<std::string> optionalString(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongType(key, "a string");
    }
    return value->get<std::string>();
}

std::optional<bool> optionalBool(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        wrongType(key, "a boolean");
    }
    return value->get<bool>();
}

template <typename T>
T required(std::optional<T> value, const char* key) {
    if (!value) {
        throw HelperDecodeError(std::string("no value associated with key \"") + key + "\"");
    }
    return std::move(*value);
}

template <typename T>
void putIfPresent(json& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object[key] = *value;
    }
}

// Waits until the descriptor has bytes to read (or has ended); throws HelperFramingError(stalled)
// when nothing comes within the limit.
void waitReadable(int fd, std::chrono::milliseconds limit) {
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
        if (ready > 0) {
            return;
        }
        if (ready == 0) {
            throw HelperFramingError(HelperFramingError::Kind::stalled);
        }
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "helper frame read");
        }
    }
}

// Reads up to `count` bytes; nothing when the stream ended before the first byte. The buffer
// grows with the bytes that arrive, so a length that a peer announces costs nothing until the
// peer really sends. With a stall limit, every wait inside a frame (once `frameStarted`, or after
// the first byte read here) is bounded by it; the wait for a frame's first byte never is.
std::optional<std::string> readExactly(std::size_t count, int fd, bool frameStarted,
                                       std::optional<std::chrono::milliseconds> stallLimit) {
    std::string buffer;
    if (count == 0) {
        return buffer;
    }
    char chunk[65536];
    while (buffer.size() < count) {
        if (stallLimit && (frameStarted || !buffer.empty())) {
            waitReadable(fd, *stallLimit);
        }
        const ssize_t n = ::read(fd, chunk, std::min(count - buffer.size(), sizeof(chunk)));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "helper frame read");
        }
        if (n == 0) {
            break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (buffer.empty()) {
        return std::nullopt;
    }
    return buffer;
}

void writeAll(std::string_view bytes, int fd) {
    bool isSocket = true;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n;
        if (isSocket) {
            // MSG_NOSIGNAL: a peer that went away gives EPIPE, not a signal that ends the process.
            n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) {
                isSocket = false;
                continue;
            }
        } else {
            n = ::write(fd, bytes.data() + written, bytes.size() - written);
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "helper frame write");
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string HelperRequest::encode() const {
    json object = json::object();
    object["modelID"] = modelID;
    object["system"] = system;
    object["user"] = user;
    putIfPresent(object, "jsonSchemaJSON", jsonSchemaJSON);
    object["enableThinking"] = enableThinking;
    putIfPresent(object, "stream", stream);
    putIfPresent(object, "control", control);
    return object.dump();
}

HelperRequest HelperRequest::decode(std::string_view body) {
    const json object = parseObject(body);
    HelperRequest request;
    request.modelID = required(optionalString(object, "modelID"), "modelID");
    request.system = required(optionalString(object, "system"), "system");
    request.user = required(optionalString(object, "user"), "user");
    request.jsonSchemaJSON = optionalString(object, "jsonSchemaJSON");
    request.enableThinking = required(optionalBool(object, "enableThinking"), "enableThinking");
    request.stream = optionalBool(object, "stream");
    request.control = optionalString(object, "control");
    return request;
}

std::string HelperResponse::encode() const {
    json object = json::object();
    putIfPresent(object, "result", result);
    putIfPresent(object, "error", error);
    putIfPresent(object, "chunk", chunk);
    putIfPresent(object, "done", done);
    putIfPresent(object, "status", status);
    putIfPresent(object, "activeJobs", activeJobs);
    putIfPresent(object, "downloadProgress", downloadProgress);
    putIfPresent(object, "downloadingModelID", downloadingModelID);
    putIfPresent(object, "cancelled", cancelled);
    // Texts can quote what a client or a model sent (a decoder's message, a runner's error); bytes
    // that are not UTF-8 become U+FFFD, so every frame can be written and the connection lives on.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

HelperResponse HelperResponse::decode(std::string_view body) {
    const json object = parseObject(body);
    HelperResponse response;
    response.result = optionalString(object, "result");
    response.error = optionalString(object, "error");
    response.chunk = optionalString(object, "chunk");
    response.done = optionalBool(object, "done");
    response.status = optionalString(object, "status");
    if (const json* jobs = member(object, "activeJobs")) {
        // An unsigned value above the signed range would wrap to a negative count.
        const bool fits = jobs->is_number_integer() &&
                          !(jobs->is_number_unsigned() &&
                            jobs->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
        if (!fits) {
            wrongType("activeJobs", "a signed 64-bit integer");
        }
        response.activeJobs = jobs->get<std::int64_t>();
    }
    if (const json* progress = member(object, "downloadProgress")) {
        if (!progress->is_number()) {
            wrongType("downloadProgress", "a number");
        }
        response.downloadProgress = progress->get<double>();
    }
    response.downloadingModelID = optionalString(object, "downloadingModelID");
    response.cancelled = optionalBool(object, "cancelled");
    return response;
}

namespace {

const char* framingMessage(HelperFramingError::Kind kind) {
    using Kind = HelperFramingError::Kind;
    switch (kind) {
    case Kind::truncated:
        return "The helper connection ended in the middle of a message.";
    case Kind::oversized:
        return "A message larger than 64 MiB arrived on the helper connection.";
    case Kind::tooLargeToSend:
        return "A message larger than 64 MiB cannot be sent on the helper connection.";
    case Kind::stalled:
        return "The other side of the helper connection stopped sending in the middle of a message.";
    }
    return "The helper connection failed.";
}

}  // namespace

HelperFramingError::HelperFramingError(Kind kind) : std::runtime_error(framingMessage(kind)), kind_(kind) {}

namespace HelperFraming {

std::string frame(std::string_view body) {
    if (body.size() > kMaxBodyBytes) {
        throw HelperFramingError(HelperFramingError::Kind::tooLargeToSend);
    }
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string bytes;
    bytes.reserve(4 + body.size());
    bytes.push_back(static_cast<char>((length >> 24) & 0xFF));
    bytes.push_back(static_cast<char>((length >> 16) & 0xFF));
    bytes.push_back(static_cast<char>((length >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(length & 0xFF));
    bytes.append(body);
    return bytes;
}

void write(std::string_view body, int fd) { writeAll(frame(body), fd); }

std::optional<std::string> read(int fd, std::optional<std::chrono::milliseconds> stallLimit) {
    auto prefix = readExactly(4, fd, false, stallLimit);
    if (!prefix) {
        return std::nullopt;
    }
    if (prefix->size() < 4) {
        throw HelperFramingError(HelperFramingError::Kind::truncated);
    }
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>((*prefix)[i])); };
    const std::uint32_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (length == 0) {
        return std::string();
    }
    if (length > kMaxBodyBytes) {
        throw HelperFramingError(HelperFramingError::Kind::oversized);
    }
    auto body = readExactly(length, fd, true, stallLimit);
    if (!body) {
        throw HelperFramingError(HelperFramingError::Kind::truncated);
    }
    return body;
}

}  // namespace HelperFraming

}  // namespace vantrel
