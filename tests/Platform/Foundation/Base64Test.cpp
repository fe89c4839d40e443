/*
 * Checks Base64 encoding and its two decoders. The lenient one passes over characters outside the
 * alphabet, such as indentation and line breaks, while the strict one refuses the whole text; both
 * insist on complete padding.
 */
#include "Platform/Foundation/Base64.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(Base64, RoundTripsAndSkipsLayoutCharacters) {
    // Five bytes make one full group and a rest of two: 00 FF 10 gives AP8Q, and 80 7F gives gH8
    // with one pad.
    const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x10, 0x80, 0x7F};
    const std::string text = Base64::encode(bytes);
    EXPECT_EQ(text, "AP8QgH8=");
    EXPECT_EQ(Base64::decodeIgnoringUnknownCharacters(text), bytes);
    EXPECT_EQ(Base64::encode({'M', 'a'}), "TWE=");
    EXPECT_EQ(Base64::encode({'M'}), "TQ==");

    struct Case {
        const char* name;
        const char* text;
        std::optional<std::vector<std::uint8_t>> expected;
    };
    const Case cases[] = {
        {"indented with line breaks", "\n    AP8Q\n    gH8=\n  ", bytes},
        {"empty", "", std::vector<std::uint8_t>{}},
        {"missing padding", "TWE", std::nullopt},
        {"data after padding", "TQ==TQ==", std::nullopt},
        {"three pads", "T===", std::nullopt},
        {"only unknown characters", "!!", std::vector<std::uint8_t>{}},
    };
    // Text made up of unknown characters decodes to no bytes, which is a success and differs from
    // the nullopt for bad padding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Base64::decodeIgnoringUnknownCharacters(c.text), c.expected);
    }
}

TEST(Base64, StrictDecodingRefusesAnyCharacterOutsideTheAlphabet) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::vector<std::uint8_t>> expected;
    };
    const Case cases[] = {
        {"whole", "TWE=", std::vector<std::uint8_t>{'M', 'a'}},
        {"empty", "", std::vector<std::uint8_t>{}},
        {"line break", "TW\nE=", std::nullopt},
        {"outside the alphabet", "TW*E", std::nullopt},
        {"url alphabet", "TW-_", std::nullopt},
        {"missing padding", "TWE", std::nullopt},
    };
    // "TWE=" decodes, yet the same text with a line break inside is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Base64::decode(c.text), c.expected);
    }
}
