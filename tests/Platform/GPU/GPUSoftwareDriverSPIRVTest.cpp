#include "Platform/GPU/GPUSoftwareDriverSPIRV.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Platform/ShaderCompiler/ShaderCompiler.hpp"

namespace vantrel {
namespace {

// The uniform block and output every case shares; `body` completes the shader.
std::vector<std::uint32_t> fragment(const std::string& body) {
    const std::string text = "layout(location = 0) out vec4 outColor;\n"
                             "layout(std140, binding = 0) uniform Values { vec4 color; int mode; int count; };\n" +
                             body;
    const auto compiled = compileFragmentGLSLToSPIRV(text);
    EXPECT_TRUE(compiled.succeeded()) << compiled.errorLog;
    return compiled.words;
}

// A module keeps its uniform blocks as they are unless a branch or a switch may depend on a uniform
// value (which the driver would specialise the shader on at every draw) or it has a loop (where the
// driver reads the blocks faster through the hidden zero); then its blocks are read through the
// hidden zero.
TEST(GPUSoftwareDriverSPIRV, OnlyUniformsThatSteerControlFlowAreHidden) {
    struct Case {
        const char* name;
        const char* body;
        bool rewritten;
    };
    const Case cases[] = {
        {"a branch on a uniform", "void main() { outColor = vec4(0.0); if (mode == 1) outColor = color; }\n", true},
        {"a loop bounded by a uniform",
         "void main() { outColor = vec4(0.0); for (int i = 0; i < count; ++i) outColor += color; }\n", true},
        {"a switch on a uniform",
         "void main() { switch (mode) { case 1: outColor = color; break; default: outColor = vec4(1.0); } }\n", true},
        {"a loop of constant length",
         "void main() { outColor = vec4(0.0); for (int i = 0; i < 3; ++i) outColor += color; }\n", true},
        {"uniforms in arithmetic, branches on the pixel",
         "void main() { outColor = color * 2.0; if (gl_FragCoord.x > 1.0) outColor.r = 0.0; }\n", false},
        {"a constant alpha beside uniform colour, tested after a function wrote it",
         "void paint(inout vec4 c) { c = vec4(color.rgb, 1.0); }\n"
         "void main() { vec4 c = vec4(0.0); paint(c); float a = clamp(c.a, 0.0, 1.0);\n"
         "  if (a >= 1.0) outColor = c; else outColor = vec4(0.5); }\n",
         false},
        {"a uniform colour tested after a function wrote it",
         "void paint(inout vec4 c) { c = color; }\n"
         "void main() { vec4 c = vec4(0.0); paint(c); if (c.a >= 1.0) outColor = c; else outColor = vec4(0.5); }\n",
         true},
        {"a uniform through a parameter, a local and a result",
         "float twice(float x) { float y = x * 2.0; return y; }\n"
         "void main() { outColor = vec4(0.0); if (twice(color.g) > 0.5) outColor = vec4(1.0); }\n",
         true},
        {"a uniform through a global and a shuffle",
         "vec3 kept;\n"
         "void main() { kept = color.bgr; outColor = vec4(0.0); if (kept.z > 0.5) outColor = vec4(1.0); }\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = fragment(c.body);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(gpuSPIRVForSoftwareDriver(words, true) != words, c.rewritten);
    }
}

}  // namespace
}  // namespace vantrel
