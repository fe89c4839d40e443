/*
 * Formats GLSL in two stages: the Artistic Style library lays the text out, then a set of regular
 * expressions tidies what is left. Text is checked as UTF-8 before and after the library call, and
 * a failed check or a library error returns the caller's text untouched. The tidy stage works in
 * UTF-16 and splits the text into comments, copied as they are, and code runs, which go through
 * the rules.
 */
#include "Lumeth/Plugin/Render/QVGLSLFormatter.hpp"

#include "Platform/Format/ArtisticStyle.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Text/RegularExpression.hpp"

#include <array>
#include <utility>

namespace vantrel {

namespace {

// The layout wanted is "style=allman indent=tab=4 pad-header pad-oper unpad-paren squeeze-lines=1
// mode=c". The distribution's Artistic Style 3.1 predates squeeze-lines and rejects it (error 130
// on every call), so the library gets the other options and the tidy pass squeezes empty lines.
constexpr std::string_view kOptions = "style=allman\nindent=tab=4\npad-header\npad-oper\nunpad-paren\nmode=c\n";

void QVAStyleOnError(int errorNumber, std::optional<std::string_view> message) {
    static const Logger logger("com.vantrel.lumeth", "render");
    logger.error("GLSL format: astyle error " + std::to_string(errorNumber) + ": " +
                 std::string(message.value_or("(null)")));
}

// Strict check: the lead byte gives the number of continuation bytes, and the decoded value must
// need that length, lie at or below U+10FFFF and be no surrogate. E2 82 AC decodes to 0x20AC and
// passes; C0 80 decodes to 0 in two bytes and fails as overlong.
bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + extra, so a text cut off in the middle of a
        // character fails here before any read past its end.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        const bool overlong = (extra == 1 && value < 0x80) || (extra == 2 && value < 0x800) ||
                              (extra == 3 && value < 0x10000);
        if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Applies the rules in order, each on the result of the one before. Rules that drop blanks need a
// visible character or a bracket or dot in front of them, so indentation at the start of a line
// survives. For example "a [ 1 ]  ;" becomes "a [ 1 ] ;", then "a [ 1 ];" and finally "a [1];".
std::u16string tidyCodeRun(std::u16string run) {
    static const std::array<std::pair<RegularExpression, const char16_t*>, 7> rules = {{
        {RegularExpression(R"(\n[ \t]*\n(?:[ \t]*\n)+)"), u"\n\n"},
        {RegularExpression(R"((\S)[ \t]{2,})"), u"$1 "},
        {RegularExpression(R"((\S)[ \t]+([;,]))"), u"$1$2"},
        {RegularExpression(R"(\.[ \t]+([A-Za-z_]))"), u".$1"},
        {RegularExpression(R"(([A-Za-z0-9_)\]])[ \t]+\.(?=[A-Za-z_]))"), u"$1."},
        {RegularExpression(R"(\[[ \t]+(\S))"), u"[$1"},
        {RegularExpression(R"((\S)[ \t]+\])"), u"$1]"},
    }};
    for (const auto& [pattern, replacement] : rules) {
        if (pattern.isValid()) run = pattern.replacingMatches(run, replacement);
    }
    return run;
}

}  // namespace

std::string QVTidyGLSLSpacing(std::string_view textUTF8) {
    const std::u16string text = utf16FromUTF8(textUTF8);
    std::u16string out;
    std::u16string code;
    std::size_t i = 0;
    // A run must be flushed before a comment is appended, or code and comments would change order
    // in the output.
    auto flushCode = [&] {
        out += tidyCodeRun(std::move(code));
        code.clear();
    };
    while (i < text.size()) {
        if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
            flushCode();
            const std::size_t end = text.find(u'\n', i);
            // The line break is left out of the comment and opens the next code run, where the
            // empty-line rule can see it.
            const std::size_t stop = end == std::u16string::npos ? text.size() : end;
            out.append(text, i, stop - i);
            i = stop;
        } else if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            flushCode();
            const std::size_t close = text.find(u"*/", i + 2);
            const std::size_t stop = close == std::u16string::npos ? text.size() : close + 2;
            out.append(text, i, stop - i);
            i = stop;
        } else {
            code += text[i++];
        }
    }
    flushCode();
    return utf8FromUTF16(out);
}

std::string QVFormatGLSL(std::string_view text) {
    if (text.empty() || !isValidUTF8(text)) return std::string(text);
    const std::optional<std::string> laidOut = formatWithArtisticStyle(text, kOptions, &QVAStyleOnError);
    if (!laidOut) return std::string(text);
    // An empty layout counts as a result, not a failure, so it is returned as empty text.
    if (laidOut->empty()) return {};
    if (!isValidUTF8(*laidOut)) return std::string(text);
    return QVTidyGLSLSpacing(*laidOut);
}

}  // namespace vantrel
