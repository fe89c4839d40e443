/*
 * Checks the SHA-256 digest against known values and makes sure that input is hashed by length.
 */
#include "Platform/Crypto/Digest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vantrel {
namespace {

std::string hex(const SHA256DigestBytes& digest) {
    std::string out;
    // Two hex digits and the terminator that snprintf adds.
    char buffer[3];
    for (std::uint8_t byte : digest) {
        std::snprintf(buffer, sizeof buffer, "%02x", byte);
        out += buffer;
    }
    return out;
}

TEST(Digest, MatchesPublishedSHA256Vectors) {
    EXPECT_EQ(hex(sha256Digest("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256Digest("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The explicit length 3 keeps the zero byte and the b; a digest that stopped at the zero would
    // equal that of "a".
    EXPECT_EQ(hex(sha256Digest(std::string_view("a\0b", 3))), hex(sha256Digest(std::string("a\0b", 3))));
    EXPECT_NE(hex(sha256Digest(std::string_view("a\0b", 3))), hex(sha256Digest("a")));
}

}  // namespace
}  // namespace vantrel
