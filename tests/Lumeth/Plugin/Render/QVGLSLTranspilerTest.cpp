#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"

#include <gtest/gtest.h>

#include <iostream>

namespace vantrel {
namespace {

constexpr const char* kStripes =
    "void mainImage( out vec4 fragColor, in vec2 fragCoord ) {\n"
    "    vec2 uv = fragCoord / iResolution.xy;\n"
    "    fragColor = vec4(uv, 0.5, 1.0);\n"
    "}\n";

TEST(QVGLSLTranspiler, Smoke) {
    auto result = QVTranspileGLSL(kStripes);
    ASSERT_TRUE(result->succeeded()) << result->errorLog().value_or("");
    std::cout << *result->msl() << std::endl;
}

}  // namespace
}  // namespace vantrel
