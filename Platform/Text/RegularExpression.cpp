/*
 * Wraps ICU's regular expressions behind types that use only standard strings and UTF-16 code unit
 * ranges. A pattern is compiled once and shared by copies of the object, while a search creates
 * its own matcher over the caller's text. Both search methods go through one loop that turns ICU's
 * group positions into ranges and hands them to a visitor, which decides whether to go on. ICU
 * errors are not thrown: a search finds nothing more, and a replacement returns the text
 * unchanged. The conversion and case helpers at the end use the same ICU strings.
 */
#include "Platform/Text/RegularExpression.hpp"

#include <algorithm>
#include <type_traits>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace vantrel {

namespace {

// An ICU string that reads the caller's buffer in place; ICU's UChar is char16_t.
icu::UnicodeString aliasing(std::u16string_view text) {
    // The first argument says that the buffer need not end in NUL, which a view cannot promise.
    // Nothing is copied, so the viewed text must outlive the returned string.
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

std::u16string toStd(const icu::UnicodeString& text) {
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

}  // namespace

RegularExpressionMatch::RegularExpressionMatch(std::u16string_view text, std::vector<TextRange> ranges)
    : text_(text), ranges_(std::move(ranges)) {}

// A group number past the end gives the same absent range as a group that took no part, so callers
// need no bounds check.
TextRange RegularExpressionMatch::range(std::size_t group) const {
    return group < ranges_.size() ? ranges_[group] : TextRange{};
}

// Returns a view into the searched text, not a copy. For "key=value" with a group at location 4
// and length 5 it gives "value". An empty result can also be a group that matched nothing;
// hasGroup tells the two apart.
std::u16string_view RegularExpressionMatch::group(std::size_t group) const {
    const TextRange r = range(group);
    if (!r.found()) {
        return {};
    }
    return text_.substr(r.location, r.length);
}

// A null pattern is the mark of one that did not compile; isValid, the searches and the
// replacement test for it.
struct RegularExpression::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

RegularExpression::RegularExpression(std::u16string_view pattern, Options options) {
    auto impl = std::make_shared<Impl>();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const uint32_t flags = options == Options::caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    impl->pattern.reset(icu::RegexPattern::compile(aliasing(pattern), flags, parseError, status));
    if (U_FAILURE(status)) {
        impl->pattern.reset();
    }
    // Set even after a failed compilation, so the methods can dereference impl_ and need to test
    // only the pattern inside.
    impl_ = std::move(impl);
}

// The converted string is a temporary that lives until the delegated constructor returns, long
// enough for the compilation to read it.
RegularExpression::RegularExpression(std::string_view patternUTF8, Options options)
    : RegularExpression(std::u16string_view(utf16FromUTF8(patternUTF8)), options) {}

bool RegularExpression::isValid() const {
    return impl_->pattern != nullptr;
}

namespace {

// Expects an unsigned value. Escaping letters or digits would change their meaning (`\d` is a
// digit class), so they are left alone, as is everything outside ASCII.
template <typename Char>
bool needsEscape(Char c) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return c < 0x80 && !letterOrDigit;
}

// One body for UTF-8 and UTF-16: "a.b" becomes "a\.b", and "x_1" becomes "x\_1".
template <typename String, typename View>
String escaped(View text) {
    String out;
    out.reserve(text.size());
    for (const auto c : text) {
        // Unsigned: bytes of multi-byte UTF-8 sequences are >= 0x80 and stay as they are.
        if (needsEscape(static_cast<std::make_unsigned_t<decltype(c)>>(c))) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

std::u16string RegularExpression::escapedPattern(std::u16string_view text) {
    return escaped<std::u16string>(text);
}

std::string RegularExpression::escapedPattern(std::string_view textUTF8) { return escaped<std::string>(textUTF8); }

namespace {

// Runs `visit` for each match in order until it returns false. The matcher is made per call:
// ICU patterns are shareable between threads, matchers are not.
template <typename Visit>
void forEachMatch(const icu::RegexPattern* pattern, std::u16string_view text, std::optional<TextRange> range,
                  Visit&& visit) {
    if (pattern == nullptr) {
        return;
    }
    // The matcher keeps a reference to its input, so the input is declared first and outlives it.
    const icu::UnicodeString input = aliasing(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    if (U_FAILURE(status)) {
        return;
    }
    matcher->reset(input);
    // An absent range and one marked notFound both leave the whole text to be searched.
    if (range && range->found()) {
        // Clamped because ICU rejects a region outside the input. With a text of 6 units, location
        // 4 and length 10 search 4 to 6, and location 9 gives the empty region at 6. The max keeps
        // the limit from falling before the start.
        const auto start = static_cast<int64_t>(std::min(range->location, text.size()));
        const auto limit = static_cast<int64_t>(std::min(range->end(), text.size()));
        matcher->region(start, std::max(start, limit), status);
        if (U_FAILURE(status)) {
            return;
        }
    }
    // Leaves out group 0, the whole match, so the loop below runs through `groups` itself and the
    // vector reserves one more.
    const int32_t groups = matcher->groupCount();
    // ICU moves on by itself after an empty match, so a pattern that can match nothing still
    // reaches the end of the text.
    while (matcher->find(status) && U_SUCCESS(status)) {
        std::vector<TextRange> ranges;
        ranges.reserve(static_cast<std::size_t>(groups) + 1);
        for (int32_t g = 0; g <= groups; ++g) {
            const int64_t start = matcher->start64(g, status);
            const int64_t end = matcher->end64(g, status);
            // ICU reports -1 for a group that took no part. It must still get an entry, or later
            // groups would shift: `(a)|(b)` on "b" gives 0 to 1, absent, 0 to 1. An empty group
            // has a start of 0 or more and counts as found.
            if (U_FAILURE(status) || start < 0) {
                ranges.push_back(TextRange{});
                // Cleared so that one group's error does not make the following calls, and the
                // next find, fail at once.
                status = U_ZERO_ERROR;
            } else {
                ranges.push_back(TextRange{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
            }
        }
        if (!visit(RegularExpressionMatch(text, std::move(ranges)))) {
            return;
        }
    }
}

}  // namespace

std::optional<RegularExpressionMatch> RegularExpression::firstMatch(std::u16string_view text,
                                                                    std::optional<TextRange> range) const {
    std::optional<RegularExpressionMatch> result;
    // Returning false ends the loop after one match, so the rest of the text is not searched.
    forEachMatch(impl_->pattern.get(), text, range, [&](RegularExpressionMatch match) {
        result.emplace(std::move(match));
        return false;
    });
    return result;
}

std::vector<RegularExpressionMatch> RegularExpression::matches(std::u16string_view text,
                                                               std::optional<TextRange> range) const {
    std::vector<RegularExpressionMatch> result;
    forEachMatch(impl_->pattern.get(), text, range, [&](RegularExpressionMatch match) {
        result.push_back(std::move(match));
        return true;
    });
    return result;
}

// Needs no match objects, so it leaves the work to ICU's replaceAll over the whole text. A
// template that ICU rejects yields the original text, not a partly replaced one.
std::u16string RegularExpression::replacingMatches(std::u16string_view text,
                                                   std::u16string_view replacementTemplate) const {
    if (impl_->pattern == nullptr) {
        return std::u16string(text);
    }
    const icu::UnicodeString input = aliasing(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(status));
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    matcher->reset(input);
    const icu::UnicodeString replaced = matcher->replaceAll(aliasing(replacementTemplate), status);
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    return toStd(replaced);
}

std::u16string utf16FromUTF8(std::string_view text) {
    return toStd(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
}

std::string utf8FromUTF16(std::u16string_view text) {
    std::string result;
    aliasing(text).toUTF8String(result);
    return result;
}

// Works on a copy because toLower changes the string in place. The root locale keeps the result
// independent of the user's language: "I" becomes "i" even under a Turkish setting.
std::u16string lowercasedText(std::u16string_view text) {
    icu::UnicodeString copy(text.data(), static_cast<int32_t>(text.size()));
    return toStd(copy.toLower(icu::Locale::getRoot()));
}

// The length can change ("ß" becomes "SS"), so ranges found in the original do not carry over to
// the result.
std::u16string uppercasedText(std::u16string_view text) {
    icu::UnicodeString copy(text.data(), static_cast<int32_t>(text.size()));
    return toStd(copy.toUpper(icu::Locale::getRoot()));
}

}  // namespace vantrel
