/*
 * Turns the attribute text of a control directive into labels, colours, units and numbers that fit
 * the shader model's fixed-size records. Most readers follow one path: a regular expression
 * captures the value of one key, the capture is split or trimmed, and each piece is converted on
 * its own. Bad input raises no error; the caller sees it as an empty result, a lower count, a
 * cleared flag or a field that keeps its earlier content. The functions share no mutable state,
 * and their local static patterns are built once, on first use.
 */
#include "Lumeth/Plugin/ShaderModel/LumethControlAttributes.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

#include <cstring>

namespace vantrel {

std::u16string LumethHumanizeUniformName(std::u16string_view name) {
    if (name.empty()) {
        return u"Color";
    }
    std::u16string_view rest = name;
    // The prefix goes only when "_" or a capital follows, so "uv" keeps its "u" and becomes "Uv",
    // while "u_glowSize" loses two units and ends as "Glow Size".
    if (rest.size() >= 2 && (rest[0] == u'u' || rest[0] == u'i')) {
        if (rest[1] == u'_') {
            rest.remove_prefix(2);
        } else if (LumethIsASCIIUpper(rest[1])) {
            rest.remove_prefix(1);
        }
    }
    std::u16string spaced(rest);
    for (char16_t& c : spaced) {
        if (c == u'_') {
            c = u' ';
        }
    }
    std::u16string result;
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        const char16_t c = spaced[i];
        // The test looks back in `spaced`, not in `result`, so a run of capitals stays together:
        // "edgeHDR" gives "edge HDR", and "HDRGain" stays one word.
        if (i > 0 && LumethIsASCIIUpper(c) && spaced[i - 1] != u' ' && !LumethIsASCIIUpper(spaced[i - 1])) {
            result.push_back(u' ');
        }
        result.push_back(c);
    }
    // A name made only of a prefix and underscores, such as "u__", is blank by now and takes the
    // same fallback as an empty name.
    std::u16string trimmed(LumethTrimBlanks(result));
    if (trimmed.empty()) {
        return u"Color";
    }
    // Capitalising the first character can change its length (ß becomes SS), as the platform does.
    std::size_t firstLength = (trimmed[0] >= 0xD800 && trimmed[0] <= 0xDBFF && trimmed.size() > 1) ? 2 : 1;
    // A high surrogate is upper-cased together with the unit after it, because half a pair is not
    // a character that can be converted.
    return uppercasedText(std::u16string_view(trimmed).substr(0, firstLength)) + trimmed.substr(firstLength);
}

std::u16string LumethControlLabel(std::u16string_view attributes, std::u16string_view uniformName) {
    static const RegularExpression labelPattern(R"re(\blabel\s*=\s*"([^"]*)")re");
    // The pattern also matches label="", so the emptiness test is what sends such a control on to
    // its uniform name.
    if (auto label = LumethFirstCapture(attributes, labelPattern); label && !label->empty()) {
        return *label;
    }
    return LumethHumanizeUniformName(uniformName);
}

namespace {

// Clears the whole field and then copies at most size - 1 bytes, so the text always ends in a zero
// and nothing of a longer earlier text remains. The size check must come first, since size - 1
// would wrap round to a huge limit for a zero size.
void copyCut(char* field, std::size_t size, std::u16string_view text) {
    if (size == 0) {
        return;
    }
    const std::string utf8 = utf8FromUTF16(text);
    std::memset(field, 0, size);
    std::memcpy(field, utf8.data(), LumethUTF8PrefixLength(utf8, size - 1));
}

}  // namespace

void LumethReadQuotedPair(std::u16string_view attributes, std::u16string_view key, char* first,
                          std::size_t firstSize, char* second, std::size_t secondSize) {
    if (attributes.empty() || key.empty()) {
        return;
    }
    // The value is a braced list or a single quoted string. Inside the braces a quoted run is
    // consumed whole, so a brace within a text, as in {"A}", "B"}, does not end the list.
    const auto value = LumethFirstCapture(
        attributes,
        LumethCompiledPattern(LumethPatternWithKey(R"(\b%@\s*=\s*(\{(?:[^{}"]|"[^"]*")*\}|"[^"]*"))", key, false)));
    if (!value) {
        return;
    }
    // The same pattern serves both forms of value: a lone quoted string yields one match, which
    // leaves the second field as it was.
    static const RegularExpression quoted(R"re("([^"]*)")re");
    const auto strings = quoted.matches(*value);
    if (!strings.empty()) {
        const std::u16string_view text = LumethTrimBlanks(strings[0].group(1));
        // Position decides the field, so {"", "B"} leaves `first` untouched and still stores "B"
        // in `second`.
        if (!text.empty()) {
            copyCut(first, firstSize, text);
        }
    }
    if (strings.size() > 1) {
        const std::u16string_view text = LumethTrimBlanks(strings[1].group(1));
        if (!text.empty()) {
            copyCut(second, secondSize, text);
        }
    }
}

std::optional<std::array<float, 4>> LumethParseHexColor(std::u16string_view text) {
    std::u16string_view rest = LumethTrimBlanks(text);
    if (!rest.empty() && rest[0] == u'#') {
        rest.remove_prefix(1);
    }
    auto hexValue = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    int digits[8] = {};
    std::size_t count = 0;
    // The count is tested before the digit is stored, which keeps the index inside the array. The
    // scan ends at a ninth character or at the first non-hex one, and the length comparison below
    // then rejects both cases.
    while (count < rest.size() && count < 8 && hexValue(rest[count]) >= 0) {
        digits[count] = hexValue(rest[count]);
        ++count;
    }
    if (count != rest.size()) {
        return std::nullopt;
    }
    auto pair = [&](int at) { return static_cast<float>(digits[at] * 16 + digits[at + 1]) / 255.0f; };
    switch (count) {
        case 3:
            // One digit stands for itself doubled, and d * 16 + d is d * 17: "f" gives 255 and "8"
            // gives 136, or about 0.533 after the division.
            return std::array<float, 4>{digits[0] * 17 / 255.0f, digits[1] * 17 / 255.0f, digits[2] * 17 / 255.0f,
                                        1.0f};
        case 6:
            return std::array<float, 4>{pair(0), pair(2), pair(4), 1.0f};
        case 8:
            return std::array<float, 4>{pair(0), pair(2), pair(4), pair(6)};
        default:
            return std::nullopt;
    }
}

int LumethParseDefaultColors(std::u16string_view attributes, float (*out)[4], int capacity) {
    static const RegularExpression defaultPattern(R"re(\bdefault\s*=\s*"([^"]*)")re");
    const auto value = LumethFirstCapture(attributes, defaultPattern);
    if (!value) {
        return 0;
    }
    int stored = 0;
    for (std::u16string_view item : LumethSplit(*value, u',')) {
        if (stored >= capacity) {
            break;
        }
        const auto color = LumethParseHexColor(item);
        // Stopping here, not skipping the item, keeps out[n] equal to the n-th item written:
        // "#f00,zz,#00f" stores one colour and returns 1.
        if (!color) {
            break;
        }
        for (int c = 0; c < 4; ++c) {
            out[stored][c] = (*color)[static_cast<std::size_t>(c)];
        }
        ++stored;
    }
    return stored;
}

void LumethParseUnit(LumethScalarProp& record, int index, std::u16string_view text) {
    if (index < 0 || index > 3) {
        return;
    }
    const std::u16string_view trimmed = LumethTrimBlanks(text);
    if (trimmed.empty()) {
        return;
    }
    // The lowered copy serves only the comparison. "PX" is stored as "px" and "Percent" as "%",
    // but another unit such as "Deg" keeps its case and leaves `unitKind` unchanged.
    const std::u16string lowered = lowercasedText(trimmed);
    const bool percent = lowered == u"%" || lowered == u"percent";
    const bool pixels = lowered == u"px";
    if (percent) {
        record.unitKind[index] = '%';
    } else if (pixels) {
        record.unitKind[index] = 'p';
    }
    const std::string stored = percent ? std::string("%") : pixels ? std::string("px") : utf8FromUTF16(trimmed);
    if (stored.size() < 16) {
        LumethCopyField(record.unitText[index], std::string_view(stored));
    }
}

void LumethParseNumberQuad(std::u16string_view attributes, std::u16string_view key, double values[4],
                           std::int32_t flags[4]) {
    // Clearing comes before the search, so a missing key leaves all four flags at 0 and no old
    // value behind.
    for (int i = 0; i < 4; ++i) {
        values[i] = 0;
        flags[i] = 0;
    }
    const auto list =
        LumethFirstCapture(attributes, LumethCompiledPattern(LumethPatternWithKey(R"(\b%@\s*=\s*\{([^}]*)\})", key, false)));
    if (!list) {
        return;
    }
    const auto items = LumethSplit(*list, u',');
    for (std::size_t i = 0; i < items.size() && i < 4; ++i) {
        // An item that does not read keeps its place: {1,x,3} sets the flags to 1, 0, 1, 0, so a
        // caller can tell a written 0 from an absent number.
        if (const auto number = LumethWholeDouble(items[i])) {
            values[i] = *number;
            flags[i] = 1;
        }
    }
}

}  // namespace vantrel
