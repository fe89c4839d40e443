/*
 * Writes and reads the state blob: the motion-blur snapshot, the per-sample records and the shader
 * sections of one or more entries. A plain blob is a single payload, made of a record count, the
 * snapshot, the records, then name and text pairs up to its end. A rack blob puts a 12-byte head
 * before its entries, and each entry is a length followed by an id, enabled flags and a payload of
 * that same shape. Both writers build payloads through appendEntry, and the indexed readers find
 * theirs through locateEntry, so a layout change has to be made on both sides.
 */
#include "Lumeth/Plugin/Shell/LumethStateBlob.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/Text/UnicodeText.hpp"

namespace vantrel {
namespace {

// A plain blob begins with its record count where a rack has these bytes. Read as a little-endian
// count they would mean 1262698834 records, about two terabytes, so a plain blob of ordinary size
// does not start this way.
constexpr std::uint8_t kRackMagic[4] = {'R', 'A', 'C', 'K'};
constexpr std::uint32_t kRackVersion = 1;
constexpr std::size_t kRecord = kLumethPluginStateSize;
constexpr std::size_t kPayloadHead = 4 + sizeof(QVMotionBlurSnapshot);  // count + snapshot

// Lowest byte first, whatever the host's byte order: 1616 is 0x650 and becomes 50 06 00 00.
void appendU32(std::vector<std::uint8_t>& data, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads four bytes without a bounds check, so callers make sure they exist. Each byte is widened
// before its shift because a plain byte would promote to a signed int, and shifting that by 24
// could reach the sign bit.
std::uint32_t readU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void appendBytes(std::vector<std::uint8_t>& data, const void* bytes, std::size_t length) {
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    data.insert(data.end(), begin, begin + length);
}

// The length goes first and no terminator follows, so the text may hold any byte and an empty
// string still takes four bytes.
void appendString(std::vector<std::uint8_t>& data, std::string_view text) {
    appendU32(data, static_cast<std::uint32_t>(text.size()));
    appendBytes(data, text.data(), text.size());
}

void appendSection(std::vector<std::uint8_t>& data, std::string_view name, std::string_view text) {
    appendString(data, name);
    appendString(data, text);
}

// Appends one payload. The states come as untyped bytes because the rack writer holds them in a
// byte vector and the plain writer as records. Nothing marks where the records stop and the
// sections start: a reader works that out from the count written first.
void appendEntry(std::vector<std::uint8_t>& data, const QVMotionBlurSnapshot& snapshot, const void* states,
                 std::int64_t count, const QVTimeline* timeline, const std::string& entryID) {
    appendU32(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(count)));
    appendBytes(data, snapshot.bytes.data(), snapshot.bytes.size());
    appendBytes(data, states, static_cast<std::size_t>(count) * kRecord);

    // A lane with code supplies the Image section. Only entry "0" without any lane falls back to
    // the default source; a lane with empty code, or another entry without a lane, writes no Image
    // section.
    const QVLane* lane = LumethShaderLaneForEntry(timeline, entryID);
    if (lane && !lane->codeString.empty()) {
        appendSection(data, "Image", lane->codeString);
    } else if (!lane && entryID == "0") {
        appendSection(data, "Image", LumethCustomDefaultShaderSource());
    }
    if (lane && lane->codeTabs) {
        for (const QVCodeTab& tab : *lane->codeTabs) {
            if (!tab.name.empty() && !tab.code.empty()) appendSection(data, tab.name, tab.code);
        }
    }
}

// Offsets count from the start of the blob, not of the entry. For a plain blob the id and flags
// lengths stay zero, which later readers take as entry "0" and enabled.
struct Located {
    std::size_t idOffset = 0, idLength = 0;
    std::size_t flagsOffset = 0, flagsLength = 0;
    std::size_t payloadOffset = 0, payloadLength = 0;
};

// Tests only the magic. The version is checked separately, so a rack of another version is not
// mistaken for a plain blob.
bool isRack(LumethStateBlobBytes blob) {
    return blob.size() >= 4 && std::memcmp(blob.data(), kRackMagic, 4) == 0;
}

// Whether the bytes after the rack head hold every entry the head counts, each length inside the
// blob. The entry count is trusted only then: a count the bytes cannot hold reads as one entry.
bool rackHoldsItsEntries(LumethStateBlobBytes blob) {
    if (blob.size() < 12 || readU32(blob.data() + 4) != kRackVersion) return false;
    const std::uint32_t count = readU32(blob.data() + 8);
    // Each entry takes at least its 4-byte length, so no walk is needed to refuse a huge count.
    if (count > (blob.size() - 12) / 4) return false;
    // The offset never passes the blob's size, because each step is compared with the bytes left
    // before it is added. The unsigned subtractions below therefore cannot wrap.
    std::size_t offset = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (blob.size() - offset < 4) return false;
        const std::size_t length = readU32(blob.data() + offset);
        offset += 4;
        if (blob.size() - offset < length) return false;
        offset += length;
    }
    return true;
}

// A pool count outside the pool would send bytes from beyond the record to the GPU.
void clampPoolCount(LumethPluginState& record) {
    record.poolCount = std::clamp<std::int32_t>(record.poolCount, 0, static_cast<std::int32_t>(kLumethUniformPoolEntries));
}

// Finds where entry `index` keeps its id, flags and payload, or returns nothing when the index or
// a length does not fit. The payload's own size is not judged here and may even be zero, so each
// reader checks for the bytes it needs.
std::optional<Located> locateEntry(LumethStateBlobBytes blob, std::int64_t index) {
    if (blob.empty() || index < 0) return std::nullopt;
    if (!isRack(blob)) {
        // A plain blob has one entry, and the whole blob is its payload.
        if (index != 0) return std::nullopt;
        Located located;
        located.payloadLength = blob.size();
        return located;
    }
    if (blob.size() < 12 || readU32(blob.data() + 4) != kRackVersion) return std::nullopt;
    if (static_cast<std::uint64_t>(index) >= readU32(blob.data() + 8)) return std::nullopt;
    std::size_t offset = 12;
    std::size_t bodyOffset = 0, bodyLength = 0;
    // Entries vary in length, so the walk starts at the first one and steps over each body. After
    // the last pass the body offset and length belong to the requested entry.
    for (std::int64_t i = 0; i <= index; ++i) {
        if (blob.size() - offset < 4) return std::nullopt;
        const std::size_t length = readU32(blob.data() + offset);
        offset += 4;
        if (blob.size() - offset < length) return std::nullopt;
        bodyOffset = offset;
        bodyLength = length;
        offset += length;
    }
    // Every field of the body must end inside the body.
    const std::size_t end = bodyOffset + bodyLength;
    std::size_t at = bodyOffset;
    // Reads one length-prefixed field and moves `at` past it. The calls must follow the written
    // order, id then flags, since whatever remains afterwards is the payload.
    auto field = [&](std::size_t& fieldOffset, std::size_t& fieldLength) {
        if (end - at < 4) return false;
        const std::size_t length = readU32(blob.data() + at);
        at += 4;
        if (end - at < length) return false;
        fieldOffset = at;
        fieldLength = length;
        at += length;
        return true;
    };
    Located located;
    if (!field(located.idOffset, located.idLength) || !field(located.flagsOffset, located.flagsLength)) {
        return std::nullopt;
    }
    located.payloadOffset = at;
    located.payloadLength = end - at;
    return located;
}

// A string ending before `bound`; invalid UTF-8 reads as the empty string.
std::optional<std::string> readString(LumethStateBlobBytes blob, std::size_t& at, std::size_t bound) {
    if (at > bound || bound - at < 4) return std::nullopt;
    const std::size_t length = readU32(blob.data() + at);
    if (bound - at - 4 < length) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(blob.data() + at + 4), length);
    // The position moves on even when the text is then cleared as invalid UTF-8, so the next name
    // and text still line up.
    at += 4 + length;
    if (!isValidUTF8(text)) text.clear();
    return text;
}

// A stored zero reads as 1, while a negative value is passed on for the caller to handle. Callers
// have already checked that the payload reaches past its count.
std::int64_t storedCount(LumethStateBlobBytes blob, const Located& located) {
    const auto count = static_cast<std::int32_t>(readU32(blob.data() + located.payloadOffset));
    return count == 0 ? 1 : count;
}

// The records the payload holds after its head.
std::uint64_t recordsHeld(const Located& located) {
    // The length is tested first because the unsigned subtraction would wrap for a payload shorter
    // than its head.
    return located.payloadLength < kPayloadHead ? 0 : (located.payloadLength - kPayloadHead) / kRecord;
}

void fillDefaultHeader(LumethStateBlobHeader& header) {
    header = LumethStateBlobHeader{};
}

}  // namespace

std::vector<std::uint8_t> LumethStateBlobEncode(const QVMotionBlurSnapshot& snapshot, const LumethPluginState* states,
                                                std::int64_t count, const QVTimeline* timeline) {
    const LumethPluginState fallback;
    // The fallback is a single record, so a null `states` also forces the count to 1. With a count
    // below 1 and a non-null pointer, the first record is still read.
    if (count < 1 || !states) {
        count = 1;
        if (!states) states = &fallback;
    }
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(count) * kRecord + kPayloadHead);
    appendEntry(data, snapshot, states, count, timeline, "0");
    return data;
}

std::vector<std::uint8_t> LumethStateBlobEncodeRack(const QVMotionBlurSnapshot& snapshot,
                                                    const std::vector<LumethStateBlobEntry>& entries,
                                                    const QVTimeline* timeline) {
    // A lone entry "0" with at least one record is written in the plain layout, as
    // LumethStateBlobEncode does.
    if (entries.size() == 1 && entries[0].entryID == "0" && entries[0].states.size() >= kRecord) {
        std::vector<std::uint8_t> data;
        // Only whole records count: 4000 bytes give 2 records, and the last 768 bytes are left
        // out.
        const auto count = static_cast<std::int64_t>(entries[0].states.size() / kRecord);
        data.reserve(static_cast<std::size_t>(count) * kRecord + kPayloadHead);
        appendEntry(data, snapshot, entries[0].states.data(), count, timeline, "0");
        return data;
    }
    std::vector<std::uint8_t> data;
    appendBytes(data, kRackMagic, 4);
    appendU32(data, kRackVersion);
    appendU32(data, static_cast<std::uint32_t>(entries.size()));
    const LumethPluginState fallback;
    for (const LumethStateBlobEntry& entry : entries) {
        std::vector<std::uint8_t> body;
        appendString(body, entry.entryID);
        // A missing flag list and an empty one are both written as length zero, which reads back
        // as enabled for every sample.
        const std::size_t flags = entry.enabled ? entry.enabled->size() : 0;
        appendU32(body, static_cast<std::uint32_t>(flags));
        if (flags) appendBytes(body, entry.enabled->data(), flags);
        // An entry with less than one whole record gets a default one, so each payload meets the
        // one-record minimum that the header reader requires.
        if (entry.states.size() >= kRecord) {
            appendEntry(body, snapshot, entry.states.data(), static_cast<std::int64_t>(entry.states.size() / kRecord),
                        timeline, entry.entryID);
        } else {
            appendEntry(body, snapshot, &fallback, 1, timeline, entry.entryID);
        }
        // The body is built in its own buffer because its length must precede it and is known only
        // once the sections are written.
        appendU32(data, static_cast<std::uint32_t>(body.size()));
        data.insert(data.end(), body.begin(), body.end());
    }
    return data;
}

void LumethStateBlobReadHeader(LumethStateBlobHeader& header, LumethStateBlobBytes blob) {
    LumethStateBlobReadHeaderAtIndex(header, blob, 0);
}

void LumethStateBlobReadHeaderAtIndex(LumethStateBlobHeader& header, LumethStateBlobBytes blob, std::int64_t index) {
    // Resetting first means that an early return leaves the defaults, not values from an earlier
    // read.
    fillDefaultHeader(header);
    const auto located = locateEntry(blob, index);
    if (!located || located->payloadLength < kPayloadHead + kRecord) return;
    const std::uint8_t* payload = blob.data() + located->payloadOffset;
    std::memcpy(header.snapshot.bytes.data(), payload + 4, header.snapshot.bytes.size());
    std::memcpy(&header.first, payload + kPayloadHead, kRecord);
    clampPoolCount(header.first);
    // Callers size their sample arrays by this count: one the payload cannot hold reads as a single
    // sample, drawn from the first record.
    const std::int64_t count = storedCount(blob, *located);
    header.sampleCount = count >= 1 && static_cast<std::uint64_t>(count) <= recordsHeld(*located) ? count : 1;
}

bool LumethStateBlobReadStates(LumethStateBlobBytes blob, LumethPluginState* out, std::int64_t count) {
    return LumethStateBlobReadStatesAtIndex(blob, 0, out, count);
}

// All or nothing: `out` must have room for `count` records and stays untouched when the result is
// false.
bool LumethStateBlobReadStatesAtIndex(LumethStateBlobBytes blob, std::int64_t index, LumethPluginState* out,
                                      std::int64_t count) {
    if (count < 1 || !out) return false;
    const auto located = locateEntry(blob, index);
    if (!located) return false;
    const auto wanted = static_cast<std::uint64_t>(count);
    if (recordsHeld(*located) < wanted) return false;
    std::memcpy(static_cast<void*>(out), blob.data() + located->payloadOffset + kPayloadHead, wanted * kRecord);
    for (std::uint64_t i = 0; i < wanted; ++i) clampPoolCount(out[i]);
    return true;
}

std::map<std::string, std::string> LumethStateBlobReadSections(LumethStateBlobBytes blob) {
    return LumethStateBlobReadSectionsAtIndex(blob, 0);
}

std::map<std::string, std::string> LumethStateBlobReadSectionsAtIndex(LumethStateBlobBytes blob, std::int64_t index) {
    std::map<std::string, std::string> sections;
    const auto located = locateEntry(blob, index);
    if (!located) return sections;
    // A payload too short for one record keeps this one-record span, which puts the start past its
    // end and gives no sections.
    std::uint64_t span = kRecord;
    if (located->payloadLength >= kPayloadHead + kRecord) {
        const std::int64_t count = storedCount(blob, *located);
        if (count < 0) return sections;  // a negative stored count promises nothing readable
        span = static_cast<std::uint64_t>(count) * kRecord;
    }
    // Sections start right after the records, so a count of 3 skips the head and 4848 bytes.
    const std::uint64_t start = kPayloadHead + span;
    if (start >= located->payloadLength) return sections;
    const std::size_t bound = std::min(located->payloadOffset + located->payloadLength, blob.size());
    std::size_t at = located->payloadOffset + static_cast<std::size_t>(start);
    while (at < bound) {
        auto name = readString(blob, at, bound);
        // A truncated pair ends the reading, but the sections found before it are kept.
        if (!name) break;
        auto text = readString(blob, at, bound);
        if (!text) break;
        // When a name repeats, the later text replaces the earlier one.
        if (!name->empty()) sections[*name] = std::move(*text);
    }
    return sections;
}

std::int64_t LumethStateBlobEntryCount(LumethStateBlobBytes blob) {
    if (isRack(blob) && rackHoldsItsEntries(blob)) {
        const std::uint32_t count = readU32(blob.data() + 8);
        // An empty rack still reports one entry, so a caller's loop runs at least once.
        return count == 0 ? 1 : count;
    }
    return 1;
}

std::string LumethStateBlobEntryIDAtIndex(LumethStateBlobBytes blob, std::int64_t index) {
    const auto located = locateEntry(blob, index);
    if (!located || located->idLength == 0) return "0";
    return std::string(reinterpret_cast<const char*>(blob.data() + located->idOffset), located->idLength);
}

bool LumethStateBlobEntryEnabled(LumethStateBlobBytes blob, std::int64_t index, std::int64_t sample) {
    const auto located = locateEntry(blob, index);
    if (!located || located->flagsLength == 0) return true;
    const auto last = static_cast<std::int64_t>(located->flagsLength) - 1;
    // Samples outside the list use its nearest flag: with three flags, sample 7 reads the last and
    // sample -1 the first.
    const std::int64_t at = std::clamp<std::int64_t>(sample, 0, last);
    return blob[located->flagsOffset + static_cast<std::size_t>(at)] != 0;
}

bool LumethStateBlobMentionsFrames(LumethStateBlobBytes blob) {
    static constexpr std::string_view needle = "#frames";
    if (blob.size() < needle.size()) return false;
    // Searches the raw bytes without locating entries, so a match may come from any entry, even
    // from a shader comment. A true result says only that the text occurs.
    return std::search(blob.begin(), blob.end(), needle.begin(), needle.end()) != blob.end();
}

}  // namespace vantrel
