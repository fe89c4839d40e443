/*
 * Builds the full text of a fragment shader around a user's `mainImage` section, by string
 * assembly alone. QVWrapGLSL asks the shader model for the section's controls and walks them kind
 * by kind; for each control it adds uniform block members, macros or globals to separate strings
 * and blanks the matching declaration in a copy of the user's code. A running pool position keeps
 * the emitted members in step with the entries the model assigned. The strings are then joined in
 * a fixed order: wrapper functions, uniform block, names taken from controls, user code, `main`.
 * For an Image pass, `main` ends in one of four output functions, chosen from the kind of shader
 * and the channels it reads.
 */
#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"

#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace vantrel {

namespace {

// Every helper below names its parameters and locals with the "qv" prefix, the wrapper's own: the
// user's names (controls become block members, macros and globals) must never meet them.

constexpr const char* kOutput = "layout(location = 0) out vec4 qv_outColor;\n";

// Opens the uniform block and leaves it open, so that the control members can follow directly.
// Every member is a vec4 or an array of them, which std140 packs without gaps: the head is ten
// vec4s, 160 bytes, and the control pool starts at byte 160. Adding or moving a member here shifts
// everything behind it, so the code that fills the block has to change with it.
constexpr const char* kBlockHead =
    "layout(std140, binding = 0) uniform QVUniforms {\n"
    "  vec4 qvResTime;\n"
    "  vec4 iMouse;\n"
    "  vec4 iDate;\n"
    "  vec4 qvExtra;\n"
    "  vec4 qvGrain;\n"
    "  vec4 qvChanRes[4];\n"
    "  vec4 qvTransition;\n";

// Closes the block after the control members, then gives the packed head fields their public
// names. `iMouse` and `iDate` need no macro because they are block members under those very names.
// Integers travel as floats and are converted at each use.
constexpr const char* kCloseAndFixedMacros =
    "};\n"
    "#define iResolution (qvResTime.xyz)\n"
    "#define iTime (qvResTime.w)\n"
    "#define iTimeDelta (qvExtra.x)\n"
    "#define iFrame (int(qvExtra.y))\n"
    "#define iChannelResolution qvChanRes\n"
    "#define iProgress (qvTransition.x)\n"
    "#define iMotionBlur (qvTransition.y)\n"
    "#define iMotionBlurSamples (int(qvTransition.z))\n"
    "#define iTransitionMode (int(qvTransition.w))\n";

// Goes after the channel samplers, since both functions read them. The two macros mention
// `iProgress` and `iResolution`, which are defined further down in the generated text; that works
// because a macro body is expanded only where the macro is used.
constexpr const char* kTransitionSupport =
    "#define progress iProgress\n"
    "#define ratio (iResolution.x / iResolution.y)\n"
    "vec4 getFromColor(vec2 qvuv) { return texture(iChannel0, qvuv); }\n"
    "vec4 getToColor(vec2 qvuv) { return texture(iChannel1, qvuv); }\n";

// Both directions clamp to 0..1 first, then `mix` with a boolean vector picks the power curve or
// the linear toe per component. For example, 0.5 decodes to about 0.214, while 0.04 lies under the
// 0.04045 threshold and is simply divided by 12.92.
constexpr const char* kSrgbFunctions =
    "vec3 qvSrgbToLinear(vec3 qvC) {\n"
    "  qvC = clamp(qvC, 0.0, 1.0);\n"
    "  return mix(pow((qvC + 0.055) / 1.055, vec3(2.4)), qvC / 12.92, lessThanEqual(qvC, vec3(0.04045)));\n"
    "}\n"
    "vec3 qvLinearToSrgb(vec3 qvC) {\n"
    "  qvC = clamp(qvC, 0.0, 1.0);\n"
    "  return mix(1.055 * pow(qvC, vec3(1.0 / 2.4)) - 0.055, qvC * 12.92, lessThanEqual(qvC, vec3(0.0031308)));\n"
    "}\n";

// Bends a segment's fraction so that the midpoint lands on 0.5. With a midpoint of 0.25, a
// fraction of 0.25 gives 0.5 and 0.625 gives 0.5 + 0.5 * 0.375 / 0.75 = 0.75. Midpoints at or
// beyond 0 and 1 return the fraction unchanged, which also avoids a division by zero.
constexpr const char* kGradBias =
    "float qvGradBias(float qvF, float qvM) {\n"
    "  if (qvM <= 0.0 || qvM >= 1.0) return qvF;\n"
    "  return qvF <= qvM ? 0.5 * qvF / qvM : 0.5 + 0.5 * (qvF - qvM) / (1.0 - qvM);\n"
    "}\n";

// The arithmetic of a gradient's lookup, kept apart from its generated function so that the
// function itself calls no built-in a control's name could hide.
constexpr const char* kGradientSteps =
    "float qvUnitClamp(float qvT) { return clamp(qvT, 0.0, 1.0); }\n"
    "vec3 qvGradientStep(vec3 qvCol, vec4 qvFrom, vec4 qvTo, float qvT, float qvMid) {\n"
    "  float qvF = clamp((qvT - qvFrom.w) / max(qvTo.w - qvFrom.w, 1e-5), 0.0, 1.0);\n"
    "  return mix(qvCol, qvTo.rgb, qvGradBias(qvF, qvMid));\n"
    "}\n";

// The grain averages two rotated layers of smoothed value noise and maps the result to -1..1; its
// sign picks white or black as the tint and its size the strength of the blend. The last step adds
// the difference of two hashes, less than 1/255 either way, and it runs even when the grain amount
// is 0, so a grain of zero still leaves this dither in the colour.
constexpr const char* kGrainFunctions =
    "float qvGrainHash(vec2 qvP) {\n"
    "  qvP = fract(qvP * vec2(123.34, 456.21));\n"
    "  qvP += dot(qvP, qvP + 45.164);\n"
    "  return fract(qvP.x * qvP.y);\n"
    "}\n"
    "vec2 qvGrainRot(vec2 qvV, float qvA) {\n"
    "  float qvS = sin(qvA);\n"
    "  float qvC = cos(qvA);\n"
    "  return vec2(qvC * qvV.x + qvS * qvV.y, -qvS * qvV.x + qvC * qvV.y);\n"
    "}\n"
    "float qvGrainNoise(vec2 qvSt) {\n"
    "  vec2 qvI = floor(qvSt);\n"
    "  vec2 qvF = fract(qvSt);\n"
    "  vec2 qvU = qvF * qvF * (3.0 - 2.0 * qvF);\n"
    "  float qvA = qvGrainHash(qvI);\n"
    "  float qvB = qvGrainHash(qvI + vec2(1.0, 0.0));\n"
    "  float qvC = qvGrainHash(qvI + vec2(0.0, 1.0));\n"
    "  float qvD = qvGrainHash(qvI + vec2(1.0, 1.0));\n"
    "  return mix(mix(qvA, qvB, qvU.x), mix(qvC, qvD, qvU.x), qvU.y);\n"
    "}\n"
    "float qvGrainSample(vec2 qvG) {\n"
    "  float qvV = qvGrainNoise(qvGrainRot(qvG, 1.0) + 3.0);\n"
    "  qvV = mix(qvV, qvGrainNoise(qvGrainRot(qvG, 2.0) - 1.0), 0.5);\n"
    "  qvV = pow(qvV, 1.3);\n"
    "  return 2.0 * qvV - 1.0;\n"
    "}\n"
    // At amount 0 or below the grain's weight is exactly 0: its noise changes no bit and is skipped.
    "vec3 qvApplyGrain(vec3 qvCol, vec2 qvFc, vec4 qvGrainIn) {\n"
    "  if (qvGrainIn.x > 0.0) {\n"
    "    float qvAmount = max(qvGrainIn.x, 0.0);\n"
    "    vec2 qvG = qvFc / max(qvGrainIn.y, 0.25);\n"
    "    float qvGv = qvGrainSample(qvG);\n"
    "    vec3 qvTint = qvGv >= 0.0 ? vec3(1.0) : vec3(0.0);\n"
    "    float qvStrength = pow(qvAmount * abs(qvGv), 0.8);\n"
    "    qvCol = mix(qvCol, qvTint, 0.35 * qvStrength);\n"
    "  }\n"
    "  qvCol += (qvGrainHash(qvFc) - qvGrainHash(qvFc.yx + 7.0)) / 255.0;\n"
    "  return clamp(qvCol, 0.0, 1.0);\n"
    "}\n";

// One group of optional GLSL functions that is emitted as a whole or not at all. Functions that
// call each other belong in the same entry, as `oklabToLinear` does with `oklabToLinearRaw`.
struct HelperEntry {
    // Finding one of these in the section asks for the group; finding a definition of one of them
    // there suppresses the group.
    std::vector<const char*> names;
    // Complete GLSL definitions, each ending in a line feed so that the next piece starts on its
    // own line.
    const char* code;
};

// The table is built on the first call and shared afterwards. Its order is the order of emission,
// so a group that came to depend on another would have to stand after it.
const std::array<HelperEntry, 5>& helperEntries() {
    // `oklabToLinear` first tries the colour as it is, and if a component falls below -0.0001 it
    // bisects a chroma scale in six halvings, keeping the largest scale that passed, to a
    // resolution of 1/64. The two transition functions work on premultiplied colour and divide by
    // alpha at the end: mixing opaque red with fully transparent black at 0.5 gives rgb (0.5, 0,
    // 0) over alpha 0.5, hence pure red at half alpha, with no darkening.
    static const std::array<HelperEntry, 5> entries = {{
        {{"decodeToLinear", "encodeFromLinear"},
         "vec3 decodeToLinear(vec3 qvC) {\n"
         "  return mix(pow(max(qvC + 0.055, vec3(0.0)) / 1.055, vec3(2.4)), qvC / 12.92, lessThan(qvC, vec3(0.04045)));\n"
         "}\n"
         "vec3 encodeFromLinear(vec3 qvC) {\n"
         "  qvC = max(qvC, vec3(0.0));\n"
         "  return mix(1.055 * pow(qvC, vec3(1.0 / 2.4)) - 0.055, 12.92 * qvC, lessThan(qvC, vec3(0.0031308)));\n"
         "}\n"},
        {{"linearToOklab", "oklabToLinearRaw", "oklabToLinear"},
         "vec3 linearToOklab(vec3 qvC) {\n"
         "  float qvL = 0.4122214708 * qvC.r + 0.5363325363 * qvC.g + 0.0514459929 * qvC.b;\n"
         "  float qvM = 0.2119034982 * qvC.r + 0.6806995451 * qvC.g + 0.1073969566 * qvC.b;\n"
         "  float qvS = 0.0883024619 * qvC.r + 0.2817188376 * qvC.g + 0.6299787005 * qvC.b;\n"
         "  qvL = pow(max(qvL, 0.0), 1.0 / 3.0);\n"
         "  qvM = pow(max(qvM, 0.0), 1.0 / 3.0);\n"
         "  qvS = pow(max(qvS, 0.0), 1.0 / 3.0);\n"
         "  return vec3(0.2104542553 * qvL + 0.7936177850 * qvM - 0.0040720468 * qvS,\n"
         "              1.9779984951 * qvL - 2.4285922050 * qvM + 0.4505937099 * qvS,\n"
         "              0.0259040371 * qvL + 0.7827717662 * qvM - 0.8086757660 * qvS);\n"
         "}\n"
         "vec3 oklabToLinearRaw(vec3 qvLab) {\n"
         "  float qvL = qvLab.x + 0.3963377774 * qvLab.y + 0.2158037573 * qvLab.z;\n"
         "  float qvM = qvLab.x - 0.1055613458 * qvLab.y - 0.0638541728 * qvLab.z;\n"
         "  float qvS = qvLab.x - 0.0894841775 * qvLab.y - 1.2914855480 * qvLab.z;\n"
         "  qvL = qvL * qvL * qvL;\n"
         "  qvM = qvM * qvM * qvM;\n"
         "  qvS = qvS * qvS * qvS;\n"
         "  return vec3(4.0767416621 * qvL - 3.3077115913 * qvM + 0.2309699292 * qvS,\n"
         "              -1.2684380046 * qvL + 2.6097574011 * qvM - 0.3413193965 * qvS,\n"
         "              -0.0041960863 * qvL - 0.7034186147 * qvM + 1.7076147010 * qvS);\n"
         "}\n"
         "vec3 oklabToLinear(vec3 qvLab) {\n"
         "  vec3 qvRaw = oklabToLinearRaw(qvLab);\n"
         "  if (min(qvRaw.r, min(qvRaw.g, qvRaw.b)) >= -0.0001) return max(qvRaw, vec3(0.0));\n"
         "  float qvLo = 0.0;\n"
         "  float qvHi = 1.0;\n"
         "  float qvBest = 0.0;\n"
         "  for (int qvStep = 0; qvStep < 6; qvStep++) {\n"
         "    float qvMid = 0.5 * (qvLo + qvHi);\n"
         "    vec3 qvTry = oklabToLinearRaw(vec3(qvLab.x, qvLab.yz * qvMid));\n"
         "    if (min(qvTry.r, min(qvTry.g, qvTry.b)) >= -0.0001) { qvLo = qvMid; qvBest = qvMid; }\n"
         "    else { qvHi = qvMid; }\n"
         "  }\n"
         "  return max(oklabToLinearRaw(vec3(qvLab.x, qvLab.yz * qvBest)), vec3(0.0));\n"
         "}\n"},
        {{"balanceGain"},
         "vec3 balanceGain(float qvRedCyan, float qvGreenMagenta) {\n"
         "  float qvRc = qvRedCyan / 100.0;\n"
         "  float qvGm = qvGreenMagenta / 100.0;\n"
         "  return vec3(1.0 + 0.45 * qvRc - 0.22 * qvGm, 1.0 + 0.45 * qvGm - 0.22 * qvRc, 1.0 - 0.23 * qvRc - 0.23 * qvGm);\n"
         "}\n"},
        {{"mixTransitionColors"},
         "vec4 mixTransitionColors(vec4 qvFrom, vec4 qvTo, float qvAmount) {\n"
         "  vec3 qvPm = mix(qvFrom.rgb * qvFrom.a, qvTo.rgb * qvTo.a, qvAmount);\n"
         "  float qvA = mix(qvFrom.a, qvTo.a, qvAmount);\n"
         "  return vec4(qvA > 0.0001 ? qvPm / qvA : vec3(0.0), qvA);\n"
         "}\n"},
        {{"compositeTransitionLayer"},
         "vec4 compositeTransitionLayer(vec4 qvBackground, vec4 qvForeground) {\n"
         "  float qvA = qvForeground.a + qvBackground.a * (1.0 - qvForeground.a);\n"
         "  vec3 qvPm = qvForeground.rgb * qvForeground.a + qvBackground.rgb * qvBackground.a * (1.0 - qvForeground.a);\n"
         "  return vec4(qvA > 0.0001 ? qvPm / qvA : vec3(0.0), qvA);\n"
         "}\n"},
    }};
    return entries;
}

// Makes one pass from left to right and never rescans inserted text, so a "%s" inside an argument
// comes out as it stands. A placeholder without an argument vanishes and surplus arguments are
// ignored. For example, "vec4 %s[%s];" with "uTint" and "3" gives "vec4 uTint[3];".
std::string format(const char* pattern, const std::vector<std::string>& args) {
    // A tiny "%s"-only formatter: every placeholder of the emitted lines is a text or a number
    // already turned into text, which keeps the lines readable next to the code that fills them.
    std::string out;
    std::size_t next = 0;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (next < args.size()) out += args[next++];
            // Skips the "s"; the loop's own increment has moved past the "%" by then. Looking at
            // p[1] above is in bounds because the string's terminator follows the last character.
            ++p;
        } else {
            // A "%" that no "s" follows is copied like any other character.
            out += *p;
        }
    }
    return out;
}

std::string num(long long value) { return std::to_string(value); }

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Replaces each match of `pattern` by the line feeds it spanned, so later lines keep their numbers.
std::u16string blankKeepingLineBreaks(const RegularExpression& pattern, const std::u16string& text) {
    const auto matches = pattern.matches(text);
    // Without a match the text comes back unchanged, which is what happens for a control whose
    // declaration does not fit the pattern.
    if (matches.empty()) return text;
    std::u16string out;
    std::size_t cursor = 0;
    for (const auto& match : matches) {
        const TextRange range = match.range();
        out.append(text, cursor, range.location - cursor);
        // A declaration spread over three lines contains two line feeds, so two are written in its
        // place; one that sits on a single line leaves nothing but its own line ending, which lies
        // outside the match.
        out.append(static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(range.location),
                                                       text.begin() + static_cast<std::ptrdiff_t>(range.end()), u'\n')),
                   u'\n');
        cursor = range.end();
    }
    out.append(text, cursor, std::u16string::npos);
    return out;
}

// Lets a match run to the end of the line across one single-line block comment and a line comment.
// The `$` stands for a line end only under the `(?m)` that the callers' patterns begin with. A
// declaration with further code behind it on the same line does not match and stays in the text.
constexpr const char* kTrailingPattern = R"([ \t]*(?:/\*[^\n]*?\*/[ \t]*)?(?://[^\n]*)?$)";

// `patternHead` needs two placeholders, the name first and the trailing part second. The name goes
// into the expression unescaped, so it must be a plain identifier. It is the name as the user
// spelt it, not the visible one, because blanking happens before reserved identifiers are renamed.
void blankDeclaration(std::u16string& code, const char* patternHead, const std::string& name) {
    std::string pattern = format(patternHead, {name, kTrailingPattern});
    code = blankKeepingLineBreaks(RegularExpression(pattern), code);
}

// The user-visible identifier of a control: a reserved word gets the same "qv_" prefix that the
// user's code gets, so the declaration and its uses still meet.
std::string visibleName(const char* name) { return QVRenameReservedIdentifiers(name); }

// Turns a list of axes into a swizzle of the stored value, where each axis is found at its rank
// among the distinct axes named. "y" alone becomes ".x", and "zx" has the distinct axes x and z,
// so z is rank 1 and x rank 0, giving ".yx". Letters other than x, y and z are skipped, case is
// ignored and at most three axes are taken.
std::string rotateSwizzle(const char* axesText) {
    std::vector<int> taken;
    for (const char* p = axesText; *p && taken.size() < 3; ++p) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (c == 'x' || c == 'y' || c == 'z') taken.push_back(c - 'x');
    }
    // With no usable axis the rotation is about z.
    if (taken.empty()) taken.push_back(2);
    std::set<int> distinct(taken.begin(), taken.end());
    std::string swizzle;
    for (int axis : taken) {
        // The set is sorted, so the distance from its start is the rank, at most 2 with three
        // axes.
        const auto rank = std::distance(distinct.begin(), distinct.find(axis));
        swizzle += "xyzw"[rank];
    }
    return swizzle;
}

// How a control's vec4 in the block is turned into the value the user's code sees.
struct ScalarForm {
    // The GLSL type of one value, used where the control is declared as a global or a global
    // array.
    std::string slotType;
    std::string expression;  // a format with one "%s" for the storage expression
};

// Picks the type and the conversion for a scalar control. A rotate block takes precedence over the
// kind, except for the integer, choice and boolean kinds, which keep their own conversion.
ScalarForm scalarForm(const LumethShaderModel& model, const LumethScalarProp& prop) {
    const auto kind = prop.kind;
    const bool integral = kind == LumethScalarKind::intKind || kind == LumethScalarKind::choice ||
                          kind == LumethScalarKind::boolKind;
    if (!integral) {
        const LumethOSCBlock* block = model.oscBlockForUniform(prop.name);
        if (block && std::strcmp(block->primitive, "rotate") == 0) {
            const std::string swizzle = rotateSwizzle(block->axes);
            static const char* types[] = {"float", "vec2", "vec3", "vec4"};
            // The swizzle has one to three letters, so its length selects float, vec2 or vec3. For
            // "zx" the result is vec2 with "(radians(-%s.yx))"; the "%s" is kept for the caller to
            // fill in. The stored degrees are negated, as they are for a plain angle.
            return {types[std::min<std::size_t>(swizzle.size(), 4) - 1], "(radians(-%s." + swizzle + "))"};
        }
    }
    // Points are stored as fractions of the frame: (0.5, 0.5) at 1920 by 1080 reads as (960, 540).
    // A multi control with a type other than vec3 or vec4 is read as a vec2, and unlisted kinds as
    // a float. The outer parentheses keep the expression whole wherever its macro is expanded.
    switch (kind) {
    case LumethScalarKind::point:
        return {"vec2", "(%s.xy * iResolution.xy)"};
    case LumethScalarKind::intKind:
    case LumethScalarKind::choice:
        return {"int", "(int(%s.x))"};
    case LumethScalarKind::angle:
        return {"float", "(radians(-%s.x))"};
    case LumethScalarKind::boolKind:
        return {"bool", "(%s.x > 0.5)"};
    case LumethScalarKind::multi:
        if (std::strcmp(prop.glslType, "vec3") == 0) return {"vec3", "(%s.xyz)"};
        if (std::strcmp(prop.glslType, "vec4") == 0) return {"vec4", "(%s.xyzw)"};
        return {"vec2", "(%s.xy)"};
    default:
        return {"float", "(%s.x)"};
    }
}

// Joins the ASCII letters and digits of a group name in camel case between "u" and "Count";
// everything else, including each byte of a non-ASCII character, only starts a new word. "glow
// points" becomes `uGlowPointsCount`, and "2d-dots" becomes `u2dDotsCount` because a digit also
// ends the wait for a capital.
std::string slotCountMacroName(const char* groupName) {
    std::string macro = "u";
    bool upperNext = true;
    for (const char* p = groupName; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80 && std::isalnum(c)) {
            macro += upperNext && std::islower(c) ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
            upperNext = false;
        } else {
            upperNext = true;
        }
    }
    return macro + "Count";
}

// A control becomes a macro of its own name, which would also rewrite every swizzle spelt like it
// (`uv.x`, `c.rgb`) and the parameters every `mainImage` declares; such a control becomes a global
// set at the top of `main` instead, which field selections never see and parameters shadow.
bool macroWouldRewriteUserCode(const std::string& name) {
    // Each alternative stays within one letter family, as GLSL field selections do: `st` and `rgb`
    // match, whereas `xg` mixes families, cannot be a swizzle and may become a macro.
    static const RegularExpression swizzle(R"(^(?:[xyzw]{1,4}|[rgba]{1,4}|[stpq]{1,4})$)");
    return name == "fragCoord" || name == "fragColor" || swizzle.firstMatch(utf16FromUTF8(name)).has_value();
}

// Looks for a line that starts with one of the listed return types, the name and an opening
// parenthesis, or with a `#define` of the name. A prototype counts as a definition here, a mere
// call does not, and a function with a return type outside the list is not noticed.
bool definesName(const std::u16string& section, const char* name) {
    const std::string pattern =
        format(R"((?m)^[ \t]*(?:(?:vec[234]|float|int|bool|mat[234]|void)[ \t]+%s[ \t]*\(|#[ \t]*define[ \t]+%s\b))",
               {name, name});
    return RegularExpression(pattern).firstMatch(section).has_value();
}

// Lets the user's `mainImage` receive the starting colour: with a plain `out` parameter the
// caller's opaque black never reaches the body, and a shader that writes only rgb would come out
// with undefined (in practice zero) alpha.
std::u16string mainImageTakesStartColour(const std::u16string& code) {
    // Only `out` as the first word after the parenthesis matches, so a `mainImage` already
    // declared with `inout` is left alone. Calls do not match either.
    static const RegularExpression pattern(R"(\bmainImage\s*\(\s*out\b)");
    std::u16string out;
    std::size_t cursor = 0;
    for (const auto& match : pattern.matches(code)) {
        const TextRange range = match.range();
        // The match ends right behind `out`, so stopping three characters short copies everything
        // before that word, and `inout` takes its place.
        out.append(code, cursor, range.end() - 3 - cursor);
        out += u"inout";
        cursor = range.end();
    }
    out.append(code, cursor, std::u16string::npos);
    return out;
}

// What the Image pass writes from the colour `mainImage` left (grain, colour encoding, alpha), one
// function per kind of shader; `main` calls the one that applies. They are written out whatever the
// kind, so the user's first line sits at the same place for every Image pass. `qvFragCoord` counts
// as the shader's pixels do, `qvPixel` is the unflipped position the grain follows, and `qvEncode` is
// non-zero for a display-encoded destination. The "%s" is the over-clip alpha (outputAlphaOverClip).
constexpr const char* kOutputFunctions =
    "vec4 qvOutputColorTransform(vec4 qvColor, vec2 qvFragCoord, vec2 qvPixel, float qvEncode, vec4 qvGrainIn,\n"
    "    vec2 qvResolution) {\n"
    "  vec3 qvRgb = max(qvColor.rgb, vec3(0.0));\n"
    "  if (qvEncode != 0.0) qvRgb = qvLinearToSrgb(qvRgb);\n"
    "  float qvA = clamp(qvColor.a, 0.0, 1.0);\n"
    "  return vec4(qvRgb * qvA, qvA);\n"
    "}\n"
    "vec4 qvOutputPremultiplied(vec4 qvColor, vec2 qvFragCoord, vec2 qvPixel, float qvEncode, vec4 qvGrainIn,\n"
    "    vec2 qvResolution) {\n"
    "  vec3 qvDisp = qvApplyGrain(clamp(qvColor.rgb, 0.0, 1.0), qvPixel, qvGrainIn);\n"
    "  float qvA = clamp(qvColor.a, 0.0, 1.0);\n"
    "  vec3 qvPm = qvSrgbToLinear(qvDisp) * qvA;\n"
    "  return qvEncode == 0.0 ? vec4(qvPm, qvA) : vec4(qvLinearToSrgb(qvPm), qvA);\n"
    "}\n"
    "vec4 qvOutputOverClip(vec4 qvColor, vec2 qvFragCoord, vec2 qvPixel, float qvEncode, vec4 qvGrainIn,\n"
    "    vec2 qvResolution) {\n"
    "  vec3 qvDisp = qvApplyGrain(clamp(qvColor.rgb, 0.0, 1.0), qvPixel, qvGrainIn);\n"
    "  float qvA = clamp(qvColor.a, 0.0, 1.0);\n"
    "  vec4 qvSrc = texture(iChannel0, qvFragCoord / qvResolution);\n"
    "  vec3 qvComp = mix(qvSrc.rgb, qvDisp, qvA);\n"
    "  vec3 qvRgb = qvEncode == 0.0 ? qvSrgbToLinear(qvComp) : qvComp;\n"
    "  float qvOutA = %s;\n"
    "  return vec4(qvRgb * qvOutA, qvOutA);\n"
    "}\n"
    "vec4 qvOutputOpaque(vec4 qvColor, vec2 qvFragCoord, vec2 qvPixel, float qvEncode, vec4 qvGrainIn,\n"
    "    vec2 qvResolution) {\n"
    "  vec3 qvDisp = qvApplyGrain(clamp(qvColor.rgb, 0.0, 1.0), qvPixel, qvGrainIn);\n"
    "  vec3 qvRgb = qvEncode == 0.0 ? qvSrgbToLinear(qvDisp) : qvDisp;\n"
    "  return vec4(qvRgb, 1.0);\n"
    "}\n";

// The alpha of a result drawn over the clip. Over a clip whose alpha is at most 1, a fully opaque
// result has alpha 1 whatever the clip holds, which lets the compiler drop the clip read of a
// shader that is opaque everywhere.
std::string outputAlphaOverClip(const QVGLSLOutputVariant* variant) {
    if (variant && variant->clipAlphaAtMostOne) return "qvA >= 1.0 ? 1.0 : max(qvA, qvSrc.a)";
    // An unrestricted clip may hold an alpha above 1: with qvA 1 and a clip alpha of 1.2 this
    // gives 1.2, where the shorter form would give 1. Below full opacity both agree, for example
    // 0.7 for qvA 0.4 over a clip alpha of 0.7.
    return "max(qvA, qvSrc.a)";
}

// The output function of kOutputFunctions that an Image pass of this kind calls.
const char* outputFunctionName(std::string_view section, std::uint64_t channelBits) {
    // The order of the tests matters, since a section may satisfy more than one. A colour
    // transform wins over everything, then shaders that carry their own alpha, and only the rest
    // are split by channel 0: one that does not read the clip is laid over it, one that does is
    // taken to have dealt with it and is written opaque.
    if (QVLooksLikeColorTransformShader(section)) return "qvOutputColorTransform";  // no grain on linear values
    if (QVWantsAlphaOutput(section) || QVLooksLikeTransitionShader(section)) return "qvOutputPremultiplied";
    if (!(channelBits & 1u)) return "qvOutputOverClip";
    return "qvOutputOpaque";
}

// Accepts an optional sign and decimal digits with a magnitude up to 1000000: "+3" gives 3, while
// "1.5", "2x" and an empty element give nothing. The expression runs first because `strtoll` alone
// would accept leading spaces and stop quietly at trailing text.
std::optional<int> parseOffset(std::string_view element) {
    static const RegularExpression integer(R"(^[+-]?[0-9]+$)");
    if (element.empty() || !integer.firstMatch(utf16FromUTF8(element))) return std::nullopt;
    const std::string text(element);
    // `strtoll` sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for a failure of this call.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || value < -1000000 || value > 1000000) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

std::vector<int> QVNeighborOffsetsForSource(std::string_view section) {
    // A cheap substring test spares sections without the directive the UTF-16 conversion and the
    // expressions.
    if (!contains(section, "#frames")) return {};
    // The lookahead rejects longer directive names that merely begin with `#frames`, such as one
    // continued by a hyphen, a colon or a letter.
    static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#frames(?![-\w:])(.*)$)");
    static const RegularExpression attribute(R"re(\boffsets\s*=\s*"([^"]*)")re");
    const std::u16string text = utf16FromUTF8(section);
    const auto lines = directive.matches(text);
    if (lines.size() != 1) return {};
    const auto value = attribute.firstMatch(lines[0].group(1));
    if (!value) return {};
    const std::string list = trimWhitespaceAndNewlines(utf8FromUTF16(value->group(1)));
    std::vector<int> offsets;
    std::size_t start = 0;
    // Cuts the list at its commas and trims each piece. "-1, 1, 2" gives three offsets in that
    // order, which later becomes the sampler order. "-1,,1" and a trailing comma both produce an
    // empty element, and the whole list is then dropped, not just that element.
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string element = trimWhitespaceAndNewlines(
            std::string_view(list).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        const auto offset = parseOffset(element);
        if (!offset || *offset == 0 || std::find(offsets.begin(), offsets.end(), *offset) != offsets.end()) return {};
        offsets.push_back(*offset);
        // The test follows the insertion, so eight offsets pass and the ninth discards the list.
        // The limit also bounds the neighbour samplers to bindings 5 to 12.
        if (offsets.size() > 8) return {};
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return offsets;
}

// Works in two phases: the loops over the model's controls collect text in separate strings, then
// the pieces are appended in the order GLSL needs. The order of the loops fixes the order of the
// block's members and has to follow the model's pool bases, which are expected to rise from one
// control to the next.
std::string QVWrapGLSL(std::string_view section, std::uint64_t channelBits, std::int64_t* userLineOffset,
                       bool isBuffer, const QVGLSLOutputVariant* variant) {
    const auto model = LumethShaderModel::modelForSource(section);
    const std::u16string sectionText = utf16FromUTF8(section);
    const bool glTransition = QVLooksLikeGLTransition(section);
    // The transition functions sample channels 0 and 1 whatever the caller reported, so both
    // samplers have to be declared. The added bits also count when the output function is chosen.
    if (glTransition) channelBits |= 0b11;

    // Control macros and globals carry the user's names, which may be those of built-in functions
    // (`max`, `mix`) or of the wrapper's own identifiers: they come after all of the wrapper's
    // functions, and the macros are retired before `main`.
    std::string members, macros, controlMacros, macrosToRetire, slotGlobals, gradientFunctions, slotInitialisers;
    // Declarations are blanked in this copy, while `sectionText` stays as given for the search for
    // user-defined helpers.
    std::u16string code = sectionText;
    // Counted in vec4 entries from the end of the block's fixed head, not in bytes. Each branch
    // below has to advance it by exactly the number of vec4s it emits, or the members after it
    // would read other controls' values.
    int poolPosition = 0;
    // Keeps each member at the pool entry the model gave it, even if the model ever leaves a gap.
    auto alignTo = [&](int poolBase) {
        // At position 3 with a base of 5 this emits `vec4 qvPad3[2];` and moves to 5. Naming the
        // padding after its start keeps the names distinct. A base behind the current position
        // adds nothing.
        if (poolBase > poolPosition) {
            members += "  vec4 qvPad" + num(poolPosition) + "[" + num(poolBase - poolPosition) + "];\n";
            poolPosition = poolBase;
        }
    };

    for (int i = 0; i < model->colorCount(); ++i) {
        const LumethColorProp& color = model->colorProps()[i];
        const std::string name = color.name;
        const std::string visible = visibleName(color.name);
        alignTo(color.poolBase);
        // An array takes one more entry than its size, for the count in the x of its `_qvmeta`
        // member: four colours use five entries. Slots have no such entry of their own, their
        // counts being gathered in `qvSlotCounts`. Colours are vec4s already, so they are block
        // members under their visible name and need no conversion.
        if (color.isArray) {
            members += format("  vec4 %s[%s];\n  vec4 %s_qvmeta;\n", {visible, num(color.arraySize), name});
            macros += format("#define %sCount (int(%s_qvmeta.x))\n", {name, name});
            poolPosition += color.arraySize + 1;
        } else if (color.slotMax > 0) {
            members += format("  vec4 %s[%s];\n", {visible, num(color.slotMax)});
            poolPosition += color.slotMax;
        } else {
            members += format("  vec4 %s;\n", {visible});
            poolPosition += 1;
        }
        blankDeclaration(code, R"((?m)^[ \t]*uniform\s+vec4\s+%s\s*(\[[^\]]*\])?\s*;%s)", name);
    }

    // Each scalar takes a whole vec4 whatever its type, stored under the name with `_qv` appended;
    // the visible name is left free for the macro or global that converts it.
    for (int i = 0; i < model->scalarCount(); ++i) {
        const LumethScalarProp& scalar = model->scalarProps()[i];
        const std::string name = scalar.name;
        const std::string visible = visibleName(scalar.name);
        const ScalarForm form = scalarForm(*model, scalar);
        alignTo(scalar.poolBase);
        // A slotted control must be indexable under its own name, so it becomes a typed global
        // array that `main` fills. A float `uSize` with three slots gives `vec4 uSize_qv[3];` in
        // the block, `float uSize[3];` as a global, and a loop that copies `(uSize_qv[qvi].x)`
        // into each element.
        if (scalar.slotMax > 0) {
            members += format("  vec4 %s_qv[%s];\n", {name, num(scalar.slotMax)});
            slotGlobals += format("%s %s[%s];\n", {form.slotType, visible, num(scalar.slotMax)});
            slotInitialisers += format("  for (int qvi = 0; qvi < %s; qvi++)\n    %s[qvi] = %s;\n",
                                       {num(scalar.slotMax), visible, format(form.expression.c_str(), {name + "_qv[qvi]"})});
            poolPosition += scalar.slotMax;
        } else {
            members += format("  vec4 %s_qv;\n", {name});
            const std::string value = format(form.expression.c_str(), {name + "_qv"});
            // The test uses the visible name, the one the user's code contains when it is
            // compiled.
            if (macroWouldRewriteUserCode(visible)) {
                slotGlobals += format("%s %s;\n", {form.slotType, visible});
                slotInitialisers += format("  %s = %s;\n", {visible, value});
            } else {
                // An angle `uTilt` becomes `#define uTilt (radians(-uTilt_qv.x))`. Each definition
                // is paired with an `#undef`, emitted between the user's code and `main`.
                controlMacros += format("#define %s %s\n", {visible, value});
                macrosToRetire += format("#undef %s\n", {visible});
            }
            poolPosition += 1;
        }
        blankDeclaration(code, R"((?m)^[ \t]*uniform\s+\w+\s+%s\s*;%s)", name);
    }

    for (int i = 0; i < model->audioCount(); ++i) {
        const LumethAudioProp& audio = model->audioProps()[i];
        const std::string name = audio.name;
        const std::string visible = visibleName(audio.name);
        alignTo(audio.poolBase);
        // Bands are packed four to a vec4, and the accessor macro undoes it: band 6 is entry 6 >>
        // 2 = 1, component 6 & 3 = 2. Bands, flow and waveform are laid out in this order, so
        // these three blocks cannot be swapped without changing how the pool is filled.
        members += format("  vec4 %s[%s];\n", {visible, num(audio.bandVec4Count)});
        macros += format("#define %sBands %s\n", {name, num(audio.bandCount)});
        macros += format("#define %sBand(i) (%s[(i) >> 2][(i) & 3])\n", {name, visible});
        poolPosition += audio.bandVec4Count;
        if (audio.flow) {
            members += format("  vec4 %s;\n", {name + "_flow"});
            macros += format("#define %sFlow (%s.x)\n", {name, name + "_flow"});
            poolPosition += 1;
        }
        // Samples are packed like the bands. The macro exposes the number of samples, while the
        // pool position advances by the number of vec4s.
        if (audio.hasWaveform) {
            members += format("  vec4 %s[%s];\n", {name + "_wave", num(audio.waveformVec4Count)});
            macros += format("#define %sWaveSamples %s\n", {name, num(audio.waveformCount)});
            macros += format("#define %sWave(i) (%s[(i) >> 2][(i) & 3])\n", {name, name + "_wave"});
            poolPosition += audio.waveformVec4Count;
        }
        blankDeclaration(code, R"((?m)^[ \t]*uniform\s+vec4\s+%s\s*\[[^\]]*\]\s*;%s)", name);
    }

    for (int i = 0; i < model->gradientCount(); ++i) {
        const LumethGradientProp& gradient = model->gradientProps()[i];
        const std::string name = gradient.name;
        const int n = gradient.capacity;
        // One midpoint per stop, four to a vec4, rounded up: a capacity of 5 or 8 needs two
        // entries. A capacity of 8 thus takes 8 + 2 + 1 = 11 entries in all.
        const int m = (n + 3) / 4;
        alignTo(gradient.poolBase);
        members += format("  vec4 %s_qvs[%s];\n  vec4 %s_qvm[%s];\n  vec4 %s_qvmeta;\n", {name, num(n), name, num(m), name});
        macros += format("#define %sStops (int(%s_qvmeta.x))\n", {name, name});
        // The lookup starts from the first stop's colour and applies every segment in turn.
        // Segments already passed have fraction 1 and leave the colour at their end stop, and
        // those still ahead have fraction 0 and change nothing, provided the positions in `w`
        // ascend. With stops at 0, 0.5 and 1 and t = 0.75, the first step gives the second colour
        // and the next one goes half way to the third, before the midpoint's bias. The loop is
        // bounded by both the capacity and the count in use.
        gradientFunctions += format(
            "vec3 %sAt(float qvT) {\n"
            "  qvT = qvUnitClamp(qvT);\n"
            "  vec3 qvCol = %s_qvs[0].rgb;\n"
            "  int qvUsed = int(%s_qvmeta.x);\n"
            "  for (int qvI = 0; qvI + 1 < %s && qvI + 1 < qvUsed; qvI++)\n"
            "    qvCol = qvGradientStep(qvCol, %s_qvs[qvI], %s_qvs[qvI + 1], qvT, %s_qvm[qvI >> 2][qvI & 3]);\n"
            "  return qvCol;\n"
            "}\n",
            {name, name, name, num(n), name, name, name});
        poolPosition += n + m + 1;
        blankDeclaration(code, R"((?m)^[ \t]*uniform\s+vec4\s+%s\s*\[[^\]]*\]\s*;%s)", name);
    }

    // One vec4 per slot group, with the count in x. The entries follow the model's group order,
    // which the macro's index relies on.
    const int slotCountEntries = model->slotCountPoolUsed();
    if (slotCountEntries >= 1) {
        alignTo(model->slotCountPoolBase());
        members += format("  vec4 qvSlotCounts[%s];\n", {num(slotCountEntries)});
        const auto& groups = model->slotGroups();
        for (int i = 0; i < slotCountEntries && i < static_cast<int>(groups.size()); ++i) {
            macros += format("#define %s (int(qvSlotCounts[%s].x))\n", {slotCountMacroName(groups[i].name), num(i)});
        }
    }

    // The wrapper's own functions come first and read no member of the uniform block: the block's
    // members and everything after it may carry the names of the user's controls.
    std::string text = kOutput;

    // An Image pass always declares channel 0, because the over-clip output function samples it
    // and is emitted even when `main` calls another one. Binding 0 belongs to the uniform block,
    // so channel N sits at binding N + 1: bits 0b10 in an Image pass declare bindings 1 and 2.
    const std::uint64_t declared = isBuffer ? channelBits : (channelBits | 1u);
    for (unsigned n = 0; n < 4; ++n) {
        if (declared & (1u << n)) {
            text += format("layout(binding = %s) uniform sampler2D iChannel%s;\n", {num(n + 1), num(n)});
        }
    }

    if (!isBuffer) {
        const std::vector<int> offsets = QVNeighborOffsetsForSource(section);
        if (!offsets.empty()) {
            const int count = static_cast<int>(offsets.size());
            std::string joined;
            for (int j = 0; j < count; ++j) {
                // Bindings 1 to 4 are reserved for the channels even when some are not declared,
                // so neighbours start at 5.
                text += format("layout(binding = %s) uniform sampler2D iNeighbor%s;\n", {num(j + 5), num(j)});
                joined += (j ? ", " : "") + num(offsets[static_cast<std::size_t>(j)]);
            }
            text += format("#define iNeighborCount %s\n", {num(count)});
            // Offsets -1 and 1 give `const int qvNeighborOffsets[2] = int[2](-1, 1);`. The
            // accessor after it checks the range itself and answers 0 for an index outside the
            // list, a value no listed offset can have.
            text += format("const int qvNeighborOffsets[%s] = int[%s](%s);\n", {num(count), num(count), joined});
            text += "int iNeighborOffset(int qvi) {\n"
                    "  if (qvi < 0 || qvi >= iNeighborCount) return 0;\n"
                    "  return qvNeighborOffsets[qvi];\n"
                    "}\n"
                    "vec4 iNeighborAt(int qvi, vec2 qvuv) {\n";
            // Each neighbour is a sampler of its own, so the index is resolved by a chain of
            // comparisons. An index that matches none falls through to channel 0.
            for (int j = 0; j < count; ++j) {
                text += format("  if (qvi == %s) return texture(iNeighbor%s, qvuv);\n", {num(j), num(j)});
            }
            text += "  return texture(iChannel0, qvuv);\n}\n";
        }
    }

    // From here on each piece may call only what stands before it: `qvGradientStep` needs
    // `qvGradBias`, and the output functions need the sRGB and grain functions.
    if (glTransition) text += kTransitionSupport;
    text += kSrgbFunctions;
    text += kGradBias;
    text += kGrainFunctions;
    if (model->gradientCount() > 0) text += kGradientSteps;

    for (const HelperEntry& entry : helperEntries()) {
        // This is a plain substring search, so a name inside a comment or a longer identifier also
        // brings the group in. That adds unused functions but does not change the result.
        const bool named = std::any_of(entry.names.begin(), entry.names.end(),
                                       [&](const char* name) { return contains(section, name); });
        if (!named) continue;
        // Defining one name of a group is enough to hold back all of it, since emitting the group
        // beside the user's version would define that function twice.
        const bool defined = std::any_of(entry.names.begin(), entry.names.end(),
                                         [&](const char* name) { return definesName(sectionText, name); });
        if (!defined) text += entry.code;
    }
    if (!isBuffer) text += format(kOutputFunctions, {outputAlphaOverClip(variant)});

    // The generated gradient functions read block members, so they follow the block, and they
    // precede the macros so that no control's macro can rewrite their bodies. The globals come
    // last and, like the control macros, are in force for the user's code.
    text += kBlockHead;
    text += members;
    text += kCloseAndFixedMacros;
    text += gradientFunctions;
    text += macros;
    text += controlMacros;
    text += slotGlobals;
    text += "\n";

    if (userLineOffset) *userLineOffset = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));

    // Renaming runs last, over code whose control declarations are already blanked, and turns the
    // remaining uses of a reserved name into the same visible name that was declared above.
    text += QVRenameReservedIdentifiers(utf8FromUTF16(mainImageTakesStartColour(code)));

    // Ends the user's last line if it has no line feed of its own; otherwise the first `#undef`
    // would be glued to it, or disappear in a closing line comment.
    text += "\n";
    // A control called `max` or `main` would otherwise rewrite the wrapper's own text below.
    text += macrosToRetire;
    text += "void main() {\n"
            "  vec2 qvFragCoord = gl_FragCoord.xy;\n";
    // Without a variant the flip is decided by a uniform. At a height of 1080 the pixel centre 0.5
    // becomes 1079.5, so centres stay centres. Each of the alternatives emits exactly one line,
    // which keeps the line count equal between variants.
    if (!variant) {
        text += "  if (qvExtra.z != 0.0) qvFragCoord.y = qvResTime.y - qvFragCoord.y;\n";
    } else {
        // The test at every pixel costs the software driver more than the flip itself.
        text += variant->flipsY ? "  qvFragCoord.y = qvResTime.y - qvFragCoord.y;\n" : "\n";
    }
    // These copies convert block values into the globals and have to precede the call, because
    // `mainImage` and the functions it calls read them.
    text += slotInitialisers;
    // Opaque black is the starting colour that the `inout` parameter hands to the user's code.
    text += "  vec4 qvColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
            "  mainImage(qvColor, qvFragCoord);\n";
    // A buffer keeps the colour as the shader left it, without clamping, grain or encoding, so
    // later reads get the raw values.
    if (isBuffer) {
        text += "  qv_outColor = qvColor;\n";
    } else {
        // A fixed variant passes literals that the compiler can fold, the general shader passes
        // the uniforms. A zero grain vector skips the noise but not the dither, just as a uniform
        // amount of 0 does.
        const std::string encode = variant ? (variant->displayEncoded ? "1.0" : "0.0") : "qvExtra.w";
        const std::string grain = variant && !variant->grain ? "vec4(0.0)" : "qvGrain";
        // Both positions are passed on: the possibly flipped one to sample the clip where the
        // shader saw it, and the raw `gl_FragCoord.xy` for the grain.
        text += format("  qv_outColor = %s(qvColor, qvFragCoord, gl_FragCoord.xy, %s, %s, qvResTime.xy);\n",
                       {outputFunctionName(section, channelBits), encode, grain});
    }
    text += "}\n";
    return text;
}

}  // namespace vantrel
