/*
 * Checks the text functions that read directives from shader comments, turn other styles of GLSL
 * into the mainImage form, rename reserved words and work out channel masks. Several tests run a
 * table of cases, and SCOPED_TRACE adds the row's name to a failure. Most conversions are compared
 * as whole strings, so blank lines and spacing are part of what is expected. The directive readers
 * remember their answers, so one test mixes similar texts to show that no answer leaks from one to
 * another.
 */
#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

// Letter case and extra blanks do not matter for the kind, so "Transition" after several spaces
// still counts. A text with two template lines yields none instead of picking one, and so does an
// unknown word or a directive that follows code on its line. A hyphen continues the directive's
// word, which makes #template-kind a different directive.
TEST(QVGLSLShims, ReadsTheTemplateKind) {
    struct Case {
        const char* name;
        const char* source;
        QVTemplateKind expected;
    };
    const Case cases[] = {
        {"empty", "", QVTemplateKind::none},
        {"generator", "// #template generator\n", QVTemplateKind::generator},
        {"capitals and blanks", "  //#template   Transition  \n", QVTemplateKind::transition},
        {"color transform", "// #template color-transform\n", QVTemplateKind::colorTransform},
        {"filter", "// #template filter\n", QVTemplateKind::filter},
        {"layout", "// #template layout\nvoid mainImage(out vec4 c, in vec2 p) {}\n", QVTemplateKind::layout},
        {"two lines", "// #template filter\n// #template layout\n", QVTemplateKind::none},
        {"unknown word", "// #template sparkle\n", QVTemplateKind::none},
        {"longer directive word", "// #template-kind filter\n", QVTemplateKind::none},
        {"after code", "float x; // #template filter\n", QVTemplateKind::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVTemplateKindForSource(c.source), c.expected);
    }
    EXPECT_TRUE(QVLooksLikeTransitionShader("// #template Transition\n"));
    EXPECT_FALSE(QVLooksLikeTransitionShader(""));
    EXPECT_TRUE(QVLooksLikeColorTransformShader("// #template color-transform\n"));
}

// Two functions read the same directive: one gives the mode, the other whether blur starts
// switched on. "native on" gives native and true, "on" by itself gives accumulate and true, and a
// text without the directive gives accumulate and false. The value may be in capitals but the
// directive may not: OFF is understood, #MotionBlur is ignored. "onion" does not count as "on".
TEST(QVGLSLShims, ReadsMotionBlurAndAlpha) {
    struct Case {
        const char* name;
        const char* source;
        LumethMotionBlurMode mode;
        bool defaultsOn;
    };
    const Case cases[] = {
        {"none", "", LumethMotionBlurMode::accumulate, false},
        {"word none", "// #motionblur none\n", LumethMotionBlurMode::off, false},
        {"off", "// #motionblur OFF\n", LumethMotionBlurMode::off, false},
        {"on", "// #motionblur on\n", LumethMotionBlurMode::accumulate, true},
        {"native on", "// #motionblur native on\n", LumethMotionBlurMode::native, true},
        {"accumulate", "// #motionblur accumulate\n", LumethMotionBlurMode::accumulate, false},
        {"on inside a word", "// #motionblur native onion\n", LumethMotionBlurMode::native, false},
        {"hyphenated word", "// #motionblur-x native on\n", LumethMotionBlurMode::accumulate, false},
        {"directive in capitals", "// #MotionBlur off\n", LumethMotionBlurMode::accumulate, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LumethMotionBlurModeForSource(c.source), c.mode);
        EXPECT_EQ(LumethMotionBlurDefaultsOnForSource(c.source), c.defaultsOn);
    }
    // A leading tab is accepted, but further letters or a hyphen after #alpha make it another
    // word.
    EXPECT_TRUE(QVWantsAlphaOutput("\t// #alpha\n"));
    EXPECT_FALSE(QVWantsAlphaOutput("// #alphamask\n"));
    EXPECT_FALSE(QVWantsAlphaOutput("// #alpha-x\n"));
    EXPECT_FALSE(QVWantsAlphaOutput(""));
}

TEST(QVGLSLShims, EachTextGetsItsOwnAnswer) {
    // The answers are remembered by text: texts of one length that differ only in a directive's
    // word, asked in turn, a text edited in place, and a text asked again after many others.
    std::string text = "// #template filter\n// #motionblur native\n";
    // The blanks after "off" bring this text to 42 characters, the same length as the one above.
    const std::string other = "// #template layout\n// #motionblur off   \n";
    // The second round asks for texts already answered in the first, so remembered answers are
    // checked as well as fresh ones.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(QVTemplateKindForSource(text), QVTemplateKind::filter);
        EXPECT_EQ(LumethMotionBlurModeForSource(text), LumethMotionBlurMode::native);
        EXPECT_EQ(QVTemplateKindForSource(other), QVTemplateKind::layout);
        EXPECT_EQ(LumethMotionBlurModeForSource(other), LumethMotionBlurMode::off);
    }
    // Six letters replace six, so the length stays the same while the content changes. An answer
    // remembered by length or by address would still say filter; "transi" is no known kind and
    // must give none.
    text.replace(text.find("filter"), 6, "transi");
    EXPECT_EQ(QVTemplateKindForSource(text), QVTemplateKind::none);
    text.replace(text.find("transi"), 6, "filter");
    // Two hundred different texts come in between. The two older texts must then get the right
    // answer whether theirs was kept or has to be worked out again.
    for (int i = 0; i < 200; ++i) {
        const std::string many = "// #template generator\n// " + std::to_string(i);
        EXPECT_EQ(QVTemplateKindForSource(many), QVTemplateKind::generator);
    }
    EXPECT_EQ(QVTemplateKindForSource(text), QVTemplateKind::filter);
    EXPECT_EQ(QVTemplateKindForSource(other), QVTemplateKind::layout);
}

// A source that mentions mainImage, even just in a comment, comes back unchanged, as does one with
// nothing to convert. Otherwise main gets the mainImage signature and known uniform names become
// the built-in ones. Removed declarations leave their line break behind: the five lines at the top
// of the classic shader become five blank lines, so the code after them stays on its line.
TEST(QVGLSLShims, ShimsRawGLSLIntoMainImage) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    // gl_FragCoord is a vec4 but qv_fragCoord a vec2, so a bare use is widened to
    // vec4(qv_fragCoord, 0.0, 1.0) to keep the expression's type. u_resolution turns into
    // iResolution.xy, so its .x reads iResolution.xy.x. In the last row iGlobalTime is replaced
    // while uTimeScale, a longer word, is left alone.
    const Case cases[] = {
        {"already mainImage in a comment", "// mainImage\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         "// mainImage\nvoid main() { gl_FragColor = vec4(1.0); }\n"},
        {"nothing to shim", "float f(float x) { return x; }\n", "float f(float x) { return x; }\n"},
        {"classic fragment shader",
         "#version 100\nprecision mediump float;\nuniform float u_time;\nuniform vec2 u_resolution;\n"
         "varying vec2 vUv;\nvoid main() {\n  gl_FragColor = vec4(vUv, sin(u_time), 1.0) + gl_FragCoord / u_resolution.x;\n}\n",
         "\n\n\n\n\nvoid mainImage(out vec4 qv_fragColor, in vec2 qv_fragCoord) {\n"
         "  qv_fragColor = vec4((qv_fragCoord.xy / iResolution.xy), sin(iTime), 1.0) + vec4(qv_fragCoord, 0.0, 1.0) / "
         "iResolution.xy.x;\n}\n"},
        {"GLSL 3 output and texture2D",
         "uniform sampler2D uTexture;\nout vec4 outColor;\nvoid main(void) {\n  outColor = texture2D(uTexture, vec2(0.5));\n}\n",
         "\n\nvoid mainImage(out vec4 qv_fragColor, in vec2 qv_fragCoord) {\n"
         "  qv_fragColor = texture(iChannel0, vec2(0.5));\n}\n"},
        {"indexed and bare gl_FragData", "void main() { gl_FragData[0] = vec4(1.0); gl_FragData = vec4(0.0); }\n",
         "void mainImage(out vec4 qv_fragColor, in vec2 qv_fragCoord) { qv_fragColor = vec4(1.0); qv_fragColor = vec4(0.0); }\n"},
        {"aliases are whole words", "void main() { float uTimeScale = iGlobalTime; gl_FragColor = vec4(uTimeScale); }\n",
         "void mainImage(out vec4 qv_fragColor, in vec2 qv_fragCoord) { float uTimeScale = iTime; qv_fragColor = vec4(uTimeScale); }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVShimRawGLSL(c.source), c.expected);
    }
    EXPECT_EQ(QVShimRawGLSL(""), "");
}

// With five samplers for four channels, a to d become iChannel0 to iChannel3 in order and e keeps
// its own name, though its texture2D call still becomes texture.
TEST(QVGLSLShims, MapsTheFirstFourSamplersToChannels) {
    const std::string shimmed = QVShimRawGLSL(
        "uniform sampler2D a;\nuniform sampler2D b;\nuniform sampler2D c;\nuniform sampler2D d;\nuniform sampler2D e;\n"
        "void main() { gl_FragColor = texture2D(a, vec2(0.0)) + texture2D(b, vec2(0.0)) + texture2D(c, vec2(0.0)) +"
        " texture2D(d, vec2(0.0)) + texture2D(e, vec2(0.0)); }\n");
    // Just the run of calls is searched for, so the test leaves open what becomes of the
    // declarations.
    EXPECT_NE(shimmed.find("texture(iChannel0, vec2(0.0)) + texture(iChannel1, vec2(0.0)) + "
                           "texture(iChannel2, vec2(0.0)) + texture(iChannel3, vec2(0.0)) + texture(e, vec2(0.0))"),
              std::string::npos)
        << shimmed;
}

TEST(QVGLSLShims, ShimsTransitionsAndTurnsAnnotatedUniformsIntoConstants) {
    // speed carries a value in its comment and becomes a constant of 2.0; dir has none and stays a
    // uniform. The space before the parenthesis of transition must not stop it from being
    // recognised.
    const char* source = "uniform float speed; // = 2.0\nuniform vec2 dir;\nvec4 transition (vec2 uv) {\n"
                         "  return mix(getFromColor(uv), getToColor(uv), progress * speed);\n}\n";
    EXPECT_TRUE(QVLooksLikeGLTransition(source));
    // The added mainImage divides the pixel position by the resolution, because transition expects
    // coordinates from 0 to 1.
    EXPECT_EQ(QVShimGLTransition(source),
              "const float speed = 2.0;\nuniform vec2 dir;\nvec4 transition (vec2 uv) {\n"
              "  return mix(getFromColor(uv), getToColor(uv), progress * speed);\n}\n"
              "\nvoid mainImage(out vec4 O, in vec2 fc){ O = transition(fc / iResolution.xy); }\n");
    EXPECT_FALSE(QVLooksLikeGLTransition("vec4 transitions(vec2 uv);"));
    // A text that already has mainImage gets no second one.
    EXPECT_EQ(QVShimGLTransition("void mainImage(out vec4 c, in vec2 p) {}"), "void mainImage(out vec4 c, in vec2 p) {}");
}

// Words that C++ reserves, including operator spellings such as "and", get the prefix qv_. xor_eq
// has to be renamed as one word, and thisValue stays because it merely begins with a reserved one.
TEST(QVGLSLShims, RenamesReservedWordsAsWholeWordsOnly) {
    struct Case {
        const char* name;
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"this alone", "float this = 1.0;", "float qv_this = 1.0;"},
        {"starts with this", "float thisValue = 1.0;", "float thisValue = 1.0;"},
        {"several", "int new = and + xor_eq;", "int qv_new = qv_and + qv_xor_eq;"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVRenameReservedIdentifiers(c.code), c.expected);
    }
}

// The mask holds one bit per channel. With false, bit 0 is added: 4 becomes 5, and 1 stays 1
// because the bit is already set. With true the mask is returned as given, so 4 stays 4 and 0
// stays 0.
TEST(QVGLSLShims, ImagePassAlwaysDeclaresTheClip) {
    EXPECT_EQ(QVDeclaredChannelMask(4, false), 5u);
    EXPECT_EQ(QVDeclaredChannelMask(4, true), 4u);
    EXPECT_EQ(QVDeclaredChannelMask(1, false), 1u);
    EXPECT_EQ(QVDeclaredChannelMask(0, true), 0u);
}

}  // namespace
}  // namespace vantrel
