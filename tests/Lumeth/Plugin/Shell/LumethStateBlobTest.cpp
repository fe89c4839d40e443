/*
 * Pins the byte layout of a state blob and what its readers give back. The plain form holds a
 * record count, a 24-byte snapshot, 1616-byte records and then name and text sections; the rack
 * form has a head and length-prefixed entries that carry the same parts plus an id and flags. The
 * layout tests build the expected bytes by hand with the put helpers, so a layout change fails
 * even if encoder and readers change together. The later tests damage encoded blobs and check
 * which fallback each reader gives.
 */
#include "Lumeth/Plugin/Shell/LumethStateBlob.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

// Writes the low byte first whatever the host's byte order, so 0x0102 becomes 02 01 00 00.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// The length counts bytes and no terminator follows: "Image" gives 05 00 00 00 and then its five
// letters.
void putString(std::vector<std::uint8_t>& out, const std::string& text) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
void putBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    out.insert(out.end(), at, at + size);
}

QVMotionBlurSnapshot sampleSnapshot() {
    QVMotionBlurSnapshot snapshot;
    snapshot.setEnabled(true);
    snapshot.setSampleCount(5);
    snapshot.setShutterSeconds(0.02);
    snapshot.setTechnique(1);
    return snapshot;
}

// Records made here differ in time alone, which shows which one was read. Slot 3 is the last that
// a poolCount of 4 covers.
LumethPluginState record(float time) {
    LumethPluginState state;
    state.common.time = time;
    state.pool[3] = {1, 2, 3, 4};
    state.poolCount = 4;
    state.transitionMode = 2;
    return state;
}

QVLane codeLaneWithTabs(const std::string& key, const std::string& code, std::vector<QVCodeTab> tabs = {}) {
    QVLane lane;
    lane.key = key;
    lane.codeString = code;
    if (!tabs.empty()) lane.codeTabs = std::move(tabs);
    return lane;
}

TEST(LumethStateBlob, PlainFormIsLaidOutByteForByteAndRoundTrips) {
    QVTimeline timeline;
    // The tab without a name and the tab without code are both left out, so Common and Buffer A
    // remain. They follow Image, which comes from the lane's own code.
    timeline.lanes.push_back(codeLaneWithTabs("Lumeth", "image code",
                                      {{"Common", "common code"}, {"", "skipped"}, {"Buffer B", ""},
                                       {"Buffer A", "buffer code"}}));
    const LumethPluginState states[2] = {record(0.25f), record(0.5f)};
    const QVMotionBlurSnapshot snapshot = sampleSnapshot();
    const auto blob = LumethStateBlobEncode(snapshot, states, 2, &timeline);

    std::vector<std::uint8_t> expected;
    putU32(expected, 2);
    putBytes(expected, snapshot.bytes.data(), 24);
    putBytes(expected, states, sizeof states);
    for (auto [name, text] : {std::pair{"Image", "image code"}, {"Common", "common code"}, {"Buffer A", "buffer code"}}) {
        putString(expected, name);
        putString(expected, text);
    }
    EXPECT_EQ(blob, expected);
    // The record itself: reserved constants around the values the render reads.
    float floats[16];
    // Offset 28 is the 4-byte count plus the 24-byte snapshot, where the first record starts. The
    // 0.25 at index 5 is the time that was passed to record.
    std::memcpy(floats, blob.data() + 28, sizeof floats);
    const float expectedFloats[16] = {0.5f, 0.5f, 1, 1, 0, 0.25f, 1, 0, 0, 0, 2, 1, 1920, 1080, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(floats[i], expectedFloats[i]) << i;

    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, blob);
    EXPECT_EQ(header.snapshot.bytes, snapshot.bytes);
    EXPECT_EQ(header.sampleCount, 2);
    EXPECT_EQ(std::memcmp(&header.first, &states[0], sizeof header.first), 0);
    LumethPluginState read[2];
    ASSERT_TRUE(LumethStateBlobReadStates(blob, read, 2));
    EXPECT_EQ(std::memcmp(read, states, sizeof read), 0);
    EXPECT_FALSE(LumethStateBlobReadStates(blob, read, 0));
    const auto sections = LumethStateBlobReadSections(blob);
    EXPECT_EQ(sections, (std::map<std::string, std::string>{
                            {"Image", "image code"}, {"Common", "common code"}, {"Buffer A", "buffer code"}}));
    // A plain blob presents itself as a rack of one with the id "0". It stores no flags, so sample
    // 3 counts as enabled although there are two records.
    EXPECT_EQ(LumethStateBlobEntryCount(blob), 1);
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(blob, 0), "0");
    EXPECT_TRUE(LumethStateBlobEntryEnabled(blob, 0, 3));
}

TEST(LumethStateBlob, ImageSectionFallsBackToTheDefaultShaderOnlyForEntryZero) {
    const LumethPluginState state;
    const auto plain = LumethStateBlobEncode({}, &state, 0, nullptr);  // count 0 is written as 1
    // The sum is the 28 bytes before the records, one record, a length with the five letters of
    // Image, and a length with the source.
    EXPECT_EQ(plain.size(), 28 + 1616 + 4 + 5 + 4 + LumethCustomDefaultShaderSource().size());
    EXPECT_EQ(LumethStateBlobReadSections(plain).at("Image"), LumethCustomDefaultShaderSource());

    QVTimeline timeline;
    timeline.lanes.push_back(codeLaneWithTabs("Lumeth", ""));  // an empty code lane gives no Image section
    EXPECT_TRUE(LumethStateBlobReadSections(LumethStateBlobEncode({}, &state, 1, &timeline)).empty());
    // Entry zero means the id "0", not the position: "a" sits at index 0 here and still gets no
    // default shader.
    const auto rack = LumethStateBlobEncodeRack({}, {{"a", {}, std::nullopt}}, nullptr);
    EXPECT_TRUE(LumethStateBlobReadSectionsAtIndex(rack, 0).empty());
}

TEST(LumethStateBlob, RackFormIsLaidOutByteForByte) {
    QVTimeline timeline;
    // Rack lanes are keyed by slot, so each entry picks up the code stored under its own id.
    timeline.lanes.push_back(codeLaneWithTabs(QVSlotLaneKey("~Rack", "a", "Lumeth"), "code a"));
    timeline.lanes.push_back(codeLaneWithTabs(QVSlotLaneKey("~Rack", "b", "Lumeth"), "code b"));
    const LumethPluginState states[2] = {record(1.0f), record(2.0f)};
    // An entry's states are raw bytes, and the record count follows from their size: 2 * 1616 =
    // 3232 bytes give 2. The flags hold one byte per sample, here on and then off.
    LumethStateBlobEntry a{"a", std::vector<std::uint8_t>(sizeof states), std::vector<std::uint8_t>{1, 0}};
    std::memcpy(a.states.data(), states, sizeof states);
    LumethStateBlobEntry b{"b", std::vector<std::uint8_t>(100), std::nullopt};  // too short: default record
    const QVMotionBlurSnapshot snapshot = sampleSnapshot();
    const auto blob = LumethStateBlobEncodeRack(snapshot, {a, b}, &timeline);

    // Builds one entry in stored order. The snapshot is repeated inside each entry because the
    // rack's head has no place for it.
    auto body = [&](const std::string& id, const std::vector<std::uint8_t>& flags, const void* records,
                    std::uint32_t count, const std::string& code) {
        std::vector<std::uint8_t> out;
        putString(out, id);
        putU32(out, static_cast<std::uint32_t>(flags.size()));
        out.insert(out.end(), flags.begin(), flags.end());
        putU32(out, count);
        putBytes(out, snapshot.bytes.data(), 24);
        putBytes(out, records, count * 1616u);
        putString(out, "Image");
        putString(out, code);
        return out;
    };
    const LumethPluginState fallback;
    std::vector<std::uint8_t> expected = {'R', 'A', 'C', 'K'};
    putU32(expected, 1);
    putU32(expected, 2);
    for (const auto& entry : {body("a", {1, 0}, states, 2, "code a"), body("b", {}, &fallback, 1, "code b")}) {
        // The length covers the body but not its own four bytes.
        putU32(expected, static_cast<std::uint32_t>(entry.size()));
        expected.insert(expected.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(blob, expected);

    EXPECT_EQ(LumethStateBlobEntryCount(blob), 2);
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(blob, 1), "b");
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(blob, 2), "0");
    // A negative index is clamped to the first flag, which is 1.
    EXPECT_TRUE(LumethStateBlobEntryEnabled(blob, 0, -2));
    EXPECT_FALSE(LumethStateBlobEntryEnabled(blob, 0, 7));  // clamped to the last flag
    EXPECT_TRUE(LumethStateBlobEntryEnabled(blob, 1, 0));   // no flags: on
    LumethStateBlobHeader header;
    LumethStateBlobReadHeaderAtIndex(header, blob, 1);
    EXPECT_EQ(header.sampleCount, 1);
    EXPECT_EQ(header.first.common.speed, 1.0f);
    LumethPluginState read[2];
    EXPECT_TRUE(LumethStateBlobReadStatesAtIndex(blob, 0, read, 2));
    // Entry b was given 100 bytes, less than one record, and so stores a single default record. A
    // request for two fails.
    EXPECT_FALSE(LumethStateBlobReadStatesAtIndex(blob, 1, read, 2));
    EXPECT_EQ(LumethStateBlobReadSectionsAtIndex(blob, 1).at("Image"), "code b");
}

TEST(LumethStateBlob, LoneEntriesAndEmptyRacks) {
    const LumethPluginState state = record(3.0f);
    std::vector<std::uint8_t> bytes(sizeof state);
    std::memcpy(bytes.data(), &state, sizeof state);
    // A lone entry with the id "0" is written in the plain form. That form has no field for flags,
    // so the 0 given here leaves no trace in the blob.
    const auto lone = LumethStateBlobEncodeRack({}, {{"0", bytes, std::vector<std::uint8_t>{0}}}, nullptr);
    EXPECT_EQ(lone, LumethStateBlobEncode({}, &state, 1, nullptr));

    // The plain form cannot store an id, so "x" needs a rack even when it is alone.
    const auto other = LumethStateBlobEncodeRack({}, {{"x", bytes, std::nullopt}}, nullptr);
    ASSERT_GE(other.size(), 12u);
    EXPECT_EQ(std::memcmp(other.data(), "RACK", 4), 0);
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(other, 0), "x");

    // An empty rack is the bare twelve-byte head with a count of 0. Readers still present one
    // default entry, so index 0 gives a usable result.
    const auto empty = LumethStateBlobEncodeRack({}, {}, nullptr);
    EXPECT_EQ(empty, (std::vector<std::uint8_t>{'R', 'A', 'C', 'K', 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(LumethStateBlobEntryCount(empty), 1);
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(empty, 0), "0");
    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, empty);
    EXPECT_EQ(header.sampleCount, 1);
    EXPECT_EQ(header.first.common.grainSize, 2.0f);
}

TEST(LumethStateBlob, MalformedBlobsReadAsTheDefault) {
    // These bytes do not start with RACK, and as a plain blob they are too short: the count,
    // snapshot and one record alone take 28 + 1616 = 1644 bytes.
    const std::vector<std::uint8_t> thousand(1000, 7);
    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, thousand);
    EXPECT_EQ(header.sampleCount, 1);
    EXPECT_EQ(header.first.common.speed, 1.0f);
    LumethPluginState read;
    EXPECT_FALSE(LumethStateBlobReadStates(thousand, &read, 1));
    EXPECT_TRUE(LumethStateBlobReadSections(thousand).empty());

    // Another version, a truncated entry and a negative index are all "not found".
    auto rack = LumethStateBlobEncodeRack({}, {{"a", {}, std::nullopt}, {"b", {}, std::nullopt}}, nullptr);
    auto wrongVersion = rack;
    // Byte 4 is the low byte of the version, right after the four letters.
    wrongVersion[4] = 2;
    EXPECT_EQ(LumethStateBlobEntryCount(wrongVersion), 1);
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(wrongVersion, 1), "0");
    // The cut makes the last entry's length run past the end. Entry b is lost, while a lies wholly
    // before the cut and still reads.
    const std::vector<std::uint8_t> truncated(rack.begin(), rack.end() - 3);
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(truncated, 1), "0");
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(truncated, 0), "a");
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(rack, -1), "0");
}

// Stored counts are checked against the bytes that hold them: one the bytes cannot back reads as
// the fallback instead of sizing an allocation, a loop or an upload.
TEST(LumethStateBlob, CountsTheBytesCannotHoldAreNotTrusted) {
    const LumethPluginState two[2] = {record(0.25f), record(0.5f)};
    // Overwrites the leading count of a valid blob with two records and leaves the rest untouched.
    const auto withCount = [&](std::uint32_t count) {
        auto blob = LumethStateBlobEncode(sampleSnapshot(), two, 2, nullptr);
        for (int i = 0; i < 4; ++i) blob[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
        return blob;
    };
    struct SampleCase {
        const char* name;
        std::uint32_t stored;
        std::int64_t expected;
    };
    // A count that does not fit becomes 1, not the nearest one that would: 3 over two records
    // gives 1 rather than 2. 0xffffffff is -1 as a signed 32-bit number.
    for (const SampleCase& c : {SampleCase{"held", 2, 2}, SampleCase{"largest signed", 0x7fffffff, 1},
                                SampleCase{"one more than held", 3, 1}, SampleCase{"negative", 0xffffffff, 1}}) {
        SCOPED_TRACE(c.name);
        LumethStateBlobHeader header;
        LumethStateBlobReadHeader(header, withCount(c.stored));
        EXPECT_EQ(header.sampleCount, c.expected);
        EXPECT_EQ(header.first.common.time, 0.25f);  // the first record still reads
    }

    // A rack whose head counts more entries than its bytes hold is one entry.
    auto rack = LumethStateBlobEncodeRack({}, {{"a", {}, std::nullopt}, {"b", {}, std::nullopt}}, nullptr);
    EXPECT_EQ(LumethStateBlobEntryCount(rack), 2);
    for (const std::uint32_t forged : {3u, 3000u, 0xffffffffu}) {
        SCOPED_TRACE(forged);
        // The entry count sits at offset 8, after the letters and the version.
        for (int i = 0; i < 4; ++i) rack[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(forged >> (8 * i));
        EXPECT_EQ(LumethStateBlobEntryCount(rack), 1);
    }

    // A pool count outside the pool is brought inside it, in the header and in every record read.
    struct PoolCase {
        const char* name;
        std::int32_t stored, expected;
    };
    // Unlike the record count, a pool count is clamped to 0 through 96, so 98 becomes 96 and -5
    // becomes 0.
    for (const PoolCase& c : {PoolCase{"in range", 4, 4}, PoolCase{"whole pool", 96, 96}, PoolCase{"two past", 98, 96},
                              PoolCase{"huge", 0x7fffffff, 96}, PoolCase{"negative", -5, 0}}) {
        SCOPED_TRACE(c.name);
        LumethPluginState states[2] = {record(0.25f), record(0.5f)};
        // Both records get the count, so a clamp applied to the first one alone would show.
        states[0].poolCount = states[1].poolCount = c.stored;
        const auto blob = LumethStateBlobEncode({}, states, 2, nullptr);
        LumethStateBlobHeader header;
        LumethStateBlobReadHeader(header, blob);
        EXPECT_EQ(header.first.poolCount, c.expected);
        LumethPluginState read[2];
        ASSERT_TRUE(LumethStateBlobReadStates(blob, read, 2));
        EXPECT_EQ(read[0].poolCount, c.expected);
        EXPECT_EQ(read[1].poolCount, c.expected);
    }
}

TEST(LumethStateBlob, SectionReadingStopsAtAnOverrunAndSkipsEmptyNames) {
    const LumethPluginState state;
    QVTimeline timeline;
    timeline.lanes.push_back(codeLaneWithTabs("Lumeth", "main"));
    auto blob = LumethStateBlobEncode({}, &state, 1, &timeline);
    // The nameless section is dropped together with its text, but reading goes on and finds Common
    // after it.
    putString(blob, "");
    putString(blob, "nameless");
    putString(blob, "Common");
    putString(blob, "shared");
    putString(blob, "Buffer A");
    // Buffer A claims 50 bytes and has one, so it is dropped while the sections before it are
    // kept.
    putU32(blob, 50);  // a text that runs past the end
    blob.push_back('x');
    EXPECT_EQ(LumethStateBlobReadSections(blob),
              (std::map<std::string, std::string>{{"Image", "main"}, {"Common", "shared"}}));

    auto invalid = LumethStateBlobEncode({}, &state, 1, nullptr);
    // Cuts off the default Image section that the encoder wrote, leaving the one appended next as
    // the sole Image.
    invalid.resize(28 + 1616);
    putString(invalid, "Image");
    // These two bytes are not valid UTF-8. The section stays in the map with an empty text, so
    // at() does not throw.
    putString(invalid, "\xff\xfe");
    EXPECT_EQ(LumethStateBlobReadSections(invalid).at("Image"), "");
}

// The search ignores context, so a mention inside a shader comment counts. "#frame" is one letter
// short.
TEST(LumethStateBlob, MentionsFramesIsAPlainByteSearch) {
    const std::string with = "xx// #frames 3";
    EXPECT_TRUE(LumethStateBlobMentionsFrames(std::vector<std::uint8_t>(with.begin(), with.end())));
    const std::string shortText = "#frame";
    EXPECT_FALSE(LumethStateBlobMentionsFrames(std::vector<std::uint8_t>(shortText.begin(), shortText.end())));
}

}  // namespace
}  // namespace vantrel
