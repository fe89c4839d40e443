/*
 * Reads "// #kind ..." directive lines with regular expressions and answers questions about them:
 * an attribute's value, the uniform a control belongs to, the colour surfaces on offer, the
 * starting easing curve. The low-level attribute readers keep quoted text apart from real
 * attributes, either by counting the quotes before a match or by removing quoted runs first, and
 * several of the later functions build on them. Where a control's uniform is wanted, the code
 * searches the source text that follows its directive. Nothing is kept between calls except
 * compiled patterns.
 */
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"

#include <algorithm>

#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Platform/Text/RegularExpression.hpp"

namespace vantrel {

namespace {

// Matches one whole directive line: group 1 is the kind, group 2 the rest of the line. The
// lookahead refuses a kind followed by ":" and also stops the match from backing up to a shorter
// kind, so "#foo:" is not read as "#fo".
const RegularExpression& anyDirectivePattern() {
    static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#([A-Za-z_][\w-]*)(?![-\w:])([^\n]*)$)");
    return pattern;
}

// Group 1 is the GLSL type and group 2 the uniform's name; callers compare the type themselves.
const RegularExpression& scalarDeclarationPattern() {
    static const RegularExpression pattern(R"(\buniform\s+(float|int|vec2|vec3|vec4|bool)\s+(\w+))");
    return pattern;
}

// Group 1 of the first match that begins outside a double-quoted run: a label such as
// "ring=hue" is text, not an attribute.
std::optional<std::u16string> firstCaptureOutsideQuotes(std::u16string_view text, const RegularExpression& pattern) {
    // Matches may overlap (a key inside a label can swallow the quote that opens the real value),
    // so each search starts one unit after the previous match's start.
    std::size_t from = 0;
    // `from` may equal the length, which searches an empty range. It never goes beyond that inside
    // the loop, so the unsigned subtraction cannot wrap.
    while (from <= text.size()) {
        const auto match = pattern.firstMatch(text, TextRange{from, text.size() - from});
        if (!match) {
            return std::nullopt;
        }
        const std::size_t start = match->range().location;
        const auto quotesBefore = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), u'"');
        // An even number of quotes before the match means every quoted run has closed. In
        // label="ring=hue" ring=light the first "ring" has one quote before it and is passed over;
        // the second has two and yields "light".
        if (quotesBefore % 2 == 0) {
            if (!match->hasGroup(1)) {
                return std::nullopt;
            }
            return std::u16string(match->group(1));
        }
        // In label="x default=" default="a" the first match starts inside the label and runs over
        // the quote that opens the real value. Resuming after its end would miss "a"; resuming one
        // unit after its start finds it.
        from = start + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::u16string> LumethAttributeQuoted(std::u16string_view attributes, std::u16string_view key) {
    if (attributes.empty()) {
        return std::nullopt;
    }
    return firstCaptureOutsideQuotes(attributes,
                                     LumethCompiledPattern(LumethPatternWithKey(R"re(\b%@\s*=\s*"([^"]*)")re", key, false)));
}

std::optional<std::u16string> LumethAttributeWord(std::u16string_view attributes, std::u16string_view key) {
    if (attributes.empty()) {
        return std::nullopt;
    }
    // The first character must be a letter, digit or underscore, so a value that opens with a
    // quote cannot match.
    return firstCaptureOutsideQuotes(
        attributes, LumethCompiledPattern(LumethPatternWithKey(R"(\b%@\s*=\s*([A-Za-z0-9_][\w-]*))", key, false)));
}

std::optional<std::u16string> LumethAttributeDefault(std::u16string_view attributes) {
    // An empty default="" counts as found and is returned as empty text; the bare form is tried
    // only when there is no quoted one.
    if (auto quoted = LumethAttributeQuoted(attributes, u"default")) {
        return quoted;
    }
    if (attributes.empty()) {
        return std::nullopt;
    }
    // Quoted runs are removed first so that label="default=3" is not taken for a default. The bare
    // token may carry a sign and points, as in -0.5.
    const std::u16string bare = LumethRemoveQuotedRuns(attributes);
    return LumethFirstCapture(
        bare, LumethCompiledPattern(LumethPatternWithKey(R"(\b%@\s*=\s*([+-]?[A-Za-z0-9_][\w.-]*))", u"default", true)));
}

bool LumethAttributeKeyPresent(std::u16string_view attributes, std::u16string_view key) {
    if (attributes.empty() || key.empty()) {
        return false;
    }
    const std::u16string bare = LumethRemoveQuotedRuns(attributes);
    // Only the key and its "=" are checked, so a key whose value the other readers cannot read
    // still counts as present.
    return LumethCompiledPattern(LumethPatternWithKey(R"(\b%@\s*=)", key, true)).firstMatch(bare).has_value();
}

bool LumethAttributeHasWord(std::u16string_view attributes, std::u16string_view word) {
    // An empty word has to be refused here, because the pattern would shrink to two word
    // boundaries and match nearly any text.
    if (attributes.empty() || word.empty()) {
        return false;
    }
    const std::u16string bare = LumethRemoveQuotedRuns(attributes);
    return LumethCompiledPattern(LumethPatternWithKey(R"(\b%@\b)", word, true)).firstMatch(bare).has_value();
}

int LumethRegexIntValue(std::u16string_view text, std::string_view pattern, int defaultValue) {
    const auto capture = LumethFirstCapture(text, LumethCompiledPattern(pattern));
    // The default covers only a missing capture. Once group 1 exists, the result is whatever its
    // leading number reads as.
    return capture ? LumethLeadingInt(*capture) : defaultValue;
}

double LumethRegexDoubleValue(std::u16string_view text, std::string_view pattern, double defaultValue) {
    const auto capture = LumethFirstCapture(text, LumethCompiledPattern(pattern));
    return capture ? LumethLeadingDouble(*capture) : defaultValue;
}

namespace {

// Stores at most 47 bytes, cut at a character boundary; the caller's zero fill supplies the
// terminator, so bytes past the name are never touched.
void storePuckName(char (&buffer)[kLumethPuckNameSize], std::u16string_view name) {
    const std::u16string_view trimmed = LumethTrimBlanks(name);
    if (trimmed.empty()) {
        return;
    }
    const std::string utf8 = utf8FromUTF16(trimmed);
    const std::size_t count = LumethUTF8PrefixLength(utf8, kLumethPuckNameSize - 1);
    std::memcpy(buffer, utf8.data(), count);
}

}  // namespace

void LumethParsePuckNames(std::u16string_view attributes, char (&first)[kLumethPuckNameSize],
                          char (&second)[kLumethPuckNameSize]) {
    if (attributes.empty()) {
        return;
    }
    // The value is a braced list or one quoted string, and quoted runs inside the braces are
    // consumed whole, so a name may itself contain a brace.
    const auto value = LumethFirstCapture(
        attributes, LumethCompiledPattern(LumethPatternWithKey(R"(\b%@\s*=\s*(\{(?:[^{}"]|"[^"]*")*\}|"[^"]*"))", u"puck",
                                                           false)));
    if (!value) {
        return;
    }
    static const RegularExpression quoted(R"re("([^"]*)")re");
    const auto strings = quoted.matches(*value);
    // Names go by position: {"", "B"} leaves `first` zero-filled and puts "B" in `second`, while a
    // single quoted name never reaches `second`.
    if (strings.size() > 0) {
        storePuckName(first, strings[0].group(1));
    }
    if (strings.size() > 1) {
        storePuckName(second, strings[1].group(1));
    }
}

std::vector<std::u16string> LumethColorSurfaceDirectives(std::u16string_view source) {
    std::vector<std::u16string> result;
    // The plain search spares most sources the cost of building and running the pattern. It cannot
    // miss a directive, since the pattern requires the same literal text.
    if (source.empty() || source.find(u"#color-surface") == std::u16string_view::npos) {
        return result;
    }
    // The lookahead keeps longer kinds such as "#color-surface-x" out of the result.
    const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#color-surface(?![-\w:])([^\n]*)$)");
    for (const auto& match : pattern.matches(source)) {
        result.emplace_back(match.group(1));
    }
    return result;
}

bool LumethColorSurfaceAvailable(std::u16string_view source) {
    const auto lines = LumethColorSurfaceDirectives(source);
    if (lines.empty() || lines.size() > 2) return false;
    // A missing word becomes empty text, so the comparisons below treat "not written" as one more
    // value.
    const auto lowerWord = [](std::u16string_view attributes, std::u16string_view key) {
        const auto word = LumethAttributeWord(attributes, key);
        return word ? lowercasedText(LumethTrimBlanks(*word)) : std::u16string();
    };
    // The rings matter only for a pair; a single line is accepted whatever its ring says. Two
    // lines that both say "hue" are refused.
    if (lines.size() == 2) {
        const std::u16string first = lowerWord(lines[0], u"ring");
        const std::u16string second = lowerWord(lines[1], u"ring");
        const bool hueAndLight = (first == u"hue" && second == u"light") || (first == u"light" && second == u"hue");
        if (!hueAndLight) return false;
    }
    // Every line must pass: one space=srgb withdraws the whole offer, even if the other line is
    // fine.
    return std::all_of(lines.begin(), lines.end(), [&](const std::u16string& line) {
        const std::u16string space = lowerWord(line, u"space");
        return space.empty() || space == u"linear-rec709";
    });
}

std::u16string LumethControlDisplayName(std::u16string_view source, std::u16string_view kindWord,
                                        std::u16string_view attributes, std::size_t rangeStart, std::size_t rangeEnd) {
    if (auto label = LumethAttributeQuoted(attributes, u"label"); label && !label->empty()) {
        return *label;
    }
    static const RegularExpression declaration(R"(\buniform\s+(?:float|int|vec2|vec3|vec4|bool)\s+(\w+))");
    // Both ends are clamped, and `end` is never below `start`, so the length cannot wrap. With 100
    // units of source, a range from 50 to 40 becomes an empty range at 50 and the kind word is
    // used.
    const std::size_t start = std::min(rangeStart, source.size());
    const std::size_t end = std::max(start, std::min(rangeEnd, source.size()));
    if (const auto match = declaration.firstMatch(source, TextRange{start, end - start})) {
        return std::u16string(match->group(1));
    }
    std::u16string fallback(u"#");
    fallback.append(kindWord);
    return fallback;
}

std::optional<std::u16string> LumethPreviewControlUniform(std::u16string_view source, LumethPreviewRole role,
                                                          std::u16string_view kindWord,
                                                          std::u16string_view glslType) {
    if (source.empty()) {
        return std::nullopt;
    }
    // Directives of all kinds are collected, not just those of `kindWord`, because each one also
    // marks where the section of the one before it ends.
    const auto directives = anyDirectivePattern().matches(source);
    for (std::size_t i = 0; i < directives.size(); ++i) {
        const auto previewWord = LumethAttributeWord(directives[i].group(2), u"preview");
        const std::u16string preview = previewWord ? lowercasedText(*previewWord) : std::u16string();
        // These numbers must stay equal to the values of LumethPreviewRole; 0 equals no role, so
        // directives without a known preview word are passed over. Only the directive's kind is
        // lowered, so `kindWord` has to arrive in lower case.
        const int lineRole = preview == u"selection" ? 1 : preview == u"active-key" ? 2 : 0;
        if (lineRole != static_cast<int>(role) || lowercasedText(directives[i].group(1)) != kindWord) {
            continue;
        }
        const std::size_t start = directives[i].range().end();
        // The search stops at the next directive, so a control without a declaration of its own
        // cannot claim the uniform of the control below it.
        const std::size_t end = i + 1 < directives.size() ? directives[i + 1].range().location : source.size();
        const auto declaration = scalarDeclarationPattern().firstMatch(source, TextRange{start, end - start});
        // Only the first declaration in the section is considered. If its type differs, the loop
        // goes on to later directives.
        if (declaration && declaration->group(1) == glslType) {
            return std::u16string(declaration->group(2));
        }
    }
    return std::nullopt;
}

std::u16string LumethExpandSlotLabel(std::u16string_view text, int instance) {
    std::u16string result(text);
    if (result.empty()) {
        return result;
    }
    const std::u16string number = utf16FromUTF8(std::to_string(instance));
    for (const std::u16string_view placeholder : {std::u16string_view(u"{n}"), std::u16string_view(u"{N}")}) {
        std::size_t at = 0;
        while ((at = result.find(placeholder, at)) != std::u16string::npos) {
            result.replace(at, placeholder.size(), number);
            // The search resumes behind the inserted number, so each placeholder is replaced once:
            // "Tap {n} of {N}" with instance 3 gives "Tap 3 of 3".
            at += number.size();
        }
    }
    return result;
}

std::u16string LumethSlug(std::u16string_view text) {
    std::u16string slug;
    // A separator is only remembered here and is written when the next kept character arrives.
    // That is why " Buffer -- A! " gives "buffer-a" with no "-" at either end.
    bool separatorPending = false;
    for (char16_t unit : lowercasedText(text)) {
        if (LumethIsASCIILower(unit) || LumethIsASCIIDigit(unit)) {
            if (separatorPending) {
                slug.push_back(u'-');
                separatorPending = false;
            }
            slug.push_back(unit);
        } else if (!slug.empty()) {
            separatorPending = true;
        }
    }
    return slug;
}

int LumethEasingFromSource(std::u16string_view source, LumethEasingError* errorOut) {
    auto fail = [&](LumethEasingError error) {
        if (errorOut != nullptr) {
            *errorOut = error;
        }
        return 0;
    };
    // Resets the caller's error first, so the early returns below report `none`. Since 0 is also
    // the index of "linear", only this error tells a fallback from a real choice.
    fail(LumethEasingError::none);
    if (source.empty() || source.find(u"#easing") == std::u16string_view::npos) {
        return 0;
    }
    static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#easing(?![-\w:])(.*)$)");
    const auto lines = pattern.matches(source);
    if (lines.empty()) {
        return 0;
    }
    // Several easing lines are refused as a whole; none of them is preferred.
    if (lines.size() > 1) {
        return fail(LumethEasingError::moreThanOne);
    }
    // Only the quoted form is read. A bare default=bounce, an absent default and a blank one all
    // end as `noDefault`.
    const auto value = LumethAttributeQuoted(lines[0].group(1), u"default");
    const std::u16string_view trimmed = value ? LumethTrimBlanks(*value) : std::u16string_view();
    if (trimmed.empty()) {
        return fail(LumethEasingError::noDefault);
    }
    // Dropping separators and case lets one table entry cover many spellings: "Ease In/Out" and
    // "ease-in-out" both become "easeinout", index 3.
    std::u16string name;
    for (char16_t c : lowercasedText(trimmed)) {
        if (c != u' ' && c != u'-' && c != u'_' && c != u'/' && c != u'\t') {
            name.push_back(c);
        }
    }
    // The position in this table is the returned index, so reordering the names would change the
    // curve that existing sources start on.
    static const std::u16string_view curves[] = {u"linear", u"easein", u"easeout", u"easeinout", u"elastic", u"bounce"};
    for (int i = 0; i < 6; ++i) {
        if (name == curves[i]) {
            return i;
        }
    }
    return fail(LumethEasingError::unknownCurve);
}

}  // namespace vantrel
