/*
 * Takes a small GLSL fragment shader through both steps, GLSL to SPIR-V words and those words to
 * Metal source, then feeds each step bad input. The words of the first result are the input of the
 * second. Failure is expected to come back as an empty result with a filled error log.
 */
#include "Platform/ShaderCompiler/ShaderCompiler.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

constexpr const char* kFragment = "layout(location = 0) out vec4 color;\n"
                                  "layout(binding = 1) uniform sampler2D picture;\n"
                                  "void main() { color = texture(picture, gl_FragCoord.xy); }\n";

TEST(ShaderCompiler, CompilesGLSLToSPIRVAndMetal) {
    const SPIRVCompileResult spirv = compileFragmentGLSLToSPIRV(kFragment);
    ASSERT_TRUE(spirv.succeeded()) << spirv.errorLog;
    // A SPIR-V module opens with this magic number, so the first word shows that the words have
    // the right form.
    EXPECT_EQ(spirv.words.front(), 0x07230203u);

    const MSLTranslation msl = translateSPIRVToMSL(spirv.words);
    ASSERT_TRUE(msl.msl.has_value()) << msl.errorLog;
    EXPECT_TRUE(msl.errorLog.empty());
    EXPECT_EQ(msl.fragmentEntryName, "main0");
    EXPECT_NE(msl.msl->find("fragment main0_out main0("), std::string::npos);
    ASSERT_EQ(msl.sampledImages.size(), 1u);
    EXPECT_EQ(msl.sampledImages[0].name, "picture");
    // The GLSL puts the sampler at binding 1, yet both Metal indices are 0: callers must bind by
    // the reported indices.
    EXPECT_EQ(msl.sampledImages[0].textureIndex, 0u);
    EXPECT_EQ(msl.sampledImages[0].samplerIndex, 0u);
}

TEST(ShaderCompiler, ReportsTheCompilersOwnMessages) {
    const SPIRVCompileResult parse = compileFragmentGLSLToSPIRV("void main() {\n  undefinedThing = 1.0;\n}\n");
    EXPECT_FALSE(parse.succeeded());
    EXPECT_TRUE(parse.words.empty());
    EXPECT_NE(parse.errorLog.find("ERROR: 0:2: 'undefinedThing' : undeclared identifier"), std::string::npos)
        << parse.errorLog;

    // This source only declares a function and has no main.
    const SPIRVCompileResult link = compileFragmentGLSLToSPIRV("float f();\n");
    EXPECT_FALSE(link.succeeded());
    EXPECT_FALSE(link.errorLog.empty());

    // The first word is 1, not the SPIR-V magic number.
    const std::vector<std::uint32_t> garbage = {1, 2, 3, 4, 5};
    const MSLTranslation bad = translateSPIRVToMSL(garbage);
    EXPECT_FALSE(bad.msl.has_value());
    EXPECT_FALSE(bad.errorLog.empty());
}

}  // namespace
}  // namespace vantrel
