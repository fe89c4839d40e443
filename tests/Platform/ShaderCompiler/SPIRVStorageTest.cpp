/*
 * Compiles small fragment shaders to SPIR-V and checks which variables spirvLocalVariables reports
 * from the words, with their sizes and whether they hold an array. Damaged and cut-off modules go
 * through the same function, which must return without reading past the end.
 */
#include "Platform/ShaderCompiler/SPIRVStorage.hpp"

#include <gtest/gtest.h>

#include "Platform/ShaderCompiler/ShaderCompiler.hpp"

namespace vantrel {
namespace {

std::vector<SPIRVLocalVariable> variablesOf(const std::string& body) {
    const SPIRVCompileResult spirv =
        compileFragmentGLSLToSPIRV("layout(location = 0) out vec4 color;\n" + body);
    // A failed compile is recorded with its log but does not stop here, so the words are still
    // examined.
    EXPECT_TRUE(spirv.succeeded()) << spirv.errorLog;
    return spirvLocalVariables(spirv.words);
}

std::uint64_t sizeOf(const std::vector<SPIRVLocalVariable>& variables, const std::string& name) {
    for (const auto& variable : variables) {
        if (variable.name == name) {
            EXPECT_TRUE(variable.holdsArray);
            return variable.sizeBytes;
        }
    }
    ADD_FAILURE() << "no variable " << name;
    return 0;
}

TEST(SPIRVStorage, SizesPrivateAndFunctionVariablesAsTheirTypesPack) {
    struct Case {
        const char* name;
        std::string body;
        std::uint64_t bytes;
    };
    // Sizes are tightly packed, without the padding of uniform block layouts. In P, vec3 takes 12
    // bytes, mat2 16 and int 4, so four of them make 128. A bool counts as 4 bytes.
    const Case cases[] = {
        {"global float array", "float big[100000];\nvoid main() { big[int(gl_FragCoord.x)] = 1.0; color = vec4(big[0]); }",
         400000},
        {"local vec4 array", "void main() { vec4 big[10]; big[int(gl_FragCoord.x)] = vec4(1.0); color = big[1]; }", 160},
        {"array of arrays", "void main() { float big[3][5]; big[int(gl_FragCoord.x)][1] = 1.0; color = vec4(big[2][1]); }",
         60},
        {"matrices and structs",
         "struct P { vec3 p; mat2 m; int n; };\nP big[4];\n"
         "void main() { big[int(gl_FragCoord.x)].n = 1; color = vec4(float(big[0].n)); }",
         4 * (12 + 16 + 4)},
        {"bool and int locals", "void main() { bool big[2]; int i = int(gl_FragCoord.x); big[i] = true; color = vec4(big[1] ? 1.0 : 0.0); }",
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sizeOf(variablesOf(c.body), "big"), c.bytes);
    }
    // A vector is no array.
    const auto plain = variablesOf("void main() { vec4 v = gl_FragCoord; color = v; }");
    // Stops the test on a wrong count, since the next lines index the first element.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].sizeBytes, 16u);
    EXPECT_FALSE(plain[0].holdsArray);
}

TEST(SPIRVStorage, LeavesOutputsAndUniformsAndReadsDamagedModulesSafely) {
    const auto variables = variablesOf(
        "layout(binding = 0) uniform Block { vec4 pool[96]; };\n"
        "void main() { color = pool[int(gl_FragCoord.x)]; }");
    EXPECT_TRUE(variables.empty());

    // Lengths and counts that run past the words stop the walk instead of reading beyond them.
    const SPIRVCompileResult spirv = compileFragmentGLSLToSPIRV(
        "layout(location = 0) out vec4 color;\nfloat big[64];\nvoid main() { big[int(gl_FragCoord.x)] = 1.0; color = vec4(big[0]); }");
    ASSERT_TRUE(spirv.succeeded());
    std::vector<std::uint32_t> damaged = spirv.words;
    // The first word of an instruction keeps its length in the upper 16 bits, so this claims 65535
    // words. The middle word may be an operand instead, so finding big or not is accepted.
    damaged[damaged.size() / 2] = 0xffff0000u | (damaged[damaged.size() / 2] & 0xffff);
    EXPECT_LE(spirvLocalVariables(damaged).size(), 1u);
    // Three words are fewer than the five of a SPIR-V header.
    EXPECT_TRUE(spirvLocalVariables(std::vector<std::uint32_t>{0x07230203u, 0, 0}).empty());
    EXPECT_TRUE(spirvLocalVariables({}).empty());
}

}  // namespace
}  // namespace vantrel
