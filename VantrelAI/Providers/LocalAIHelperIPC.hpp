#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel {

// The helper's wire protocol, shared by the helper and every client.
//
// A frame is a 4-byte big-endian body length followed by that many bytes of JSON: a HelperRequest
// from a client, one or more HelperResponse frames back. Records are written as compact JSON
// objects; absent optional fields are left out, and a null on reading counts as absent. Unknown
// keys are ignored.

// One request to the helper. A present `control` makes it a control request ("status", "cancel",
// "download", "cancel-download", "shutdown"), and then only `modelID` (for "download") is read.
struct HelperRequest {
    std::string modelID;
    std::string system;
    std::string user;
    std::optional<std::string> jsonSchemaJSON;
    bool enableThinking = false;
    std::optional<bool> stream;
    std::optional<std::string> control;

    bool operator==(const HelperRequest&) const = default;

    std::string encode() const;
    // Throws HelperDecodeError (and nothing else) when the body is not JSON, holds a number no
    // double can take, is not an object, lacks `modelID`, `system`, `user` or `enableThinking`, or
    // holds a field of the wrong type.
    static HelperRequest decode(std::string_view body);
};

// One reply frame. Every field is optional; a frame carries only the fields that matter to it.
struct HelperResponse {
    std::optional<std::string> result;
    std::optional<std::string> error;
    std::optional<std::string> chunk;
    std::optional<bool> done;
    std::optional<std::string> status;
    std::optional<std::int64_t> activeJobs;
    std::optional<double> downloadProgress;
    std::optional<std::string> downloadingModelID;
    std::optional<bool> cancelled;

    bool operator==(const HelperResponse&) const = default;

    // Always valid UTF-8: bytes of a text field that are not are written as U+FFFD.
    std::string encode() const;
    // Throws HelperDecodeError (and nothing else) when the body is not a JSON object, holds a number
    // no double can take, or a field has the wrong type. `downloadProgress` accepts any JSON number,
    // `activeJobs` any integer that fits 64 signed bits.
    static HelperResponse decode(std::string_view body);
};

// A frame body that is not a valid record. what() is the description the helper puts after
// "helper: bad request: ".
class HelperDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A frame that cannot be read or written.
class HelperFramingError : public std::runtime_error {
public:
    enum class Kind {
        truncated,       // the stream ended inside a length prefix or right after it
        oversized,       // a received length exceeds HelperFraming::kMaxBodyBytes
        tooLargeToSend,  // a body to write exceeds HelperFraming::kMaxBodyBytes
        stalled,         // the peer sent nothing for the stall limit in the middle of a frame
    };
    explicit HelperFramingError(Kind kind);
    Kind kind() const { return kind_; }
    bool operator==(const HelperFramingError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// Writes and reads single frames on a descriptor (a socket, a pipe or a file). Stateless; any thread.
// Errors of the descriptor (a reset or closed peer) are thrown as std::system_error. Writes on a
// socket never raise SIGPIPE.
namespace HelperFraming {

// No real message comes near this; a larger length is a corrupt or hostile peer, and reading it
// would mean reserving gigabytes.
inline constexpr std::uint32_t kMaxBodyBytes = 64u * 1024u * 1024u;

// Writes prefix and body with one write-everything call, so frames of one writer never interleave.
// Throws HelperFramingError(tooLargeToSend) for a body above kMaxBodyBytes; nothing is written then.
void write(std::string_view body, int fd);

// The body of the next frame, or nothing when the stream ended cleanly between frames. A body cut
// short by the end of the stream after at least one byte is returned short (it then fails to decode).
// Throws HelperFramingError(truncated) when the stream ends inside or right after the prefix, and
// HelperFramingError(oversized) for a length above kMaxBodyBytes, before reading the body. Memory
// for the body grows with the bytes that arrive, not with the announced length. With a stall
// limit, a peer that sends nothing for that long in the middle of a frame fails the read with
// HelperFramingError(stalled); the wait for the next frame's first byte is never limited.
std::optional<std::string> read(int fd, std::optional<std::chrono::milliseconds> stallLimit = std::nullopt);

// The frame bytes for a body: the big-endian length, then the body. Throws
// HelperFramingError(tooLargeToSend) for a body above kMaxBodyBytes.
std::string frame(std::string_view body);

}  // namespace HelperFraming

}  // namespace vantrel
