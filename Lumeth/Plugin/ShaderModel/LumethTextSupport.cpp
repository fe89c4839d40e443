/*
 * Turns UTF-16 shader text into trimmed pieces, lines, items, numbers and regular-expression
 * captures for the shader-language readers. Number reading has two stages: scanNumber measures how
 * much of the text forms a number, then parseScanned or an integer loop converts exactly that
 * stretch. The leading readers accept whatever follows the number, while the whole readers refuse
 * a text with anything left over. Trimmed texts, lines and items are views into the caller's text,
 * so that text must outlive them. Compiled patterns sit in one process-wide store behind a mutex.
 */
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace vantrel {

bool LumethIsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::u16string_view LumethTrimBlanks(std::u16string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && LumethIsBlank(text[start])) {
        ++start;
    }
    while (end > start && LumethIsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(start, end - start);
}

std::u16string LumethRemoveQuotedRuns(std::u16string_view text) {
    // A quote without a partner matches nothing and stays: `a "b" c "d` becomes `a  c "d`. The
    // class `[^"]` also takes line breaks, so a run can span lines.
    static const RegularExpression quotedRun(R"("[^"]*")");
    if (text.find(u'"') == std::u16string_view::npos) {
        return std::u16string(text);
    }
    return quotedRun.replacingMatches(text, u"");
}

std::vector<std::u16string_view> LumethSplitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != u'\n' && text[at] != u'\r') {
            continue;
        }
        lines.push_back(text.substr(start, at - start));
        // CRLF counts as one line end; without this step the line feed would add an empty line
        // after each such end.
        if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') {
            ++at;
        }
        start = at + 1;
    }
    // The rest after the last line end is added even when empty, so a text ending in a line feed
    // gives a final empty line, and an empty text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::u16string_view> LumethSplit(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string_view> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::u16string_view::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, at - start));
        // After a separator at the very end, start equals the text's size; find then reports
        // nothing and the empty last item is added, so `a,` gives `a` and an empty item.
        start = at + 1;
    }
}

namespace {

// The length of the number at the start of `text` (after `start`), 0 when none; ASCII digits only.
std::size_t scanNumber(std::u16string_view text, std::size_t start, bool allowFraction) {
    std::size_t i = start;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && LumethIsASCIIDigit(text[i])) {
        ++i;
        ++digits;
    }
    // The point is taken when a digit stands on either side: `.5` and `5.` both scan whole, while
    // a lone `.` gives 0.
    if (allowFraction && i < text.size() && text[i] == u'.') {
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (j < text.size() && LumethIsASCIIDigit(text[j])) {
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) {
        return 0;
    }
    // The exponent needs at least one digit to be taken, so `2em` scans as `2` and `1e+` as `1`.
    if (allowFraction && i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) {
            ++j;
        }
        std::size_t exponentDigits = 0;
        while (j < text.size() && LumethIsASCIIDigit(text[j])) {
            ++j;
            ++exponentDigits;
        }
        if (exponentDigits > 0) {
            i = j;
        }
    }
    return i - start;
}

double parseScanned(std::u16string_view number) {
    std::string ascii;
    ascii.reserve(number.size());
    for (char16_t c : number) {
        // from_chars accepts no leading plus sign, so `+` is dropped; inside an exponent this
        // changes nothing, as `1e+5` and `1e5` are equal.
        if (c != u'+') {
            ascii.push_back(static_cast<char>(c));
        }
    }
    double value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return ascii.find('e') != std::string::npos || ascii.find('E') != std::string::npos
                   ? (ascii[0] == '-' ? -HUGE_VAL : HUGE_VAL)
                   : value;
    }
    return value;
}

// Unlike LumethTrimBlanks, this also passes line breaks, so a leading number may start on a later
// line.
std::size_t skipBlanks(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (LumethIsBlank(text[i]) || text[i] == u'\n' || text[i] == u'\r')) {
        ++i;
    }
    return i;
}

}  // namespace

double LumethLeadingDouble(std::u16string_view text) {
    const std::size_t start = skipBlanks(text);
    const std::size_t length = scanNumber(text, start, true);
    return length == 0 ? 0.0 : parseScanned(text.substr(start, length));
}

int LumethLeadingInt(std::u16string_view text) {
    const std::size_t start = skipBlanks(text);
    const std::size_t length = scanNumber(text, start, false);
    if (length == 0) {
        return 0;
    }
    std::size_t i = start;
    const bool negative = text[i] == u'-';
    if (text[i] == u'+' || text[i] == u'-') {
        ++i;
    }
    long long value = 0;
    for (; i < start + length; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Stopping just past the int range keeps the long long from overflowing on a long run of
        // digits. INT_MAX + 1 itself must still pass, since it is the magnitude of INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            break;
        }
    }
    if (negative) {
        return value > static_cast<long long>(INT_MAX) ? INT_MIN : static_cast<int>(-value);
    }
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

std::optional<double> LumethWholeDouble(std::u16string_view text) {
    const std::u16string_view trimmed = LumethTrimBlanks(text);
    const std::size_t length = scanNumber(trimmed, 0, true);
    // `12px` scans 2 of its 4 units and is refused, as is an empty text. Line breaks are not
    // trimmed, so a number followed by one is refused too.
    if (length == 0 || length != trimmed.size()) {
        return std::nullopt;
    }
    return parseScanned(trimmed);
}

std::optional<long long> LumethWholeInteger(std::u16string_view text) {
    const std::u16string_view trimmed = LumethTrimBlanks(text);
    const std::size_t length = scanNumber(trimmed, 0, false);
    if (length == 0 || length != trimmed.size()) {
        return std::nullopt;
    }
    std::size_t i = 0;
    const bool negative = trimmed[0] == u'-';
    if (trimmed[0] == u'+' || trimmed[0] == u'-') {
        ++i;
    }
    long long value = 0;
    for (; i < trimmed.size(); ++i) {
        // Checked before the multiplication, so that value * 10 + 9 stays within long long; a
        // number beyond that returns the limit on its side.
        if (value > (LLONG_MAX - 9) / 10) {
            return negative ? LLONG_MIN : LLONG_MAX;
        }
        value = value * 10 + (trimmed[i] - u'0');
    }
    return negative ? -value : value;
}

std::optional<std::u16string> LumethFirstCapture(std::u16string_view text, const RegularExpression& pattern) {
    const auto match = pattern.firstMatch(text);
    if (!match || !match->hasGroup(1)) {
        return std::nullopt;
    }
    return std::u16string(match->group(1));
}

std::optional<std::u16string> LumethFirstCapture(std::u16string_view text, const char* pattern) {
    return LumethFirstCapture(text, LumethCompiledPattern(pattern));
}

std::optional<double> LumethCaptureDouble(std::u16string_view text, const char* pattern) {
    const auto capture = LumethFirstCapture(text, pattern);
    if (!capture) {
        return std::nullopt;
    }
    // A capture that holds no number gives 0; an empty result means that group 1 was absent.
    return LumethLeadingDouble(*capture);
}

std::string LumethPatternWithKey(std::string_view format, std::u16string_view key, bool escape) {
    std::string keyText;
    if (escape) {
        for (char c : utf8FromUTF16(key)) {
            // Bytes from 0x80 up belong to multi-byte UTF-8 characters, which a backslash in
            // between would split. ASCII punctuation is escaped, so `a.b` becomes `a\.b`.
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               static_cast<unsigned char>(c) >= 0x80;
            if (!plain) {
                keyText.push_back('\\');
            }
            keyText.push_back(c);
        }
    } else {
        keyText = utf8FromUTF16(key);
    }
    std::string result(format);
    // The first `%@` alone is replaced; a format without one comes back unchanged.
    const std::size_t at = result.find("%@");
    if (at != std::string::npos) {
        result.replace(at, 2, keyText);
    }
    return result;
}

RegularExpression LumethCompiledPattern(std::string_view pattern) {
    // The readers ask for a few dozen patterns; a store that fills up (keys read from many
    // shaders) starts again rather than growing.
    constexpr std::size_t kMaxPatterns = 256;
    static std::mutex lock;
    static std::unordered_map<std::string, RegularExpression> compiled;
    // Held through the lookup, the compile and the copy out, so no thread can clear the store
    // while another is using an entry.
    std::lock_guard guard(lock);
    const std::string key(pattern);
    if (const auto found = compiled.find(key); found != compiled.end()) {
        return found->second;
    }
    if (compiled.size() >= kMaxPatterns) {
        compiled.clear();
    }
    return compiled.emplace(key, RegularExpression(pattern)).first->second;
}

}  // namespace vantrel
