#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Platform/GPU/GPUBuiltinShaders.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/ShaderCompiler/ShaderCompiler.hpp"

namespace vantrel {
namespace {

using RGBA = std::array<std::uint8_t, 4>;

// Uniform values steering branches, a loop bound and values copied into an array: what a software
// driver would specialise a shader on. The picture must follow the values of each draw.
constexpr const char* kSteeredShader = R"glsl(
layout(location = 0) out vec4 outColor;
layout(std140, binding = %BINDING%) uniform Values {
  vec4 color;
  vec4 weights[4];
  int mode;
  int count;
};
layout(std140, binding = 2) uniform Tint { vec4 tint; };
void main() {
  float slots[4];
  for (int i = 0; i < 4; ++i) slots[i] = weights[i].x;
  float sum = 0.0;
  for (int i = 0; i < count; ++i) sum += slots[i];
  if (mode == 1) outColor = vec4(color.rgb * sum, 1.0);
  else outColor = tint;
}
)glsl";

struct Values {
    float color[4];
    float weights[4][4];
    std::int32_t mode;
    std::int32_t count;
    std::int32_t pad[2];
};

std::shared_ptr<GPURenderPipelineState> steeredPipeline(GPUDevice& device, std::uint32_t binding) {
    std::string text = kSteeredShader;
    text.replace(text.find("%BINDING%"), 9, std::to_string(binding));
    const auto compiled = compileFragmentGLSLToSPIRV(text);
    EXPECT_TRUE(compiled.succeeded()) << compiled.errorLog;
    GPURenderPipelineDescriptor descriptor;
    descriptor.vertex = gpuBuiltinShader(GPUBuiltinShader::fullScreenVertex);
    descriptor.fragment = GPUShaderFunction{compiled.words, "main"};
    return device.makeRenderPipelineState(descriptor);
}

// Each draw's values decide its picture, whether the draws share a command buffer or not, and
// whichever binding the block has (binding 31 is the one the layer keeps for itself on a CPU
// device, where it falls back to another form).
TEST(GPUUniformBlock, EveryDrawReadsItsOwnValues) {
    auto device = GPUDevice::systemDefault();
    auto queue = device->makeCommandQueue();
    struct Case {
        std::int32_t mode, count;
        RGBA expected;
    };
    const Case cases[] = {
        {1, 1, {20, 40, 60, 255}},     // color * 1
        {1, 3, {120, 240, 255, 255}},  // color * (1 + 2 + 3), clamped
        {0, 2, {255, 128, 0, 255}},    // the tint
        {1, 2, {60, 120, 180, 255}},   // color * (1 + 2)
    };
    for (const std::uint32_t binding : {0u, 31u}) {
        SCOPED_TRACE(binding);
        auto pipeline = steeredPipeline(*device, binding);
        std::vector<std::shared_ptr<GPUTexture>> targets;
        auto shared = queue->commandBuffer();
        for (const bool oneCommandBuffer : {false, true}) {
            for (const auto& c : cases) {
                Values values{{20 / 255.0f, 40 / 255.0f, 60 / 255.0f, 1.0f}, {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}}, c.mode, c.count, {}};
                const float tint[4] = {1.0f, 0.5f, 0.0f, 1.0f};
                auto target = device->makeTexture({2, 2, GPUPixelFormat::rgba8Unorm,
                                                   GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
                targets.push_back(target);
                auto own = oneCommandBuffer ? nullptr : queue->commandBuffer();
                auto& commands = oneCommandBuffer ? *shared : *own;
                GPURenderPassDescriptor pass;
                pass.colorAttachments[0] = {target, nullptr, GPULoadAction::clear, GPUStoreAction::store, {}};
                auto encoder = commands.renderCommandEncoder(pass);
                encoder->setRenderPipelineState(pipeline);
                encoder->setFragmentBytes(&values, sizeof values, binding);
                encoder->setFragmentBytes(tint, sizeof tint, 2);
                encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
                encoder->endEncoding();
                if (own) {
                    own->commit();
                    own->waitUntilCompleted();
                }
            }
        }
        shared->commit();
        shared->waitUntilCompleted();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            RGBA pixel{};
            targets[i]->getBytes(pixel.data(), 4, {1, 1, 1, 1});
            EXPECT_EQ(pixel, cases[i % std::size(cases)].expected) << "draw " << i;
        }
    }
}

}  // namespace
}  // namespace vantrel
