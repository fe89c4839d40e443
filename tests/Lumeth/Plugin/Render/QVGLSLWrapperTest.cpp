/*
 * Checks the text that QVWrapGLSL builds around a user's section: uniform block, macros, samplers,
 * helper functions and the closing main. Most tests search that text for exact fragments, spaces
 * and line feeds included, so a change to the wrapper's layout has to be repeated here. Many then
 * compile the section through compileError, since a fragment can look right and still not be valid
 * GLSL. The channel mask is passed to the wrapper by hand, whereas QVTranspileGLSL receives just
 * the section.
 */
#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"

#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

// Element i holds line i + 1 of the text. getline adds no empty element after a final line feed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Empty means success. A failure that has no log still returns some text, so it cannot be mistaken
// for success. The section is always compiled as an image pass.
std::string compileError(std::string_view section) {
    const auto result = QVTranspileGLSL(section);
    if (result->succeeded()) return {};
    return result->errorLog().value_or("failed without a log");
}

constexpr const char* kPlain = "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                               "    fragColor = vec4(fragCoord / iResolution.xy, 0.0, 1.0);\n"
                               "}\n";

TEST(QVGLSLWrapper, SectionWithoutDirectivesGetsOnlyTheHead) {
    const std::string text = QVWrapGLSL(kPlain, 0, nullptr, false);
    // Spans the end of the uniform block and the first macro, which shows that no control members
    // were put in between.
    EXPECT_TRUE(has(text, "  vec4 qvChanRes[4];\n  vec4 qvTransition;\n};\n#define iResolution (qvResTime.xyz)\n"));
    // The user's code follows the last macro after one blank line, so neither helpers nor control
    // macros were added.
    EXPECT_TRUE(has(text, "#define iTransitionMode (int(qvTransition.w))\n\nvoid mainImage("));
    EXPECT_TRUE(has(text, "layout(binding = 1) uniform sampler2D iChannel0;\n"));
    EXPECT_FALSE(has(text, "iNeighbor"));
    EXPECT_TRUE(compileError(kPlain).empty()) << compileError(kPlain);
}

TEST(QVGLSLWrapper, ImagePassAlwaysDeclaresTheClipAndCompositesOverIt) {
    // A mask of 0 says the section does not read the clip. The wrapper then samples the clip
    // itself and lays the section's colour over it, which is why iChannel0 has to be declared
    // regardless.
    const std::string image = QVWrapGLSL(kPlain, 0, nullptr, false);
    EXPECT_TRUE(has(image, "layout(binding = 1) uniform sampler2D iChannel0;"));
    EXPECT_TRUE(has(image, "vec4 qvSrc = texture(iChannel0, qvFragCoord / qvResolution);"));
    EXPECT_TRUE(has(image, "  qv_outColor = qvOutputOverClip(qvColor, "));

    // The text is still kPlain, so the mask alone makes the difference. With bit 0 set the section
    // is taken to have read the clip already, and its colour is written as opaque without another
    // blend. Bit 2 declares iChannel2 at binding 2 + 1 = 3.
    const std::string reading = QVWrapGLSL(kPlain, 0b0101, nullptr, false);
    EXPECT_TRUE(has(reading, "layout(binding = 3) uniform sampler2D iChannel2;"));
    EXPECT_TRUE(has(reading, "  qv_outColor = qvOutputOpaque(qvColor, "));

    // A buffer pass has no clip to composite over. Its colour goes out unchanged, and no channel
    // is declared for a mask of 0.
    const std::string buffer = QVWrapGLSL(kPlain, 0, nullptr, true);
    EXPECT_FALSE(has(buffer, "iChannel0"));
    EXPECT_TRUE(has(buffer, "  qv_outColor = qvColor;\n}\n"));
}

TEST(QVGLSLWrapper, ReadsNeighbourOffsetsOnlyWhenEveryElementIsSound) {
    struct Case {
        const char* name;
        const char* source;
        std::vector<int> expected;
    };
    // One bad element empties the whole list instead of being skipped, so the indices the user
    // counted on never shift. Zero, repeats, non-numbers, gaps and values too large for an int are
    // all refused, as are a ninth offset and a second #frames line. Spaces and a leading plus sign
    // are accepted.
    const Case cases[] = {
        {"three", "// #frames offsets=\"-2, -1, +1\"\n", {-2, -1, 1}},
        {"repeated", "// #frames offsets=\"-1,-1\"\n", {}},
        {"zero", "// #frames offsets=\"-1,0\"\n", {}},
        {"not a number", "// #frames offsets=\"-1,x\"\n", {}},
        {"empty element", "// #frames offsets=\"-1,,1\"\n", {}},
        {"nine", "// #frames offsets=\"1,2,3,4,5,6,7,8,9\"\n", {}},
        {"eight", "// #frames offsets=\"1,2,3,4,5,6,7,8\"\n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"two lines", "// #frames offsets=\"1\"\n// #frames offsets=\"2\"\n", {}},
        {"huge", "// #frames offsets=\"99999999999999999999\"\n", {}},
        {"no attribute", "// #frames\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVNeighborOffsetsForSource(c.source), c.expected);
    }

    const std::string section = std::string("// #frames offsets=\"-2,-1,1\"\n") + kPlain;
    const std::string image = QVWrapGLSL(section, 0, nullptr, false);
    // Channels 0 to 3 own bindings 1 to 4, so neighbour N sits at binding 5 + N. The offsets keep
    // the order in which the user wrote them.
    EXPECT_TRUE(has(image, "layout(binding = 5) uniform sampler2D iNeighbor0;\n"
                           "layout(binding = 6) uniform sampler2D iNeighbor1;\n"
                           "layout(binding = 7) uniform sampler2D iNeighbor2;\n"
                           "#define iNeighborCount 3\n"
                           "const int qvNeighborOffsets[3] = int[3](-2, -1, 1);\n"));
    // Neighbour frames belong to the image pass, so a buffer made from the same section declares
    // none.
    EXPECT_FALSE(has(QVWrapGLSL(section, 0, nullptr, true), "iNeighbor"));

    // Uses the generated lookup functions with a count of 3: index 2 is the last valid neighbour,
    // and index 3 has no binding.
    const auto result = QVTranspileGLSL("// #frames offsets=\"-2,-1,1\"\n"
                                        "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                        "    fragColor = iNeighborAt(2, vec2(0.5)) * float(iNeighborOffset(0));\n"
                                        "}\n");
    ASSERT_TRUE(result->succeeded()) << result->errorLog().value_or("");
    EXPECT_EQ(result->neighborCount(), 3);
    EXPECT_NE(result->textureIndexForNeighbor(2), QVGLSLTranspileResult::notFound);
    EXPECT_EQ(result->textureIndexForNeighbor(3), QVGLSLTranspileResult::notFound);
}

TEST(QVGLSLWrapper, BlankedDeclarationsKeepUserLineNumbers) {
    const std::string section = "// #color default=\"#FF0000\"\n"
                                "uniform vec4 uTint; // the tint\n"
                                "// #float min=0 max=2\n"
                                "uniform float\n"
                                "    uGain;\n"
                                "float marker = 1.0;\n"
                                "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                "    fragColor = uTint * uGain * marker;\n"
                                "}\n";
    std::int64_t offset = -1;
    const std::string text = QVWrapGLSL(section, 0, &offset, false);
    const auto lines = linesOf(text);
    ASSERT_GT(lines.size(), static_cast<std::size_t>(offset + 6));
    EXPECT_EQ(lines[static_cast<std::size_t>(offset) + 1], "");
    EXPECT_EQ(lines[static_cast<std::size_t>(offset) + 3], "");
    EXPECT_EQ(lines[static_cast<std::size_t>(offset) + 4], "");
    EXPECT_EQ(lines[static_cast<std::size_t>(offset) + 5], "float marker = 1.0;");
    // A colour fills a whole vec4, so it can be a block member under its own name and needs no
    // macro.
    EXPECT_TRUE(has(text, "  vec4 uTint;\n"));
    // A scalar is stored in a vec4 under a suffixed name, and the macro lets the user's code go on
    // reading uGain as a float.
    EXPECT_TRUE(has(text, "#define uGain (uGain_qv.x)\n"));
    // Asking for no offset must not change the text, and wrapping the same section twice gives the
    // same result.
    EXPECT_EQ(QVWrapGLSL(section, 0, nullptr, false), text);
    EXPECT_TRUE(compileError(section).empty()) << compileError(section);
}

TEST(QVGLSLWrapper, ConvertsEachScalarKind) {
    const std::string section = "// #point default=\"0.25,0.5\"\nuniform vec2 uP;\n"
                                "// #angle default=90\nuniform float uA;\n"
                                "// #int\nuniform int uI;\n"
                                "// #bool\nuniform bool uB;\n"
                                "// #percent\nuniform float uPc;\n"
                                "// #multi fields={X,Y,Z}\nuniform vec3 uM;\n"
                                "// #multi fields={X,Z} osc={z,x}\nuniform vec2 uRot;\n"
                                "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                "    fragColor = vec4(uP / iResolution.xy, uA + float(uI) + (uB ? uPc : 0.0), uM.x + uRot.y);\n"
                                "}\n";
    const std::string text = QVWrapGLSL(section, 0, nullptr, false);
    // Points are stored as fractions of the frame and read in pixels: on a 1920 by 1080 frame,
    // 0.25,0.5 becomes 480,540.
    EXPECT_TRUE(has(text, "#define uP (uP_qv.xy * iResolution.xy)\n"));
    // Angles are stored in degrees and read as radians with the sign turned: 90 becomes about
    // -1.571.
    EXPECT_TRUE(has(text, "#define uA (radians(-uA_qv.x))\n"));
    EXPECT_TRUE(has(text, "#define uI (int(uI_qv.x))\n"));
    // The block holds floats, so a bool is stored as a number and any value above 0.5 reads as
    // true.
    EXPECT_TRUE(has(text, "#define uB (uB_qv.x > 0.5)\n"));
    EXPECT_TRUE(has(text, "#define uPc (uPc_qv.x)\n"));
    EXPECT_TRUE(has(text, "#define uM (uM_qv.xyz)\n"));
    // The fields are stored as X then Z, but osc asks for z first, hence the yx swizzle. Like an
    // angle control, the pair is read as negated radians.
    EXPECT_TRUE(has(text, "#define uRot (radians(-uRot_qv.yx))\n")) << text;
    EXPECT_TRUE(compileError(section).empty()) << compileError(section);
}

TEST(QVGLSLWrapper, SlotGroupScalarsBecomeArraysFilledBeforeMainImage) {
    // The group's name has spaces and a digit. Its words are capitalised and joined, so "my layers
    // 2" gives the count macro uMyLayers2Count.
    const std::string section = "// #slots name=\"my layers 2\" max=4\n"
                                "// #float label=\"Width {n}\"\nuniform float uW;\n"
                                "// #slots-end\n"
                                "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                "    float sum = 0.0;\n"
                                "    for (int i = 0; i < uMyLayers2Count; i++) sum += uW[i];\n"
                                "    fragColor = vec4(sum);\n"
                                "}\n";
    const std::string text = QVWrapGLSL(section, 0, nullptr, false);
    // One vec4 for each of the max=4 slots.
    EXPECT_TRUE(has(text, "  vec4 uW_qv[4];\n"));
    // Inside a slot group the control has to work as uW[i]. A macro for a single scalar could not
    // be indexed that way, so a real array is declared for the user's code.
    EXPECT_TRUE(has(text, "float uW[4];\n"));
    // The array is filled in the wrapper's main, before mainImage runs. If the copy came later,
    // the user's loop would read values that had not been set.
    EXPECT_TRUE(has(text, "  for (int qvi = 0; qvi < 4; qvi++)\n    uW[qvi] = (uW_qv[qvi].x);\n"
                          "  vec4 qvColor = vec4(0.0, 0.0, 0.0, 1.0);\n"));
    // The count is stored as a float and converted back. It belongs to the first group, so it
    // comes from the first component of the first vec4.
    EXPECT_TRUE(has(text, "#define uMyLayers2Count (int(qvSlotCounts[0].x))\n")) << text;
    EXPECT_TRUE(compileError(section).empty()) << compileError(section);
}

TEST(QVGLSLWrapper, AddsHelperFunctionsOnlyWhenNamedAndNotDefined) {
    // The section defines decodeToLinear itself but only calls encodeFromLinear. The wrapper then
    // leaves out its own encodeFromLinear too, so a section that defines one has to bring the
    // other. For that reason this text is searched but not compiled.
    const std::string own = "vec3 decodeToLinear(vec3 c) { return c; }\n"
                            "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                            "    fragColor = vec4(encodeFromLinear(decodeToLinear(vec3(0.5))), 1.0);\n"
                            "}\n";
    EXPECT_FALSE(has(QVWrapGLSL(own, 0, nullptr, false), "vec3 encodeFromLinear("));

    // The search for helper names also looks inside comments. A mention there adds a function that
    // goes unused, which does not harm the section.
    const std::string inComment = std::string("// balanceGain would warm this up\n") + kPlain;
    const std::string text = QVWrapGLSL(inComment, 0, nullptr, false);
    EXPECT_TRUE(has(text, "vec3 balanceGain("));
    EXPECT_FALSE(has(text, "vec3 linearToOklab("));

    // Calls the helpers together, which shows that their definitions do not clash and that
    // whatever they rely on comes along.
    const std::string all = "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                            "    vec3 c = oklabToLinear(linearToOklab(decodeToLinear(vec3(0.2)))) * balanceGain(10.0, -5.0);\n"
                            "    vec4 m = mixTransitionColors(vec4(c, 1.0), vec4(1.0), 0.5);\n"
                            "    fragColor = compositeTransitionLayer(m, vec4(encodeFromLinear(c), 0.5));\n"
                            "}\n";
    EXPECT_TRUE(compileError(all).empty()) << compileError(all);
}

TEST(QVGLSLWrapper, ColourArraysAudioAndGradientsCompile) {
    // Array sizes and defaults need not match: the palette has room for 3 colours and lists 2. The
    // body reads the last element through the generated counts, the usage most likely to run past
    // an end.
    const std::string section = "// #color default=\"#ff0000,#00ff00\"\nuniform vec4 uPalette[3];\n"
                                "// #audio flow waveform=8\nuniform vec4 uMusic[2];\n"
                                "// #gradient default=\"#000000, #ffffff\"\nuniform vec4 uRamp[4];\n"
                                "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                "    float level = uMusicBand(uMusicBands - 1) + uMusicFlow + uMusicWave(uMusicWaveSamples - 1);\n"
                                "    vec3 ramp = uRampAt(level) * float(uRampStops);\n"
                                "    fragColor = vec4(ramp + uPalette[uPaletteCount - 1].rgb, 1.0);\n"
                                "}\n";
    const std::string text = QVWrapGLSL(section, 0, nullptr, false);
    // Each control's members follow one another in declaration order. The 8 waveform samples are
    // packed four to a vec4, hence uMusic_wave[2].
    EXPECT_TRUE(has(text, "  vec4 uPalette[3];\n  vec4 uPalette_qvmeta;\n  vec4 uMusic[2];\n  vec4 uMusic_flow;\n"
                          "  vec4 uMusic_wave[2];\n  vec4 uRamp_qvs[4];\n  vec4 uRamp_qvm[1];\n  vec4 uRamp_qvmeta;\n"))
        << text;
    EXPECT_TRUE(compileError(section).empty()) << compileError(section);
}

// The fixes below keep promises the wrapper makes to the user's code.

TEST(QVGLSLWrapper, ShaderThatWritesOnlyRgbStaysOpaque) {
    // The section never writes alpha. With a plain out parameter its value would be undefined on
    // return.
    const std::string section = "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                "    fragColor.rgb = vec3(1.0, 0.5, 0.0);\n"
                                "}\n";
    const std::string text = QVWrapGLSL(section, 0, nullptr, false);
    // The caller's opaque black reaches the body only through an inout parameter.
    EXPECT_TRUE(has(text, "void mainImage(inout vec4 fragColor, in vec2 fragCoord)"));
    // The starting colour has alpha 1 and is passed in, so whatever the section does not write
    // keeps its value from here.
    EXPECT_TRUE(has(text, "  vec4 qvColor = vec4(0.0, 0.0, 0.0, 1.0);\n  mainImage(qvColor, qvFragCoord);\n"));
    const auto result = QVTranspileGLSL(section);
    ASSERT_TRUE(result->succeeded()) << result->errorLog().value_or("");
    // The parameter has to survive as a reference in Metal as well, or the starting colour would
    // not reach the function's body.
    EXPECT_TRUE(has(*result->msl(), "thread float4& fragColor")) << *result->msl();
}

TEST(QVGLSLWrapper, ControlsNamedLikeReservedWordsStillCompile) {
    // Both names are keywords in Metal's C++ base, so they cannot be passed through as
    // identifiers.
    const std::string section = "// #float\nuniform float new;\n"
                                "// #color\nuniform vec4 this;\n"
                                "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                "    fragColor = this * new;\n"
                                "}\n";
    const std::string text = QVWrapGLSL(section, 0, nullptr, false);
    // The user's uses are renamed to the prefixed form. The scalar gets it through its macro and
    // the colour as a block member, so the two ways of exposing a control are both covered.
    EXPECT_TRUE(has(text, "#define qv_new (new_qv.x)\n"));
    EXPECT_TRUE(has(text, "  vec4 qv_this;\n"));
    EXPECT_TRUE(compileError(section).empty()) << compileError(section);
}

TEST(QVGLSLWrapper, ControlsNamedLikeWrapperNamesAndBuiltInsCompile) {
    // The wrapper's own `main` once declared a local `fragCoord` and assigned a control of that
    // name to it; built-in function names hid the functions the wrapper's own code calls.
    struct Kind {
        // Each kind pairs a declaration with an expression that yields a vec3, so any kind can be
        // dropped into the same test body. The lambdas capture nothing and so convert to plain
        // function pointers.
        const char* name;
        std::string (*declare)(const std::string& control);
        std::string (*use)(const std::string& control);
    };
    // The kinds cover the different forms a control can take in the wrapped text: a macro, an
    // array filled in main, a block member, and a generated function such as uRampAt.
    const Kind kinds[] = {
        {"float", [](const std::string& n) { return "// #float\nuniform float " + n + ";\n"; },
         [](const std::string& n) { return "vec3(" + n + ")"; }},
        {"point", [](const std::string& n) { return "// #point\nuniform vec2 " + n + ";\n"; },
         [](const std::string& n) { return "vec3(" + n + ", 0.0)"; }},
        {"slot float",
         [](const std::string& n) { return "// #slots name=\"L\" max=2\n// #angle label=\"A {n}\"\nuniform float " + n + ";\n// #slots-end\n"; },
         [](const std::string& n) { return "vec3(" + n + "[1])"; }},
        {"colour", [](const std::string& n) { return "// #color\nuniform vec4 " + n + ";\n"; },
         [](const std::string& n) { return n + ".rgb"; }},
        {"gradient", [](const std::string& n) { return "// #gradient\nuniform vec4 " + n + "[4];\n"; },
         [](const std::string& n) { return n + "At(0.5)"; }},
    };
    // Three sorts of name can clash: parameters of mainImage, swizzles such as .rgb, which a
    // careless macro would rewrite, and built-ins that the wrapper's own code may call.
    for (const char* name : {"fragCoord", "fragColor", "x", "rgb", "max", "clamp", "mix", "pow", "texture", "fract",
                             "floor", "dot", "sin", "lessThanEqual"}) {
        for (const Kind& kind : kinds) {
            // The control is read in a separate function, where no parameter hides it. mainImage
            // keeps its own fragCoord and fragColor, and uRamp pulls in generated code that must
            // still reach the real built-ins.
            SCOPED_TRACE(std::string(kind.name) + " " + name);
            // Parameters and swizzles spelt like the control stay the user's own.
            const std::string section = kind.declare(name) + "// #gradient\nuniform vec4 uRamp[4];\n" +
                                        "vec3 control() { return " + kind.use(name) + "; }\n"
                                        "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                        "    vec3 c = control() + uRampAt(fragCoord.x) + vec3(fragCoord.xy, 0.0);\n"
                                        "    fragColor = vec4(c.rgb, 1.0);\n"
                                        "}\n";
            // The templates change the code around the section, so each is tried: 14 names, 5
            // kinds and 3 forms make 210 sections.
            for (const std::string& tagged : {section, "// #template transition\n" + section,
                                              "// #template color-transform\n" + section}) {
                EXPECT_TRUE(compileError(tagged).empty()) << compileError(tagged);
            }
        }
    }
}

TEST(QVGLSLWrapper, ControlsNamedLikeHelperLocalsStillCompile) {
    // Short names like those a helper function might give its own locals and parameters. A macro
    // of the same name would rewrite the helper's code wherever that name occurs.
    for (const char* name : {"w", "amount", "c", "p", "a", "f", "m", "v", "t", "g", "col", "i", "xy", "rgb"}) {
        SCOPED_TRACE(name);
        // The body calls the encoding, Oklab, gradient and white-balance helpers together, so each
        // control name meets all of their code in one compile.
        const std::string section = std::string("// #float\nuniform float ") + name +
                                    ";\n// #gradient\nuniform vec4 uRamp[4];\n"
                                    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                    "    fragColor = vec4(encodeFromLinear(oklabToLinear(vec3(" + name +
                                    "))) * uRampAt(0.5) * balanceGain(0.0, 0.0), 1.0);\n"
                                    "}\n";
        EXPECT_TRUE(compileError(section).empty()) << compileError(section);
    }
}

}  // namespace
}  // namespace vantrel
