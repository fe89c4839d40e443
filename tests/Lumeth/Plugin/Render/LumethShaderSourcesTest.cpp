/*
 * Checks the built-in shader texts against the transpiler, the shader model and the directive
 * readers. Sections go through the Image or the Buffer transpiler, with the frame sections first
 * joined to their common text, and must yield SPIR-V, Metal and the expected channel mask. Other
 * tests compare pool positions between image and buffer sections, pin the error shader's text, and
 * check the render modes that the directives select.
 */
#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

#include <map>

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

// The newline keeps the last line of the common text from running into the first line of the
// section, which matters if either is a comment or a directive.
std::string withCommon(std::string_view common, std::string_view section) {
    return common.empty() ? std::string(section) : std::string(common) + "\n" + std::string(section);
}

// Empty when the result has no error. Otherwise it gives the first error with its line, followed
// by the whole log if there is one.
std::string errorText(const QVGLSLTranspileResult& result) {
    std::string message;
    std::int64_t line = -1;
    if (!result.firstError(&message, &line)) return {};
    return "line " + std::to_string(line) + ": " + message + "\n" + result.errorLog().value_or("");
}

TEST(LumethShaderSources, EveryBuiltInCompilesToSPIRVAndMetal) {
    struct Case {
        const char* name;
        std::string text;
        bool isBuffer;
        std::uint64_t channels;  // the declared channel mask the render path feeds
    };
    // Goes in front of each frame section below, since those are compiled as common text plus
    // section.
    const std::string_view frameCommon = LumethFrameCommonSource();
    const Case cases[] = {
        {"plasma", std::string(LumethCustomDefaultShaderSource()), false, 0b0001},
        {"error", std::string(LumethCustomErrorShaderSource()), false, 0b0001},
        {"color transform", std::string(LumethColorTransformShaderSource()), false, 0b0001},
        {"magic move image", std::string(LumethMagicMoveShaderSource()), false, 0b0011},
        {"magic move buffer b", std::string(LumethMagicMoveBufferBSource()), true, 0b0001},
        {"frame image", withCommon(frameCommon, LumethFrameShaderSource()), false, 0b1011},
        {"frame buffer b", withCommon(frameCommon, LumethFrameBufferBSource()), true, 0b0001},
        {"frame buffer c", withCommon(frameCommon, LumethFrameBufferCSource()), true, 0b0010},
        {"frame buffer d", withCommon(frameCommon, LumethFrameBufferDSource()), true, 0b0100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.isBuffer ? QVTranspileGLSLBuffer(c.text) : QVTranspileGLSL(c.text);
        // A failed ASSERT leaves the whole test, so later cases do not run; the trace and the
        // error text name the one that failed.
        ASSERT_TRUE(result->succeeded()) << errorText(*result);
        EXPECT_FALSE(result->spirv().empty());
        EXPECT_NE(result->msl()->find("fragment "), std::string::npos);
        EXPECT_EQ(result->declaredChannelMask(), c.channels);
    }
}

// Pool entry of every colour and scalar control, by uniform name.
std::map<std::string, int> poolEntries(std::string_view source) {
    // Names are the map keys, so a name used twice keeps the entry read last, and scalars are read
    // after colours.
    const LumethShaderModel model(source);
    std::map<std::string, int> entries;
    for (int i = 0; i < model.colorCount(); ++i) entries[model.colorProps()[i].name] = model.colorProps()[i].poolBase;
    for (int i = 0; i < model.scalarCount(); ++i) entries[model.scalarProps()[i].name] = model.scalarProps()[i].poolBase;
    return entries;
}

// Equal pool positions let one pool laid out for the image serve its buffers too. Moving or
// inserting a control in an image section can shift the entries after it, and the buffer sections
// then have to follow.
TEST(LumethShaderSources, BuffersShareTheImagePoolSlotsOfEveryControlTheyRepeat) {
    struct Case {
        const char* name;
        std::string_view image;
        std::string_view buffer;
        std::size_t repeated;
    };
    const Case cases[] = {
        {"magic move b", LumethMagicMoveShaderSource(), LumethMagicMoveBufferBSource(), 5},
        {"frame b", LumethFrameShaderSource(), LumethFrameBufferBSource(), 8},
        {"frame c", LumethFrameShaderSource(), LumethFrameBufferCSource(), 8},
        {"frame d", LumethFrameShaderSource(), LumethFrameBufferDSource(), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = poolEntries(c.image);
        const auto buffer = poolEntries(c.buffer);
        // The exact count also stops an empty map from passing, as the loop below would then check
        // nothing.
        EXPECT_EQ(buffer.size(), c.repeated);
        for (const auto& [name, entry] : buffer) {
            SCOPED_TRACE(name);
            // Must be fatal, because at() throws for a missing name.
            ASSERT_TRUE(image.contains(name));
            EXPECT_EQ(entry, image.at(name));
        }
    }
}

TEST(LumethShaderSources, ErrorSectionIsTheFixedStripes) {
    EXPECT_EQ(LumethCustomErrorShaderSource(),
              "void mainImage( out vec4 fragColor, in vec2 fragCoord ) {\n"
              "    vec2 uv = fragCoord / iResolution.xy;\n"
              "    float s = step(0.5, fract((uv.x + uv.y) * 10.0 - iTime));\n"
              "    vec3 col = mix(vec3(0.22,0.0,0.0), vec3(0.5,0.02,0.02), s);\n"
              "    fragColor = vec4(col, 1.0);\n"
              "}\n");
}

// These modes are read from the source text alone, so editing a directive in a built-in can change
// how it renders without any compile error.
TEST(LumethShaderSources, DirectivesSetEachBuiltInsRenderMode) {
    EXPECT_EQ(QVTemplateKindForSource(LumethCustomDefaultShaderSource()), QVTemplateKind::generator);
    EXPECT_TRUE(QVLooksLikeColorTransformShader(LumethColorTransformShaderSource()));
    EXPECT_EQ(LumethMotionBlurModeForSource(LumethColorTransformShaderSource()), LumethMotionBlurMode::off);
    EXPECT_EQ(QVTemplateKindForSource(LumethMagicMoveShaderSource()), QVTemplateKind::layout);
    EXPECT_TRUE(QVWantsAlphaOutput(LumethMagicMoveShaderSource()));
    EXPECT_TRUE(LumethMotionBlurDefaultsOnForSource(LumethMagicMoveShaderSource()));
    EXPECT_EQ(QVTemplateKindForSource(LumethFrameShaderSource()), QVTemplateKind::layout);
    EXPECT_TRUE(QVWantsAlphaOutput(LumethFrameShaderSource()));
    EXPECT_EQ(LumethMotionBlurModeForSource(LumethFrameShaderSource()), LumethMotionBlurMode::off);
}

}  // namespace
}  // namespace vantrel
