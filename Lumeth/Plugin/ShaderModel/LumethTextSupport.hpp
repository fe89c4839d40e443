#pragma once

#include "Platform/Text/RegularExpression.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Small text helpers shared by the shader-language readers. Pure functions; any thread.
// Texts are UTF-16 (positions in UTF-16 units); fixed record fields hold UTF-8.

// Horizontal white space: tab and the Unicode space separators. Never a line break.
bool LumethIsBlank(char16_t c);
std::u16string_view LumethTrimBlanks(std::u16string_view text);

// The text with every double-quoted run ("...") deleted, so flag and key searches skip labels.
std::u16string LumethRemoveQuotedRuns(std::u16string_view text);

// Splits at `separator`, keeping empty items.
std::vector<std::u16string_view> LumethSplit(std::u16string_view text, char16_t separator);
// The lines of a text whose line ends are LF, CRLF or a lone CR (saved on another system, or mixed
// by an editor): the same lines for each, without their ends.
std::vector<std::u16string_view> LumethSplitLines(std::u16string_view text);

// The leading number of a text the way the platform reads one: leading blanks skipped, optional
// sign, digits (and for doubles a fraction and an exponent). No number gives 0; an integer out of
// range saturates.
double LumethLeadingDouble(std::u16string_view text);
int LumethLeadingInt(std::u16string_view text);
// The text read wholly as a double (surrounding blanks allowed), or nothing.
std::optional<double> LumethWholeDouble(std::u16string_view text);
// The text read wholly as an integer (surrounding blanks allowed), or nothing.
std::optional<long long> LumethWholeInteger(std::u16string_view text);

// Capture group 1 of the first match of `pattern` in `text`, or nothing when the pattern does not
// match or its group 1 took no part.
std::optional<std::u16string> LumethFirstCapture(std::u16string_view text, const RegularExpression& pattern);
std::optional<std::u16string> LumethFirstCapture(std::u16string_view text, const char* pattern);
// Group 1 of `pattern` read as a double (LumethLeadingDouble), or nothing when absent.
std::optional<double> LumethCaptureDouble(std::u16string_view text, const char* pattern);

// A pattern with `key` pasted in where `%@` stands. `escape` quotes every character that is not
// an ASCII letter or digit, for callers that search for a literal word.
std::string LumethPatternWithKey(std::string_view format, std::u16string_view key, bool escape);

// The pattern compiled, from a store shared by every thread: the readers that run at each frame
// would otherwise compile the same few patterns again every time. The store holds a bounded number
// of patterns (a key can come from a shader's text).
RegularExpression LumethCompiledPattern(std::string_view pattern);

// How many bytes of `utf8` fit in `limit` bytes without splitting a character: a cut inside a
// multi-byte character would leave invalid UTF-8 that labels and names cannot show.
inline std::size_t LumethUTF8PrefixLength(std::string_view utf8, std::size_t limit) {
    if (utf8.size() <= limit) {
        return utf8.size();
    }
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

// Copies UTF-8 into a zero-filled fixed field, cut to at most its size minus one byte at a
// character boundary, so the field always ends in a zero byte.
template <std::size_t N>
void LumethCopyField(char (&field)[N], std::string_view utf8) {
    std::memset(field, 0, N);
    std::memcpy(field, utf8.data(), LumethUTF8PrefixLength(utf8, N - 1));
}
template <std::size_t N>
void LumethCopyField(char (&field)[N], std::u16string_view text) {
    LumethCopyField(field, std::string_view(utf8FromUTF16(text)));
}
// The text of a fixed field.
template <std::size_t N>
std::string_view LumethFieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// ASCII-only case checks used by the name rules.
inline bool LumethIsASCIIUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
inline bool LumethIsASCIILower(char16_t c) { return c >= u'a' && c <= u'z'; }
inline bool LumethIsASCIIDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace vantrel
