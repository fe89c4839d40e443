/*
 * Exercises the functions that edit a keyed archive held as a property list, where objects sit in
 * one flat list and refer to each other by index. The tests go from single references, through
 * remapping, cloning and walking the list, to identifiers, frame times and whole payloads. Small
 * hand-built lists show how each index moves, while the payload tests open, change, write and
 * reopen an archive made by the template helper. Failures are checked by error kind, so a bad
 * index, a bad time, a damaged template and an absent one stay distinct.
 */
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"

#include "Hosts/ExtensionResources/CaptionTemplateArchive.hpp"
#include "Platform/PropertyList/PropertyListSerialization.hpp"
#include "tests/Support/DecodedPayload.hpp"
#include "tests/Support/ExpectError.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel;
namespace Archive = vantrel::FCPNativePasteboardBuilder;
using Archive::ObjectIndex;
using vantrel::testing::isUpperCaseUUID;
using vantrel::ExtensionResources::makeCaptionTemplateArchive;

namespace {

// Shortens the reference literals below. Equality between two of these compares the index, which
// lets whole nested values be compared at once.
PlistValue uid(ObjectIndex index) {
    return Archive::makeUID(index);
}

// Sets the members in the order given. The collection test depends on that order, since it expects
// references in the order the members were written.
PlistValue dictionary(std::vector<std::pair<std::string, PlistValue>> members) {
    PlistDictionary result;
    for (auto& [key, value] : members) {
        result.set(key, std::move(value));
    }
    return PlistValue(std::move(result));
}

// A list of `count` plain string objects named by their index.
PlistArray numberedObjects(std::size_t count) {
    // Strings hold no references, so a walk that reaches one of these fillers ends there. A test
    // overwrites just the entries whose links it needs.
    PlistArray objects;
    for (std::size_t i = 0; i < count; ++i) {
        objects.push_back(PlistValue("object " + std::to_string(i)));
    }
    return objects;
}

// Checks the kind as well as the error type, because one error class covers all the failures
// tested here.
template <class Function>
void expectArchiveError(Function&& function, PasteboardArchiveError::Kind kind) {
    vantrel::testing::expectErrorKind<PasteboardArchiveError>(std::forward<Function>(function), kind);
}

}  // namespace

TEST(FCPNativePasteboardBuilder, ReadsOnlyReferencesAsIndices) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
        "<dict><key>CF$UID</key><integer>15</integer></dict></plist>";
    // Reads the XML form of a reference, a dictionary whose sole key is CF$UID, so the first case
    // covers a parsed value and not just one made in memory.
    const PlistValue fromXML =
        PropertyListSerialization::read({reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
    struct Case {
        const char* name;
        PlistValue value;
        std::optional<ObjectIndex> index;
    };
    // A value counts as a reference only in its exact form. The text "15", the number 15, a list
    // holding a reference and a CF$UID dictionary with a second key all give no index. An unsigned
    // value of all one bits gives none either, as it does not fit the signed index type and a
    // plain conversion would make it negative.
    const Case cases[] = {
        {"XML reference", fromXML, 15},
        {"made reference", uid(15), 15},
        {"index zero", uid(0), 0},
        {"string 15", PlistValue("15"), std::nullopt},
        {"number 15", PlistValue(15), std::nullopt},
        {"dictionary", dictionary({{"CF$UID", PlistValue(15)}, {"other", PlistValue(1)}}), std::nullopt},
        {"list", PlistValue(PlistArray{uid(15)}), std::nullopt},
        {"beyond the signed range", PlistValue(PlistUID{~std::uint64_t{0}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Archive::uidIndex(c.value), c.index);
    }
}

TEST(FCPNativePasteboardBuilder, RemapsAndCollectsReferencesThroughNesting) {
    const PlistValue value = dictionary({{"one", uid(15)},
                                         {"list", PlistValue(PlistArray{uid(15), uid(16), PlistValue("15")})},
                                         {"deeper", dictionary({{"x", PlistValue(PlistArray{uid(3)})}})}});
    // Only 15 is in the map, so both references to it become 90, at the top level and inside the
    // list. References 16 and 3 have no entry and keep their index, and the string "15" is not
    // touched.
    const PlistValue remapped = Archive::remapUIDs(value, {{15, 90}});
    const auto& result = *remapped.get<PlistDictionary>();
    EXPECT_EQ(*result.find("one"), uid(90));
    EXPECT_EQ(*result.find("list"), PlistValue(PlistArray{uid(90), uid(16), PlistValue("15")}));
    EXPECT_EQ(*result.find("deeper"), dictionary({{"x", PlistValue(PlistArray{uid(3)})}}));

    // Starting with 7 shows that the function appends to the caller's list without clearing it.
    // Duplicates are kept: 15 appears twice because two places refer to it.
    std::vector<ObjectIndex> collected{7};
    Archive::collectUIDs(value, collected);
    EXPECT_EQ(collected, (std::vector<ObjectIndex>{7, 15, 15, 16, 3}));
}

TEST(FCPNativePasteboardBuilder, ClonesObjectsWithInnerReferencesRepointed) {
    PlistArray objects = numberedObjects(100);
    // The objects form a cycle through "next" and "back", and 15 also refers to itself. Object 3
    // is shared and is not in the set to clone.
    objects[15] = dictionary({{"next", uid(16)}, {"shared", uid(3)}, {"self", uid(15)}});
    objects[16] = dictionary({{"back", uid(15)}});
    // With 100 objects in the list, the clones of 15 and 16 land at 100 and 101, and the returned
    // map gives old index to new. References between cloned objects follow that map, so "next"
    // becomes 101 and "self" becomes 100, while "shared" still points at 3.
    const auto map = Archive::cloneObjects(objects, {15, 16});
    ASSERT_EQ(objects.size(), 102u);
    EXPECT_EQ(map.at(15), 100);
    EXPECT_EQ(map.at(16), 101);
    EXPECT_EQ(objects[100], dictionary({{"next", uid(101)}, {"shared", uid(3)}, {"self", uid(100)}}));
    EXPECT_EQ(objects[101], dictionary({{"back", uid(100)}}));
    // The sources are left as they were.
    EXPECT_EQ(objects[15], dictionary({{"next", uid(16)}, {"shared", uid(3)}, {"self", uid(15)}}));

    expectArchiveError(
        [&] {
            // The list now has 102 entries, so 102 is the first index past its end. Index 15 is
            // valid and comes first, so an unchanged size proves that all indices are checked
            // before anything is appended.
            Archive::cloneObjects(objects, {15, 102});
        },
        PasteboardArchiveError::Kind::indexOutOfRange);
    EXPECT_EQ(objects.size(), 102u) << "nothing is appended when an index is out of range";
}

TEST(FCPNativePasteboardBuilder, WalksReachableObjectsWithinTheList) {
    PlistArray objects = numberedObjects(6);
    objects[1] = dictionary({{"to", uid(2)}});
    objects[2] = dictionary({{"to", PlistValue(PlistArray{uid(1), uid(4)})}});
    objects[5] = dictionary({{"to", uid(40)}});
    // From 1 the walk reaches 2, which leads to 1 and 4. The visited set stops the cycle between 1
    // and 2, and the roots are part of the result.
    EXPECT_EQ(Archive::reachableObjects({1}, objects), (std::set<ObjectIndex>{1, 2, 4}));
    // A negative root is skipped without an error, unlike a reference inside an object that points
    // past the list, which throws below.
    EXPECT_EQ(Archive::reachableObjects({-1, 3}, objects), (std::set<ObjectIndex>{3}));
    EXPECT_TRUE(Archive::reachableObjects({}, objects).empty());
    expectArchiveError([&] { Archive::reachableObjects({5}, objects); }, PasteboardArchiveError::Kind::indexOutOfRange);

    // Only the direct references in NS.objects are returned, in list order; the string and the
    // empty dictionary between them are passed over.
    objects[0] = dictionary({{"NS.objects", PlistValue(PlistArray{uid(4), PlistValue("x"), dictionary({}), uid(2)})}});
    EXPECT_EQ(Archive::elementUIDs(objects, 0), (std::vector<ObjectIndex>{4, 2}));
    EXPECT_TRUE(Archive::elementUIDs(objects, 3).empty()) << "not a dictionary";
    EXPECT_TRUE(Archive::elementUIDs(objects, 1).empty()) << "no NS.objects";
    expectArchiveError([&] { Archive::elementUIDs(objects, 6); }, PasteboardArchiveError::Kind::indexOutOfRange);
    // Passes the reference to 40 stored in object 5. The list has six entries, so resolving it
    // must throw.
    expectArchiveError([&] { Archive::referencedObject(objects, &objects[5].get<PlistDictionary>()->begin()->second); },
                       PasteboardArchiveError::Kind::indexOutOfRange);
}

TEST(FCPNativePasteboardBuilder, RefreshesOnlyUUIDTexts) {
    const std::string upper = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    const std::string lower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    // Has the length and hyphens of a UUID, but the X in its last group is not a hexadecimal
    // digit. The next text is valid except that it is one character short.
    const std::string notUUID = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3CXD";
    const std::string shortText = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4";
    PlistArray objects{PlistValue(upper), PlistValue(lower), PlistValue(notUUID), PlistValue(shortText),
                       PlistValue(36)};
    // Indices 9 and -1 lie outside the five objects and are skipped without an error, as is the
    // number at index 4.
    Archive::refreshPersistentIDs(objects, {0, 1, 2, 3, 4, 9, -1});
    for (int i : {0, 1}) {
        const auto& text = *objects[i].get<std::string>();
        EXPECT_TRUE(isUpperCaseUUID(text)) << text;
        // Comparing the second text with the upper-case form as well shows that the lower-case one
        // got a new identifier and was not merely upper-cased.
        EXPECT_NE(text, upper);
    }
    EXPECT_NE(objects[0], objects[1]);
    EXPECT_EQ(*objects[2].get<std::string>(), notUUID);
    EXPECT_EQ(*objects[3].get<std::string>(), shortText);
    EXPECT_EQ(objects[4], PlistValue(36));
}

TEST(FCPNativePasteboardBuilder, WritesFrameAlignedTimes) {
    struct Duration {
        const char* text;
        std::pair<std::int64_t, std::int64_t> expected;
    };
    // A part that cannot be used falls back to 1 on its own, so "x/30000s" gives 1/30000 and
    // "1e300/25s" gives 1/25. Text without a slash gives 1/1, and a fraction is cut off, so 1001.9
    // becomes 1001.
    const Duration durations[] = {
        {"1001/24000s", {1001, 24000}}, {"100/2500", {100, 2500}},        {"24s", {1, 1}},      {"0/0s", {1, 1}},
        {"x/30000s", {1, 30000}},       {"1001.9/24000s", {1001, 24000}}, {"inf/nans", {1, 1}}, {"1e300/25s", {1, 25}},
    };
    for (const Duration& d : durations) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(Archive::parseFrameDuration(d.text), d.expected);
    }

    // 3600 s at 24000/1001 frames per second is 86313.69 frames: 86314.
    EXPECT_EQ(Archive::timePairText(48, 1001, 24000, 3600), "{(86400314/24000),(48048/24000)}");
    // The first argument is a length in frames: 63 frames of 100/2500 s give 6300/2500. The start
    // comes first in the text and keeps the same denominator even at zero.
    EXPECT_EQ(Archive::timePairText(63, 100, 2500, 0), "{(0/2500),(6300/2500)}");
    // At 25 frames per second, 2.5 s is 62.5 frames. Halves round away from zero, giving 63 and
    // -63, and the value is frames times 100.
    EXPECT_EQ(Archive::frameAlignedValue(100, 2500, 2.5), (std::pair<std::int64_t, std::int64_t>{6300, 63}));
    EXPECT_EQ(Archive::frameAlignedValue(100, 2500, -2.5), (std::pair<std::int64_t, std::int64_t>{-6300, -63}));

    // Times too large for frames × numerator saturate instead of overflowing.
    const auto [value, frames] = Archive::frameAlignedValue(1001, 24000, 1e300);
    EXPECT_GT(frames, 0);
    // The cap is a quarter of the 64-bit range, not its very end, and it is the same size for
    // negative times.
    EXPECT_LE(value, std::numeric_limits<std::int64_t>::max() / 4);
    EXPECT_EQ(Archive::frameAlignedValue(1001, 24000, -1e300).second, -frames);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        expectArchiveError([&] { Archive::frameAlignedValue(1001, 24000, bad); },
                           PasteboardArchiveError::Kind::invalidTime);
    }
}

TEST(FCPNativePasteboardBuilder, OpensAndWritesPayloadsKeepingOtherKeys) {
    const auto archive = makeCaptionTemplateArchive({"role"});
    auto payload = Archive::openPayload(archive.payload());
    EXPECT_EQ(payload.objects, archive.objects);
    EXPECT_EQ(*payload.outer.find("payloadVersion"), PlistValue(3));
    EXPECT_EQ(*payload.archive.find("$archiver"), PlistValue("NSKeyedArchiver"));

    // Only the separate object list is changed, so finding the new entry after reopening proves
    // that writing puts this list back into the archive.
    payload.objects.push_back(PlistValue("appended"));
    const auto reopened = Archive::openPayload(Archive::writePayload(std::move(payload)));
    EXPECT_EQ(reopened.objects.size(), archive.objects.size() + 1);
    EXPECT_EQ(reopened.objects.back(), PlistValue("appended"));
    EXPECT_EQ(*reopened.outer.find("copiedTypes"), *archive.outer.find("copiedTypes"));
    EXPECT_EQ(*reopened.archive.find("$top"), *archive.archive.find("$top"));
}

TEST(FCPNativePasteboardBuilder, RefusesPayloadsOfAnotherShape) {
    namespace Serialization = PropertyListSerialization;
    const auto archive = makeCaptionTemplateArchive({"role"});
    const auto whole = archive.payload();
    auto write = [](PlistValue value) { return Serialization::write(value, Serialization::Format::binary); };
    // Wraps a value under the outer key where the archive's bytes are expected, so the cases using
    // it pass the outer layer and fail further in.
    auto outerWith = [&](PlistValue archiveValue) {
        return write(dictionary({{"ffpasteboardobject", std::move(archiveValue)}}));
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    // Each case breaks one layer: the outer bytes, the root type, the archive entry, its type, its
    // bytes, and then the object list inside it. All report the same kind, so callers need not
    // know which layer failed.
    const Case cases[] = {
        {"truncated", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
        {"not a property list", {'h', 'e', 'l', 'l', 'o'}},
        {"root is an array", write(PlistValue(PlistArray{PlistValue(1)}))},
        {"empty root", write(PlistValue(PlistDictionary{}))},
        {"archive is a string", outerWith(PlistValue("archive"))},
        {"archive data is no property list", outerWith(PlistValue(PlistData{1, 2, 3}))},
        {"no object list", outerWith(PlistValue(write(dictionary({{"$top", PlistValue(1)}}))))},
        {"object list is a dictionary",
         outerWith(PlistValue(write(dictionary({{"$objects", dictionary({{"a", PlistValue(1)}})}}))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectArchiveError([&] { Archive::openPayload(c.data); }, PasteboardArchiveError::Kind::templateDamaged);
    }

    vantrel::testing::TemporaryFolder folder;
    expectArchiveError([&] { Archive::loadTemplate(folder.path(), "Absent"); },
                       PasteboardArchiveError::Kind::templateMissing);
    // Having no folder at all is reported like a folder without the template.
    expectArchiveError([&] { Archive::loadTemplate(std::nullopt, "Absent"); },
                       PasteboardArchiveError::Kind::templateMissing);
    archive.writeTemplate(folder.path(), "Present");
    EXPECT_EQ(Archive::loadTemplate(folder.path(), "Present").objects, archive.objects);
}
