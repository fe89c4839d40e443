/*
 * Normalizes, compares, trims, checks and counts UTF-8 text, using ICU where Unicode rules matter.
 * Comparison rests on normalization, and trimming passes a predicate to trimCodePoints. Line-end
 * conversion and the validity check work on the bytes directly. When ICU cannot supply its data,
 * normalization and counting fall back to a simpler result instead of reporting an error.
 */
#include "Platform/Text/UnicodeText.hpp"

#include "Platform/Text/ICUStrings.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace vantrel {

using icustrings::toUnicode;
using icustrings::toUTF8;

namespace {

// White space and line breaks in the sense of the platform's whitespacesAndNewlines set.
bool isWhitespaceOrNewline(UChar32 c) {
    return u_isUWhiteSpace(c) || u_charType(c) == U_SPACE_SEPARATOR || c == 0x85;
}

}  // namespace

std::string normalizedNFC(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        // Without a normalizer the text comes back unchanged, so canonicallyEquivalent then
        // amounts to a byte comparison.
        return std::string(text);
    }
    icu::UnicodeString normalized = normalizer->normalize(toUnicode(text), status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    return toUTF8(normalized);
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    // Identical bytes skip both normalizations. U+00E9 and "e" with U+0301 differ in bytes but
    // share one NFC form, so they match.
    return a == b || normalizedNFC(a) == normalizedNFC(b);
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    return icustrings::trimCodePoints(text, isWhitespaceOrNewline);
}

std::string lineFeedLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Just the carriage return directly before a line feed is dropped: "a\r\nb" becomes
        // "a\nb", while a lone one, even at the very end, stays.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            result += text[i];
        }
    }
    return result;
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::size_t graphemeCount(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString unicode = toUnicode(text);
    if (U_FAILURE(status)) {
        // Code points stand in for clusters here, so "e" with U+0301 counts as 2 rather than 1.
        return static_cast<std::size_t>(unicode.countChar32());
    }
    iterator->setText(unicode);
    std::size_t count = 0;
    // first() stands on the boundary at 0, so each later boundary closes one cluster and empty
    // text counts 0.
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

}  // namespace vantrel
