#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A span of a UTF-16 text, counted in UTF-16 code units, in the platform's location/length form.
// `location == TextRange::notFound` marks an absent range (a capture group that took no part).
struct TextRange {
    static constexpr std::size_t notFound = static_cast<std::size_t>(-1);

    std::size_t location = notFound;
    std::size_t length = 0;

    bool found() const { return location != notFound; }
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// One match of a RegularExpression: the range of the whole match (group 0) and of each capture
// group. It refers to the text it was found in, which must outlive it.
class RegularExpressionMatch {
public:
    RegularExpressionMatch(std::u16string_view text, std::vector<TextRange> ranges);

    // The number of ranges: the whole match plus one per capture group of the pattern.
    std::size_t rangeCount() const { return ranges_.size(); }
    // The range of group `group`; absent (notFound) for a group that took no part or does not exist.
    TextRange range(std::size_t group = 0) const;
    bool hasGroup(std::size_t group) const { return range(group).found(); }
    // The text of group `group`; empty when it is absent.
    std::u16string_view group(std::size_t group) const;

private:
    std::u16string_view text_;
    std::vector<TextRange> ranges_;
};

// A compiled regular expression with the platform engine's semantics (ICU syntax: `\b`, `\w`, `\s`
// over Unicode, look-ahead, inline flags such as `(?m)`). Positions are UTF-16 code units.
//
// A search confined to a range uses anchoring, opaque bounds: `^` and `$` match at the range's
// ends, and look-arounds and `\b` see nothing outside it.
//
// A pattern that does not compile gives an object that never matches (`isValid()` is false);
// that is not an error, because the shader readers treat it like a pattern that found nothing.
// Copies share one immutable compiled pattern; every const method may run on any thread at once.
class RegularExpression {
public:
    enum class Options { none, caseInsensitive };

    explicit RegularExpression(std::u16string_view pattern, Options options = Options::none);
    explicit RegularExpression(std::string_view patternUTF8, Options options = Options::none);
    explicit RegularExpression(const char* patternUTF8, Options options = Options::none)
        : RegularExpression(std::string_view(patternUTF8), options) {}

    bool isValid() const;

    // The text as a pattern that matches exactly that text: every ASCII character other than a
    // letter or digit gets a backslash, which the engine reads as a literal. For inserting
    // names and ids read from a document into a pattern.
    static std::u16string escapedPattern(std::u16string_view text);
    static std::string escapedPattern(std::string_view textUTF8);

    // The first match inside `range` (the whole text when absent or not found), or nothing.
    std::optional<RegularExpressionMatch> firstMatch(std::u16string_view text,
                                                     std::optional<TextRange> range = std::nullopt) const;
    // Every match inside `range`, in text order.
    std::vector<RegularExpressionMatch> matches(std::u16string_view text,
                                                std::optional<TextRange> range = std::nullopt) const;
    // The text with every match replaced by `replacementTemplate` ($1 names a group; `\` escapes).
    std::u16string replacingMatches(std::u16string_view text, std::u16string_view replacementTemplate) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

// Conversions between UTF-8 and UTF-16; a bad UTF-8 byte reads as U+FFFD.
std::u16string utf16FromUTF8(std::string_view text);
std::string utf8FromUTF16(std::u16string_view text);

// Full Unicode case mapping in the root locale (what the platform's lowercased/uppercased strings do).
std::u16string lowercasedText(std::u16string_view text);
std::u16string uppercasedText(std::u16string_view text);

}  // namespace vantrel
