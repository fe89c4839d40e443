/*
 * Classifies, case-maps, trims and splits UTF-8 text by Unicode properties through ICU. Case
 * mapping and cluster splitting convert the text to ICU's UTF-16 string and back, while the
 * yes-or-no questions decode one code point straight from the bytes. Trimming passes a predicate
 * to trimCodePoints, and upper-casing the first character builds on the cluster splitting.
 */
#include "Platform/Text/UnicodeCharacters.hpp"

#include "Platform/Text/ICUStrings.hpp"


#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace vantrel {

using icustrings::toUnicode;
using icustrings::toUTF8;

namespace {

bool isPunctuation(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0; }

// True when the first code point of the text belongs to one of the general categories in the mask.
bool firstCodePointIn(std::string_view text, uint32_t categories) {
    if (text.empty()) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t index = 0;
    UChar32 c;
    // U8_NEXT needs at least one byte, hence the empty check above, and makes c negative for a
    // malformed sequence, which then belongs to no category.
    U8_NEXT(bytes, index, static_cast<int32_t>(text.size()), c);
    return c >= 0 && (U_GET_GC_MASK(c) & categories) != 0;
}

bool isSpaceOrTab(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

}  // namespace

std::string lowercased(std::string_view text) { return toUTF8(toUnicode(text).toLower(icu::Locale::getRoot())); }

std::string uppercased(std::string_view text) { return toUTF8(toUnicode(text).toUpper(icu::Locale::getRoot())); }

std::vector<std::string> graphemeClusters(std::string_view text) {
    std::vector<std::string> clusters;
    const icu::UnicodeString unicode = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return clusters;
    }
    iterator->setText(unicode);
    int32_t start = iterator->first();
    // Boundaries are UTF-16 offsets, and each pair from start to end encloses one cluster: "e"
    // followed by U+0301 has boundaries 0 and 2, so it gives one entry. Empty text has no second
    // boundary and gives none.
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        clusters.push_back(toUTF8(unicode.tempSubStringBetween(start, end)));
    }
    return clusters;
}

bool isPunctuationOrSymbol(std::string_view character) {
    return firstCodePointIn(character, U_GC_P_MASK | U_GC_S_MASK);
}

bool isLetterOrNumber(std::string_view character) { return firstCodePointIn(character, U_GC_L_MASK | U_GC_N_MASK); }

std::string trimPunctuation(std::string_view text) { return icustrings::trimCodePoints(text, isPunctuation); }

std::string uppercasedFirstCharacter(std::string_view text) {
    const std::vector<std::string> characters = graphemeClusters(text);
    if (characters.empty()) {
        return std::string(text);
    }
    // The cluster's byte length marks where the rest starts: in "éa" it is 2, so "É" is joined to
    // "a".
    return uppercased(characters.front()) + std::string(text.substr(characters.front().size()));
}

std::string trimSpacesAndTabs(std::string_view text) { return icustrings::trimCodePoints(text, isSpaceOrTab); }

}  // namespace vantrel
