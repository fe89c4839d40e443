/*
 * Rewrites the directive comments of a shader source into one layout and leaves other lines as
 * they are. LumethTidyDirectives walks the lines once: LumethIsDirectiveLine decides whether a
 * comment is a directive, LumethCollapseSpaces normalises its spacing, and after an `@` header the
 * helper bodyLine gathers the fields that follow so that they can be aligned together.
 * LumethFormatShaderCode runs the GLSL formatter first and the tidy on its result. No state is
 * kept between calls; the word sets come from the vocabulary.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveTidy.hpp"

#include "Lumeth/Plugin/Render/QVGLSLFormatter.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveVocabulary.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Platform/Text/RegularExpression.hpp"

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool inSet(const std::set<std::string>& set, std::u16string_view word) {
    return set.count(utf8FromUTF16(word)) > 0;
}

// The block field of one comment line: key and value, or nothing when the line does not continue
// an `@osc` block.
struct BodyLine {
    std::u16string key;
    std::u16string value;
};

// Splits at the first `=`, so later ones stay in the value: `// toPos = a == b` gives the key
// `toPos` and the value `a == b`. The key is not checked against any vocabulary.
std::optional<BodyLine> bodyLine(std::u16string_view line) {
    const std::u16string_view trimmed = LumethTrimBlanks(line);
    if (!startsWith(trimmed, u"//")) {
        return std::nullopt;
    }
    const std::u16string_view rest = LumethTrimBlanks(trimmed.substr(2));
    // A comment that opens with `@` or `#` may be the next directive, so it must go back to the
    // main loop even when it contains an `=`.
    if (rest.empty() || rest.front() == u'@' || rest.front() == u'#' || rest == u"}") {
        return std::nullopt;
    }
    const std::size_t equals = rest.find(u'=');
    if (equals == std::u16string_view::npos) {
        return std::nullopt;
    }
    return BodyLine{std::u16string(LumethTrimBlanks(rest.substr(0, equals))),
                    std::u16string(LumethTrimBlanks(rest.substr(equals + 1)))};
}

}  // namespace

bool LumethIsDirectiveLine(std::u16string_view rest) {
    if (rest.size() < 2) {
        return false;
    }
    const auto& kinds = LumethDirectiveKindTokens();
    const auto& values = LumethDirectiveValueKeywords();
    std::size_t firstBlank = 0;
    while (firstBlank < rest.size() && !LumethIsBlank(rest[firstBlank])) {
        ++firstBlank;
    }
    const std::u16string_view firstWord = rest.substr(0, firstBlank);
    if (firstBlank == rest.size()) {
        return inSet(kinds, firstWord);
    }
    if (!inSet(kinds, firstWord)) {
        return false;
    }
    // Quoted runs go first because `label="Blur amount"` would otherwise yield the bare word
    // `amount"` and fail. Prose is what the check keeps out: in `#float is a slider`, `is` has no
    // `=` and is in neither set, so the line is left alone.
    std::u16string remaining(firstWord);
    remaining += LumethRemoveQuotedRuns(rest.substr(firstBlank));
    std::size_t i = 0;
    while (i < remaining.size()) {
        while (i < remaining.size() && LumethIsBlank(remaining[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < remaining.size() && !LumethIsBlank(remaining[end])) {
            ++end;
        }
        const std::u16string_view piece(remaining.data() + i, end - i);
        if (!piece.empty() && piece.find(u'=') == std::u16string_view::npos && !inSet(values, piece) &&
            !inSet(kinds, piece)) {
            return false;
        }
        i = end;
    }
    return true;
}

std::u16string LumethCollapseSpaces(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    bool insideQuotes = false;
    bool gapPending = false;
    for (const char16_t c : text) {
        if (!insideQuotes && (c == u' ' || c == u'\t')) {
            // Blanks are only remembered here and written before the next kept character, so a
            // leading run is dropped (the result is still empty) and a trailing one is never
            // written.
            gapPending = !result.empty();
            continue;
        }
        if (gapPending) {
            result += u' ';
            gapPending = false;
        }
        result += c;
        if (c == u'"') {
            insideQuotes = !insideQuotes;
        }
    }
    return result;
}

std::string LumethTidyDirectives(std::string_view source) {
    if (source.empty()) {
        return std::string(source);
    }
    const std::u16string text = utf16FromUTF8(source);
    if (utf8FromUTF16(text) != source) {
        // Not valid UTF-8: rewriting any line would alter bytes the tidy promises to keep.
        return std::string(source);
    }
    const std::vector<std::u16string_view> lines = LumethSplit(text, u'\n');
    std::vector<std::u16string> output;
    output.reserve(lines.size());
    std::size_t index = 0;
    while (index < lines.size()) {
        const std::u16string_view line = lines[index];
        const std::u16string_view trimmed = LumethTrimBlanks(line);
        if (!startsWith(trimmed, u"//")) {
            output.emplace_back(line);
            ++index;
            continue;
        }
        const std::u16string_view rest = LumethTrimBlanks(trimmed.substr(2));
        if (!rest.empty() && rest.front() == u'@' && LumethIsDirectiveLine(rest)) {
            output.push_back(u"// " + LumethCollapseSpaces(rest));
            ++index;
            std::vector<BodyLine> body;
            while (index < lines.size()) {
                auto field = bodyLine(lines[index]);
                if (!field) {
                    break;
                }
                body.push_back(std::move(*field));
                ++index;
            }
            // Pads to the longest key, counted in UTF-16 units: with `primitive` (9) and `binds`
            // (5), `binds` gets 4 spaces before its ` = `. With no fields the width stays 0 and no
            // line is added.
            std::size_t width = 0;
            for (const auto& field : body) {
                width = std::max(width, field.key.size());
            }
            for (const auto& field : body) {
                output.push_back(u"//   " + field.key + std::u16string(width - field.key.size(), u' ') + u" = " +
                                 field.value);
            }
            // `index` already stands on the first line that is not a field, so the increment at
            // the end of the loop must be skipped or that line would be lost.
            continue;
        }
        if (!rest.empty() && rest.front() == u'#' && LumethIsDirectiveLine(rest)) {
            output.push_back(u"// " + LumethCollapseSpaces(rest));
        } else {
            output.emplace_back(line);
        }
        ++index;
    }
    std::u16string joined;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (i > 0) {
            joined += u'\n';
        }
        joined += output[i];
    }
    return utf8FromUTF16(joined);
}

std::string LumethFormatShaderCode(std::string_view source) {
    return LumethTidyDirectives(QVFormatGLSL(source));
}

}  // namespace vantrel
