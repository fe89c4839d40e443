/*
 * Classifies a shader section's text and rewrites sections written for other conventions, using
 * regular expressions throughout. The template kind and motion-blur mode are remembered in memos
 * keyed by the whole text; the other checks search the text at each call. The rewriters convert
 * UTF-8 to UTF-16, run their replacements and convert back, and in the raw GLSL shim the order
 * counts, because each replacement works on what the one before it left. Directives have to be
 * read before QVRenameReservedIdentifiers runs, since it also renames the word in `#template`.
 */
#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"

#include "Lumeth/Plugin/Core/LumethTextMemo.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <array>
#include <vector>

namespace vantrel {

namespace {

using Regex = RegularExpression;

// Function-local statics compile each pattern once per process; the compiled patterns are
// immutable and shared by every thread afterwards.
const Regex& alphaPattern() {
    // The lookahead ends the directive word, so `#alphabet`, `#alpha-x` and `#alpha:` do not count
    // as `#alpha`.
    static const Regex pattern(R"((?m)^[ \t]*//[ \t]*#alpha(?![-\w:]))");
    return pattern;
}
const Regex& templatePattern() {
    static const Regex pattern(R"((?m)^[ \t]*//[ \t]*#template(?![-\w:])(.*)$)");
    return pattern;
}
const Regex& motionBlurModePattern() {
    // A blank and a word must follow, so a bare `#motionblur` line is passed over and a later line
    // can match, whereas motionBlurLinePattern already stops at the bare one.
    static const Regex pattern(R"((?m)^[ \t]*//[ \t]*#motionblur[ \t]+([a-zA-Z]+))");
    return pattern;
}
const Regex& motionBlurLinePattern() {
    static const Regex pattern(R"((?m)^[ \t]*//[ \t]*#motionblur(?![-\w:])(.*)$)");
    return pattern;
}
const Regex& onWordPattern() {
    static const Regex pattern(R"(\bon\b)", Regex::Options::caseInsensitive);
    return pattern;
}
const Regex& glTransitionPattern() {
    static const Regex pattern(R"(\bvec4\s+transition\s*\(\s*vec2)");
    return pattern;
}
const Regex& transitionUniformPattern() {
    // Matches only a uniform whose default stands in a trailing comment, as in `uniform float
    // speed; // = 2.0`; the groups are the type, the name and the rest of the line after `=`.
    static const Regex pattern(R"((?m)\buniform\s+(float|int|bool|vec2|vec3|vec4)\s+(\w+)\s*;[ \t]*//[ \t]*=[ \t]*(.+)$)");
    return pattern;
}
const Regex& reservedPattern() {
    // The word boundaries leave `newColor` and `my_new` alone, and since `_` is a word character,
    // a finished `qv_new` is not prefixed again.
    static const Regex pattern(
        R"(\b(and|and_eq|bitand|bitor|compl|not_eq|or|or_eq|xor|xor_eq|new|delete|operator|friend|mutable|typename|register|namespace|using|private|protected|public|class|template|this)\b)");
    return pattern;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The checks the render makes at every frame remember their answers for this many texts (as many
// as the transpiler keeps compiled sections).
constexpr std::size_t kShaderCheckMemoCapacity = 64;

std::string trimmedLower(std::u16string_view text) {
    return utf8FromUTF16(lowercasedText(utf16FromUTF8(trimWhitespaceAndNewlines(utf8FromUTF16(text)))));
}

// `$1` in `replacement` stands for a captured group here, whereas replaceWholeWords escapes it.
std::u16string replaceAll(const Regex& regex, std::u16string_view text, std::u16string_view replacement) {
    return regex.replacingMatches(text, replacement);
}

// The characters a pattern treats specially, escaped so that `word` matches itself.
std::string escapedForPattern(std::string_view word) {
    std::string out;
    for (char c : word) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

struct AliasRow {
    const char* replacement;
    std::vector<const char*> names;
};

// Rows are applied from top to bottom, and QVShimRawGLSL refers to the `qv_fragColor` row by its
// index, 5, so adding or moving a row above it means changing that index too.
const std::array<AliasRow, 8>& aliasRows() {
    static const std::array<AliasRow, 8> rows = {{
        {"iChannel0",
         {"uTexture", "u_texture", "tDiffuse", "texture0", "tex0", "uSampler", "uTex", "u_tex", "uImage", "uMainTex",
          "inputTexture", "backbuffer", "uDiffuse", "uSource"}},
        {"iResolution.xy", {"u_resolution", "uResolution", "uRes", "u_res"}},
        {"iTime", {"u_time", "uTime", "iGlobalTime", "uElapsedTime"}},
        {"iMouse.xy", {"u_mouse", "uMouse"}},
        {"(qv_fragCoord.xy / iResolution.xy)", {"vUv", "vUV", "v_uv", "vTexCoord", "vTextureCoord", "vST"}},
        {"qv_fragColor", {"gl_FragColor", "gl_FragData"}},
        {"vec4(qv_fragCoord, 0.0, 1.0)", {"gl_FragCoord"}},
        {"texture", {"texture2D", "textureCube"}},
    }};
    return rows;
}

// Joins the names into one alternation between word boundaries, so `uTime` is replaced while
// `uTimeScale` stays. `names` must not be empty: the pattern would then match at every word
// boundary and insert the replacement there.
std::u16string replaceWholeWords(std::u16string_view text, const std::vector<std::string>& names,
                                 std::string_view replacement) {
    std::string alternatives;
    for (const std::string& name : names) {
        if (!alternatives.empty()) alternatives += '|';
        alternatives += escapedForPattern(name);
    }
    const Regex regex("\\b(?:" + alternatives + ")\\b");
    // The replacement is literal text; `$` and `\` would be read as template syntax.
    std::u16string literal;
    for (char16_t c : utf16FromUTF8(replacement)) {
        if (c == u'$' || c == u'\\') literal += u'\\';
        literal += c;
    }
    return regex.replacingMatches(text, literal);
}

}  // namespace

QVTemplateKind QVTemplateKindForSource(std::string_view source) {
    // A plain substring test spares texts without the directive the lock and the hashing of the
    // memo.
    if (!contains(source, "#template")) return QVTemplateKind::none;
    // Each frame asks several times; the answer is read from a text once.
    static auto* const memo = new LumethTextMemo<QVTemplateKind>(kShaderCheckMemoCapacity);
    return memo->valueFor(source, [](std::string_view unread) {
        const std::u16string text = utf16FromUTF8(unread);
        const auto matches = templatePattern().matches(text);
        // Two `#template` lines give none even when they agree. The group holds the rest of the
        // line, so `Filter` with blanks around it is accepted, but `filter 2` is not.
        if (matches.size() != 1) return QVTemplateKind::none;
        const std::string word = trimmedLower(matches[0].group(1));
        if (word == "generator") return QVTemplateKind::generator;
        if (word == "filter") return QVTemplateKind::filter;
        if (word == "layout") return QVTemplateKind::layout;
        if (word == "transition") return QVTemplateKind::transition;
        if (word == "color-transform") return QVTemplateKind::colorTransform;
        return QVTemplateKind::none;
    });
}

// Keeps no memo, so each call converts and searches the whole text.
bool QVWantsAlphaOutput(std::string_view source) {
    if (source.empty()) return false;
    return alphaPattern().firstMatch(utf16FromUTF8(source)).has_value();
}

bool QVLooksLikeTransitionShader(std::string_view source) {
    return QVTemplateKindForSource(source) == QVTemplateKind::transition;
}

bool QVLooksLikeColorTransformShader(std::string_view source) {
    return QVTemplateKindForSource(source) == QVTemplateKind::colorTransform;
}

LumethMotionBlurMode LumethMotionBlurModeForSource(std::string_view source) {
    // The pattern's directive word is matched as written.
    if (!contains(source, "#motionblur")) return LumethMotionBlurMode::accumulate;
    // Allocated once and never deleted, so it stays valid for threads still running while the
    // process exits.
    static auto* const memo = new LumethTextMemo<LumethMotionBlurMode>(kShaderCheckMemoCapacity);
    return memo->valueFor(source, [](std::string_view unread) {
        const std::u16string text = utf16FromUTF8(unread);
        const auto match = motionBlurModePattern().firstMatch(text);
        // A bare directive, or a word other than `native`, `off` and `none`, gives accumulate;
        // `#motionblur on` therefore means accumulate here and true in
        // LumethMotionBlurDefaultsOnForSource.
        if (!match) return LumethMotionBlurMode::accumulate;
        const std::string word = utf8FromUTF16(lowercasedText(match->group(1)));
        if (word == "native") return LumethMotionBlurMode::native;
        if (word == "off" || word == "none") return LumethMotionBlurMode::off;
        return LumethMotionBlurMode::accumulate;
    });
}

// Looks for `on` as a whole word anywhere on the first `#motionblur` line, in either case, so
// `#motionblur native on` gives true while `#motionblur none` gives false.
bool LumethMotionBlurDefaultsOnForSource(std::string_view source) {
    if (source.empty()) return false;
    const std::u16string text = utf16FromUTF8(source);
    const auto match = motionBlurLinePattern().firstMatch(text);
    if (!match) return false;
    return onWordPattern().firstMatch(match->group(1)).has_value();
}

bool QVLooksLikeGLTransition(std::string_view source) {
    if (source.empty()) return false;
    return glTransitionPattern().firstMatch(utf16FromUTF8(source)).has_value();
}

// Turns `uniform float speed; // = 2.0` into `const float speed = 2.0;` and leaves uniforms
// without such a default as they are. Apply it once per text: the result still contains the
// transition function, so a second call would append a second mainImage.
std::string QVShimGLTransition(std::string_view source) {
    if (!QVLooksLikeGLTransition(source)) return std::string(source);
    std::u16string text = replaceAll(transitionUniformPattern(), utf16FromUTF8(source), u"const $1 $2 = $3;");
    // Dividing by the resolution turns pixel coordinates into the 0 to 1 range that `transition`
    // receives.
    text += u"\nvoid mainImage(out vec4 O, in vec2 fc){ O = transition(fc / iResolution.xy); }\n";
    return utf8FromUTF16(text);
}

std::string QVShimRawGLSL(std::string_view source) {
    // The word `mainImage` anywhere, even in a comment, leaves the section unchanged. So does a
    // text with neither `void main(` nor one of the two gl_ outputs, such as a set of helper
    // functions.
    if (source.empty() || contains(source, "mainImage")) return std::string(source);
    static const Regex voidMain(R"(\bvoid\s+main\s*\()");
    std::u16string text = utf16FromUTF8(source);
    if (!contains(source, "gl_FragColor") && !contains(source, "gl_FragData") && !voidMain.firstMatch(text)) {
        return std::string(source);
    }

    static const Regex outputPattern(R"((?m)^[ \t]*out\s+vec4\s+(\w+)\s*;)");
    static const Regex samplerPattern(R"((?m)^[ \t]*uniform\s+sampler2D\s+(\w+))");
    static const Regex declarationPattern(R"((?m)^[ \t]*(?:uniform|varying|attribute|in|out)\b[^;\n]*;)");
    static const Regex precisionPattern(R"((?m)^[ \t]*precision\b[^;\n]*;)");
    static const Regex versionPattern(R"((?m)^[ \t]*#version\b[^\n]*)");
    static const Regex indexedFragData(R"(gl_FragData\s*\[\s*0\s*\])");
    static const Regex mainPattern(R"(\bvoid\s+main\s*\([^)\n]*\))");

    // The output and sampler names are collected first, because the replacements below delete the
    // declarations they are read from. A deleted uniform that no later step renames ends up
    // undeclared, the case kQVRawGLUndeclaredHint describes.
    std::optional<std::string> outputName;
    if (auto match = outputPattern.firstMatch(text)) outputName = utf8FromUTF16(match->group(1));
    std::vector<std::string> samplers;
    for (const auto& match : samplerPattern.matches(text)) samplers.push_back(utf8FromUTF16(match.group(1)));

    text = declarationPattern.replacingMatches(text, u"");
    text = precisionPattern.replacingMatches(text, u"");
    text = versionPattern.replacingMatches(text, u"");

    // Samplers take channels in order of declaration: `uMask` then `uTex` become iChannel0 and
    // iChannel1. This has to run before the alias rows, which would turn `uTex` into iChannel0 as
    // well.
    for (std::size_t i = 0; i < samplers.size() && i < 4; ++i) {
        text = replaceWholeWords(text, {samplers[i]}, "iChannel" + std::to_string(i));
    }

    const auto& rows = aliasRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // An index left behind would give `qv_fragColor[0]`, a single component instead of the
        // whole colour.
        if (row == 5) {
            // A GLSL 3 style output and an indexed gl_FragData both mean the one colour output;
            // they go before the bare gl_FragData row so the index does not survive it.
            if (outputName) text = replaceWholeWords(text, {*outputName}, "qv_fragColor");
            text = indexedFragData.replacingMatches(text, u"qv_fragColor");
        }
        std::vector<std::string> names(rows[row].names.begin(), rows[row].names.end());
        text = replaceWholeWords(text, names, rows[row].replacement);
    }

    // The parameter names must match those the alias rows wrote into the body.
    text = mainPattern.replacingMatches(text, u"void mainImage(out vec4 qv_fragColor, in vec2 qv_fragCoord)");
    return utf8FromUTF16(text);
}

// Works on the whole text, comments included, so `// #template filter` becomes `// #qv_template
// filter` and QVTemplateKindForSource no longer recognises it.
std::string QVRenameReservedIdentifiers(std::string_view code) {
    if (code.empty()) return std::string(code);
    return utf8FromUTF16(reservedPattern().replacingMatches(utf16FromUTF8(code), u"qv_$1"));
}

// For example, bits 4 become 5 for the Image pass and stay 4 for a buffer.
std::uint64_t QVDeclaredChannelMask(std::uint64_t channelBits, bool isBuffer) {
    return isBuffer ? channelBits : (channelBits | 1u);
}

}  // namespace vantrel
