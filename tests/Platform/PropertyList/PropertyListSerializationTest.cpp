/*
 * Writes property list values in the binary and XML forms and reads them back, then checks that
 * damaged, too deeply nested or unwritable input is refused with the right error kind. One value
 * holding many kinds of entry serves both the round trip and the truncated document, while the XML
 * cases wrap handwritten bodies in a common document.
 */
#include "Platform/PropertyList/PropertyListSerialization.hpp"

#include "tests/Support/ExpectError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace vantrel;
using vantrel::testing::expectErrorKind;
namespace Serialization = vantrel::PropertyListSerialization;

namespace {

// The span only borrows the text. A temporary string is fine when passed straight to read, since
// it lives until the end of that full expression, but a stored span would dangle.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

PlistValue everyKind() {
    PlistDictionary nested;
    // The keys are out of alphabetical order on purpose, so a writer or reader that sorts them is
    // noticed.
    nested.set("zeta", PlistValue("last key first"));
    nested.set("alpha", PlistValue(PlistUID{15}));
    PlistDictionary root;
    root.set("true", PlistValue(true));
    root.set("negative", PlistValue(std::int64_t{-5}));
    // This is 2^53 + 1, which a double cannot hold. Passing through one would give
    // 9007199254740992 and fail the comparison.
    root.set("large", PlistValue(std::int64_t{9'007'199'254'740'993}));
    root.set("real", PlistValue(2.5));
    root.set("text", PlistValue("Grüße, 字幕 \xF0\x9F\x8E\xAC"));
    root.set("data", PlistValue(PlistData{0, 1, 254, 255}));
    root.set("date", PlistValue(PlistDate{86400}));
    root.set("uid", PlistValue(PlistUID{300}));
    root.set("list", PlistValue(PlistArray{PlistValue(1), PlistValue("two"), PlistValue(PlistArray{})}));
    root.set("nested", PlistValue(std::move(nested)));
    return PlistValue(std::move(root));
}

}  // namespace

TEST(PropertyListSerialization, RoundTripsEveryKindInBothForms) {
    const PlistValue original = everyKind();
    for (auto format : {Serialization::Format::binary, Serialization::Format::xml}) {
        SCOPED_TRACE(format == Serialization::Format::binary ? "binary" : "xml");
        const auto bytes = Serialization::write(original, format);
        const PlistValue back = Serialization::read(bytes);
        EXPECT_EQ(back, original);
        // Keys keep the order they were written in.
        const auto* nested = back.get<PlistDictionary>()->find("nested")->get<PlistDictionary>();
        EXPECT_EQ(nested->begin()->first, "zeta");
    }
    const auto binary = Serialization::write(original, Serialization::Format::binary);
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 8), "bplist00");
}

TEST(PropertyListSerialization, ReadsTheXMLFormOfAReference) {
    struct Case {
        const char* name;
        std::string body;
        bool isUID;
    };
    // A dictionary reads as a reference only if CF$UID is its sole key and holds an integer that
    // fits in 32 unsigned bits, which -1 does not.
    const Case cases[] = {
        {"only CF$UID", "<dict><key>CF$UID</key><integer>15</integer></dict>", true},
        {"another key beside it", "<dict><key>CF$UID</key><integer>15</integer><key>x</key><true/></dict>", false},
        {"not an integer", "<dict><key>CF$UID</key><string>15</string></dict>", false},
        {"beyond 32 bits", "<dict><key>CF$UID</key><integer>-1</integer></dict>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlistValue value = Serialization::read(bytesOf(xmlDocument(c.body)));
        EXPECT_EQ(value.is<PlistUID>(), c.isUID);
        if (c.isUID) {
            EXPECT_EQ(value.get<PlistUID>()->index, 15u);
        }
    }
}

TEST(PropertyListSerialization, RefusesWhatItCannotReadOrWrite) {
    auto binary = Serialization::write(everyKind(), Serialization::Format::binary);
    // A binary list ends in a 32-byte trailer that locates its objects. Cutting 12 bytes leaves
    // only part of it.
    const std::vector<std::uint8_t> truncated(binary.begin(), binary.end() - 12);
    std::string deep;
    // Two levels beyond the limit, with matching closing tags, so that depth is the only reason to
    // refuse the document.
    for (int i = 0; i < Serialization::kMaxDepth + 2; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i < Serialization::kMaxDepth + 2; ++i) {
        deep += "</array>";
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        PropertyListError::Kind kind;
    };
    // Binary lists keep ASCII strings and keys byte for byte; one holding a byte above 0x7F or a NUL
    // (on which the library would assert) is damaged.
    const auto withByte = [](const PlistValue& value, std::uint8_t byte) {
        // The '#' is a placeholder swapped in place, so lengths and offsets stay valid and only
        // the character is wrong. The value must contain one, since the search result is
        // dereferenced unchecked. It must not hold a real number ahead of it, because 0x23, the
        // code of '#', also marks a double in the binary form.
        auto bytes = Serialization::write(value, Serialization::Format::binary);
        *std::find(bytes.begin(), bytes.end(), std::uint8_t{'#'}) = byte;
        return bytes;
    };
    PlistDictionary keyed;
    keyed.set("caf#", PlistValue(1));
    // These 22 bytes start like a binary list but are too few for the 8-byte header and the
    // 32-byte trailer.
    const std::string garbage = "bplist00 is not enough";
    const std::string brokenXML = xmlDocument("<dict><key>a</key>");
    const std::string deepXML = xmlDocument(deep);
    const Case cases[] = {
        {"empty", {}, PropertyListError::Kind::malformed},
        {"truncated binary", truncated, PropertyListError::Kind::malformed},
        {"binary magic only", {garbage.begin(), garbage.end()}, PropertyListError::Kind::malformed},
        {"unclosed XML", {brokenXML.begin(), brokenXML.end()}, PropertyListError::Kind::malformed},
        {"nested too deeply", {deepXML.begin(), deepXML.end()}, PropertyListError::Kind::tooDeep},
        {"ASCII string with a high byte", withByte(PlistValue("caf#"), 0xE9), PropertyListError::Kind::malformed},
        {"ASCII key with a high byte", withByte(PlistValue(keyed), 0xE9), PropertyListError::Kind::malformed},
        {"ASCII key with a NUL", withByte(PlistValue(keyed), 0), PropertyListError::Kind::malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectErrorKind<PropertyListError>([&] { Serialization::read(c.data); }, c.kind);
    }
    // A NUL inside a string, and a string or key that is not UTF-8, cannot be written.
    PlistDictionary latin1Key;
    latin1Key.set("caf\xE9", PlistValue(1));
    // The explicit length 3 keeps the NUL and the b, where the plain literal would end at "a". A
    // lone 0xE9 opens a three-byte UTF-8 sequence that never continues, and 2^32 is one more than
    // 32 bits can hold.
    for (const PlistValue& value : {PlistValue(std::string("a\0b", 3)), PlistValue("caf\xE9"), PlistValue(latin1Key),
                                    PlistValue(PlistUID{std::uint64_t{1} << 32})}) {
        for (const auto format : {Serialization::Format::binary, Serialization::Format::xml}) {
            expectErrorKind<PropertyListError>([&] { Serialization::write(value, format); },
                                               PropertyListError::Kind::unwritable);
        }
    }
}

// The library reads a date's fraction to the microsecond below, and without its sign.
TEST(PropertyListSerialization, DatesKeepTheirSignAndMicrosecondsThroughTheBinaryForm) {
    // The negative values have fractions because a lost sign shows only there: -1 plus 0.5 would
    // give -0.5 instead of -1.5. The last value sits just below a full second.
    for (const double seconds : {2.000476, -1.5, -86400.25, 700000000.999999}) {
        SCOPED_TRACE(seconds);
        const auto again =
            Serialization::read(Serialization::write(PlistValue(PlistDate{seconds}), Serialization::Format::binary));
        ASSERT_TRUE(again.is<PlistDate>());
        // Cutting to whole microseconds can lose almost 1e-6, so the tolerance is slightly wider
        // than that.
        EXPECT_NEAR(again.get<PlistDate>()->secondsSinceReferenceDate, seconds, 1.5e-6);
    }
}
