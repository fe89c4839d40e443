/*
 * Tests the wire format between a client and the helper: frames of a four-byte big-endian length
 * and a body, and the JSON those bodies hold. The framing tests work over a connected socket pair,
 * while the request and response tests call encode and decode on plain strings. Broken framing
 * surfaces as HelperFramingError, a failed socket write as std::system_error and an unreadable
 * body as HelperDecodeError.
 */
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// A connected socket pair; the test writes raw bytes on one end and reads frames on the other.
struct SocketPair {
    // -1 marks the writer as closed, so a test may close it early and the destructor can still
    // call closeWriter without closing the same number twice.
    int writer = -1;
    int reader = -1;
    SocketPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        writer = fds[0];
        reader = fds[1];
    }
    ~SocketPair() {
        closeWriter();
        ::close(reader);
    }
    void send(const std::string& bytes) const { ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    void closeWriter() {
        if (writer >= 0) {
            ::close(writer);
            writer = -1;
        }
    }
};

// prefix(258) gives the bytes 00 00 01 02. The braces build the string from four separate
// characters, so zero bytes are kept.
std::string prefix(std::uint32_t length) {
    return {static_cast<char>(length >> 24), static_cast<char>((length >> 16) & 0xFF),
            static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)};
}

enum class Outcome { frames, truncated, oversized };

}  // namespace

TEST(HelperFraming, ReadsStreamsAsFramed) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> frames;  // frames read before the end (or the error)
        Outcome outcome;
    };
    // A nonzero length with no body bytes after it is truncated, but once part of the body has
    // arrived, that part is returned: a prefix of 100 followed by 10 bytes yields those 10. The
    // last two cases straddle the size limit, which is itself accepted, while one more is refused.
    const Case cases[] = {
        {"empty stream", "", {}, Outcome::frames},
        {"cut-off prefix", std::string("\0\0", 2), {}, Outcome::truncated},
        {"prefix only", prefix(5), {}, Outcome::truncated},
        {"short body is returned short", prefix(100) + std::string(10, 'x'), {std::string(10, 'x')}, Outcome::frames},
        {"zero length", prefix(0), {""}, Outcome::frames},
        {"two frames in one write", prefix(2) + "{}" + prefix(3) + "abc", {"{}", "abc"}, Outcome::frames},
        {"oversized length", prefix(HelperFraming::kMaxBodyBytes + 1) + "x", {}, Outcome::oversized},
        {"largest length is not refused up front", prefix(HelperFraming::kMaxBodyBytes) + "x", {"x"}, Outcome::frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        pair.send(c.bytes);
        // One thread plays both sides, so the writer must be closed first; otherwise the read
        // after the last byte would block.
        pair.closeWriter();
        std::vector<std::string> frames;
        try {
            // Only an empty optional ends the loop. A frame of length zero arrives as an optional
            // holding an empty string, so it is recorded and reading goes on.
            while (auto body = HelperFraming::read(pair.reader)) {
                frames.push_back(*body);
            }
            EXPECT_EQ(c.outcome, Outcome::frames);
        } catch (const HelperFramingError& e) {
            EXPECT_EQ(c.outcome, e.kind() == HelperFramingError::Kind::truncated ? Outcome::truncated : Outcome::oversized);
            EXPECT_FALSE(std::string(e.what()).empty());
        }
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(HelperFraming, WritesPrefixAndBodyTogether) {
    SocketPair pair;
    HelperFraming::write(HelperResponse{}.encode(), pair.writer);
    pair.closeWriter();
    char bytes[16];
    const ssize_t n = ::read(pair.reader, bytes, sizeof(bytes));
    // The answer to "cancel-download": an empty object, six bytes with its prefix.
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(n)), std::string("\x00\x00\x00\x02{}", 6));
}

TEST(HelperFraming, WriteToClosedPeerFailsWithoutSignal) {
    SocketPair pair;
    ::close(pair.reader);
    // The destructor closes whatever number is in reader, so the closed one is replaced by a
    // descriptor that this test owns.
    pair.reader = ::open("/dev/null", O_RDONLY);
    // SIGPIPE would end the test process; an error is what the caller must get.
    EXPECT_THROW(HelperFraming::write(std::string(1 << 20, 'x'), pair.writer), std::system_error);
}

TEST(HelperFraming, RefusesToWriteOversizedBodyAndSaysSo) {
    SocketPair pair;
    // Nothing reads the other end, so the refusal has to come before the body is sent; a blocking
    // write this large would fill the socket buffer and hang.
    const std::string body(HelperFraming::kMaxBodyBytes + 1, ' ');
    try {
        HelperFraming::write(body, pair.writer);
        ADD_FAILURE() << "an oversized body was written";
    } catch (const HelperFramingError& e) {
        EXPECT_EQ(e.kind(), HelperFramingError::Kind::tooLargeToSend);
        EXPECT_STREQ(e.what(), "A message larger than 64 MiB cannot be sent on the helper connection.");
    }
}

TEST(HelperRequest, DecodesWhatTheClientsSend) {
    struct Case {
        const char* name;
        std::string json;
        std::optional<HelperRequest> expected;  // nothing: a bad request
    };
    // An absent or null optional key becomes nullopt, while an explicit false for stream stays a
    // set value and compares unequal to nullopt. Unknown keys are skipped only if the whole body
    // parses: 1e400 exceeds the largest double, about 1.8e308, and spoils the request even under
    // an unknown key.
    const Case cases[] = {
        {"plain generation", R"({"modelID":"m","system":"s","user":"u","enableThinking":false})",
         HelperRequest{"m", "s", "u", std::nullopt, false, std::nullopt, std::nullopt}},
        {"stream false is kept", R"({"modelID":"m","system":"s","user":"u","enableThinking":true,"stream":false})",
         HelperRequest{"m", "s", "u", std::nullopt, true, false, std::nullopt}},
        {"control with stream", R"({"modelID":"","system":"","user":"","enableThinking":false,"stream":true,"control":"status"})",
         HelperRequest{"", "", "", std::nullopt, false, true, "status"}},
        {"null counts as absent", R"({"modelID":"m","system":"s","user":"u","enableThinking":false,"jsonSchemaJSON":null})",
         HelperRequest{"m", "s", "u", std::nullopt, false, std::nullopt, std::nullopt}},
        {"unknown keys ignored", R"({"modelID":"m","system":"s","user":"u","enableThinking":false,"extra":[1]})",
         HelperRequest{"m", "s", "u", std::nullopt, false, std::nullopt, std::nullopt}},
        {"missing enableThinking", R"({"modelID":"m","system":"s","user":"u"})", std::nullopt},
        {"missing user", R"({"modelID":"m","system":"s","enableThinking":false})", std::nullopt},
        {"wrong type", R"({"modelID":1,"system":"s","user":"u","enableThinking":false})", std::nullopt},
        {"empty body", "", std::nullopt},
        {"not an object", "[]", std::nullopt},
        {"number no double holds", R"({"modelID":"m","system":"s","user":"u","enableThinking":false,"x":1e400})",
         std::nullopt},
        {"invalid UTF-8", "{\"modelID\":\"\xff\",\"system\":\"s\",\"user\":\"u\",\"enableThinking\":false}",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(HelperRequest::decode(c.json), *c.expected);
        } else {
            EXPECT_THROW(HelperRequest::decode(c.json), HelperDecodeError);
        }
    }
}

TEST(HelperRequest, EncodesCompactlyWithoutAbsentFields) {
    // The searches below cover the whole text, so these values must not contain "stream" or "null"
    // themselves. The quotes and the nested JSON make the round trip depend on correct escaping.
    HelperRequest request{"qwen3-14b", "sys", "hi \"there\"", R"({"type":"object"})", true, std::nullopt, std::nullopt};
    const std::string text = request.encode();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("stream"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(HelperRequest::decode(text), request);
}

TEST(HelperResponse, RoundTripsAndAcceptsAnyNumber) {
    HelperResponse response;
    response.activeJobs = 2;
    response.downloadProgress = 0.5;
    response.downloadingModelID = "qwen3-14b";
    EXPECT_EQ(HelperResponse::decode(response.encode()), response);

    EXPECT_EQ(HelperResponse::decode(R"({"done":true,"downloadProgress":1})").downloadProgress, 1.0);
    EXPECT_EQ(HelperResponse::decode(R"({"result":"ok","future":{"x":1}})").result, "ok");
    EXPECT_EQ(HelperResponse::decode("{}"), HelperResponse{});
}

TEST(HelperResponse, EveryUndecodableBodyIsADecodingError) {
    const char* bodies[] = {
        R"({"activeJobs":1.5})",
        R"({"downloadProgress":1e400})",
        R"({"result":"x","extra":[-1e999]})",
        R"({"activeJobs":9223372036854775808})",
        R"({"activeJobs":18446744073709551615})",
        R"({"result":"\ud800"})",
        "{\"result\":\"\xc3\"}",
        R"({"result":"x")",
        "",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_THROW(HelperResponse::decode(body), HelperDecodeError);
    }
    EXPECT_EQ(HelperResponse::decode(R"({"activeJobs":9223372036854775807})").activeJobs, INT64_MAX);
    EXPECT_EQ(HelperResponse::decode(R"({"activeJobs":-3})").activeJobs, -3);
}
