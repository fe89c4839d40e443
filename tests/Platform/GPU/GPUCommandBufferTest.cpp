/*
 * Draws, copies and computes on the system's default GPU device and compares the pixels or bytes
 * read back with exact values. The path is the same throughout: a command buffer comes from the
 * queue, an encoder records into it and is ended, the buffer is committed, and the results are
 * read once the work is complete. The fixture supplies the device, the queue and helpers for
 * targets, pipelines and single pixels. Other tests check that misuse throws GPUError while
 * recording, before anything is submitted.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Platform/GPU/GPUBuiltinShaders.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"

namespace vantrel {
namespace {

using RGBA = std::array<std::uint8_t, 4>;

class GPUCommandBufferTest : public ::testing::Test {
protected:
    // The device must stay declared before the queue, because members are initialised in this
    // order and the queue is made from the device.
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    std::shared_ptr<GPUCommandQueue> queue = device->makeCommandQueue();

    // A single-sample target may also be sampled by shaders. A multisampled one is only rendered
    // to, and its content is seen by resolving it into a single-sample texture.
    std::shared_ptr<GPUTexture> target(std::uint32_t width, std::uint32_t height, std::uint32_t samples = 1) {
        return device->makeTexture({width, height, GPUPixelFormat::rgba8Unorm,
                                    samples == 1 ? (GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget)
                                                 : GPUTextureUsage::renderTarget,
                                    samples});
    }
    // Topology and depth format keep the descriptor's defaults, so tests that need a plain
    // triangle or a stencil fill in a descriptor themselves.
    std::shared_ptr<GPURenderPipelineState> pipeline(GPUBuiltinShader fragment, std::uint32_t samples = 1,
                                                     GPUBlendMode blend = GPUBlendMode::none) {
        GPURenderPipelineDescriptor descriptor;
        descriptor.vertex = gpuBuiltinShader(GPUBuiltinShader::fullScreenVertex);
        descriptor.fragment = gpuBuiltinShader(fragment);
        descriptor.sampleCount = samples;
        descriptor.blendMode = blend;
        return device->makeRenderPipelineState(descriptor);
    }
    // Reads a region of one pixel, whose row is 4 bytes long. Rows count from the top, so y = 0 is
    // the upper edge.
    static RGBA pixel(const GPUTexture& texture, std::uint32_t x, std::uint32_t y) {
        RGBA out{};
        texture.getBytes(out.data(), 4, {x, y, 1, 1});
        return out;
    }
};

TEST_F(GPUCommandBufferTest, DrawsUniformBytesAndSampledTextures) {
    auto source = target(2, 2);
    const RGBA pixels[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 255}};
    // A row is 2 pixels of 4 bytes, hence the stride of 8. Four different colours make a flipped
    // or swapped axis show up below.
    source->replaceRegion({0, 0, 2, 2}, pixels, 8);
    auto solid = target(2, 2);
    auto inverted = target(2, 2);
    auto commands = queue->commandBuffer();
    {
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0] = {solid, nullptr, GPULoadAction::clear, GPUStoreAction::store, {}};
        auto encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline(GPUBuiltinShader::solidColorFragment));
        const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        encoder->setFragmentBytes(color, sizeof color, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
    }
    {
        GPURenderPassDescriptor pass;
        // The old content need not be loaded or cleared, because the full-screen quad writes every
        // pixel.
        pass.colorAttachments[0] = {inverted, nullptr, GPULoadAction::dontCare, GPUStoreAction::store, {}};
        auto encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline(GPUBuiltinShader::invertFragment));
        encoder->setFragmentTexture(source, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    }  // ending by scope
    commands->commit();
    commands->waitUntilCompleted();
    // Green 0.5 is 127.5 in 8 bits and is expected rounded up to 128.
    EXPECT_EQ(pixel(*solid, 1, 1), (RGBA{255, 128, 0, 255}));
    // Rows stay top-down through upload, sampling and read-back.
    EXPECT_EQ(pixel(*inverted, 0, 0), (RGBA{0, 255, 255, 255}));
    EXPECT_EQ(pixel(*inverted, 1, 0), (RGBA{255, 0, 255, 255}));
    EXPECT_EQ(pixel(*inverted, 0, 1), (RGBA{255, 255, 0, 255}));
    // Each colour channel becomes 255 minus itself (10, 20, 30 give 245, 235, 225), while alpha
    // stays at 255.
    EXPECT_EQ(pixel(*inverted, 1, 1), (RGBA{245, 235, 225, 255}));
}

TEST_F(GPUCommandBufferTest, EmptyTextureSlotReadsTransparentBlack) {
    auto out = target(1, 1);
    auto commands = queue->commandBuffer();
    GPURenderPassDescriptor pass;
    // The target is cleared to opaque white, so the zeros expected below can only come from the
    // draw reading the slot where no texture was set.
    pass.colorAttachments[0] = {out, nullptr, GPULoadAction::clear, GPUStoreAction::store, {1, 1, 1, 1}};
    auto encoder = commands->renderCommandEncoder(pass);
    encoder->setRenderPipelineState(pipeline(GPUBuiltinShader::texturePassthroughFragment));
    encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(pixel(*out, 0, 0), (RGBA{0, 0, 0, 0}));
}

TEST_F(GPUCommandBufferTest, MultisampledPassResolvesIntoSingleSampleTexture) {
    // A triangle over half of a 4x4 target: pixels on its diagonal edge are partly covered and
    // resolve to a mix; pixels fully inside or outside stay pure.
    const std::uint32_t samples = 4;
    auto msaa = target(4, 4, samples);
    auto resolved = target(4, 4);
    // Built by hand because the fixture's helper does not set the topology, which here has to
    // match the triangle drawn below.
    GPURenderPipelineDescriptor descriptor;
    descriptor.vertex = gpuBuiltinShader(GPUBuiltinShader::fullScreenVertex);
    descriptor.fragment = gpuBuiltinShader(GPUBuiltinShader::solidColorFragment);
    descriptor.sampleCount = samples;
    descriptor.topology = GPUPrimitiveType::triangle;
    auto triangle = device->makeRenderPipelineState(descriptor);
    auto commands = queue->commandBuffer();
    GPURenderPassDescriptor pass;
    // The multisampled texture cannot be read back, so the pass resolves it into the single-sample
    // one at its end.
    pass.colorAttachments[0] = {msaa, resolved, GPULoadAction::clear, GPUStoreAction::multisampleResolve, {0, 0, 0, 1}};
    auto encoder = commands->renderCommandEncoder(pass);
    encoder->setRenderPipelineState(triangle);
    const float white[4] = {1, 1, 1, 1};
    encoder->setFragmentBytes(white, sizeof white, 0);
    // Vertices 0, 1, 2 of the quad: bottom-left, top-left, bottom-right.
    encoder->drawPrimitives(GPUPrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(pixel(*resolved, 0, 3), (RGBA{255, 255, 255, 255}));  // inside, bottom-left
    EXPECT_EQ(pixel(*resolved, 3, 0), (RGBA{0, 0, 0, 255}));        // outside, top-right
    int partial = 0;
    // The triangle's long edge runs from the top-left to the bottom-right corner, which is through
    // the pixels (i, i). How much of each is covered depends on the sample positions, so one mixed
    // value is enough.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const auto value = pixel(*resolved, i, i)[0];
        if (value > 0 && value < 255) ++partial;
    }
    EXPECT_GT(partial, 0) << "the diagonal edge should be antialiased";
    // The refusal has to come before any byte is written, since the destination is null.
    EXPECT_THROW(target(4, 4, samples)->getBytes(nullptr, 16, {0, 0, 1, 1}), GPUError);
}

TEST_F(GPUCommandBufferTest, ResolveNeedsMatchingSingleSampleTexture) {
    auto msaa = target(4, 4, 4);
    auto commands = queue->commandBuffer();
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0] = {msaa, target(2, 2), GPULoadAction::clear, GPUStoreAction::multisampleResolve, {}};
    EXPECT_THROW(commands->renderCommandEncoder(pass), GPUError);
    // With the resolve action kept, leaving out the resolve texture is as wrong as the 2x2 one
    // that does not fit the 4x4 source.
    pass.colorAttachments[0].resolveTexture = nullptr;
    EXPECT_THROW(commands->renderCommandEncoder(pass), GPUError);
}

TEST_F(GPUCommandBufferTest, ARenderAreaClearsDrawsAndResolvesOnlyItsPixels) {
    // A white target; a multisampled pass over the area of columns 1-2 and row 1 clears it black,
    // draws red over the whole viewport and resolves only there.
    auto resolved = target(4, 3);
    // 4 * 3 = 12 pixels, in rows of 16 bytes.
    const std::vector<RGBA> white(12, RGBA{255, 255, 255, 255});
    resolved->replaceRegion({0, 0, 4, 3}, white.data(), 16);
    auto msaa = target(4, 3, 4);
    auto commands = queue->commandBuffer();
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0] = {msaa, resolved, GPULoadAction::clear, GPUStoreAction::multisampleResolve, {0, 0, 0, 1}};
    pass.renderArea = GPURegion{1, 1, 2, 1};
    {
        auto encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline(GPUBuiltinShader::solidColorFragment, 4));
        const float red[4] = {1, 0, 0, 1};
        encoder->setFragmentBytes(red, sizeof red, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    }
    commands->commit();
    commands->waitUntilCompleted();
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Pixels outside the area must keep the uploaded white: black there would mean that
            // the clear spread, red that the draw or the resolve did.
            const bool inside = y == 1 && (x == 1 || x == 2);
            EXPECT_EQ(pixel(*resolved, x, y), inside ? (RGBA{255, 0, 0, 255}) : (RGBA{255, 255, 255, 255}))
                << x << "," << y;
        }
    }

    // An area that leaves the textures, or holds no pixel, is refused.
    for (const GPURegion& area : {GPURegion{3, 0, 2, 1}, GPURegion{0, 2, 1, 2}, GPURegion{1, 1, 0, 1},
                                  GPURegion{0xffffffffu, 0, 2, 1}}) {
        // The target is 4 by 3. The first area ends at column 3 + 2 = 5, the second at row 2 + 2 =
        // 4, and the third has no width. In the last, 0xffffffff + 2 wraps to 1 in 32 bits, so a
        // bounds check that simply added the two would let it through.
        auto more = queue->commandBuffer();
        pass.renderArea = area;
        EXPECT_THROW(more->renderCommandEncoder(pass), GPUError) << area.x << "," << area.y;
    }
}

TEST_F(GPUCommandBufferTest, StencilMasksSecondDraw) {
    // First draw writes stencil 1 under the left half (via the scissor); the second draws only
    // where the stencil equals 1.
    auto color = target(4, 2);
    auto stencil = device->makeTexture({4, 2, GPUPixelFormat::depth32FloatStencil8, GPUTextureUsage::renderTarget, 1});
    // Both pipelines name the depth-stencil format of the pass's attachment, since they are used
    // within the same pass; only the stencil settings differ.
    auto make = [&](GPUStencilDescriptor s) {
        GPURenderPipelineDescriptor descriptor;
        descriptor.vertex = gpuBuiltinShader(GPUBuiltinShader::fullScreenVertex);
        descriptor.fragment = gpuBuiltinShader(GPUBuiltinShader::solidColorFragment);
        descriptor.depthStencilFormat = GPUPixelFormat::depth32FloatStencil8;
        descriptor.stencilTest = true;
        descriptor.stencil = s;
        return device->makeRenderPipelineState(descriptor);
    };
    GPUStencilDescriptor write;
    write.depthStencilPass = GPUStencilOperation::replace;
    GPUStencilDescriptor test;
    test.compare = GPUCompareFunction::equal;
    auto commands = queue->commandBuffer();
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0] = {color, nullptr, GPULoadAction::clear, GPUStoreAction::store, {0, 0, 0, 1}};
    // Only the texture is given, so loading and clearing follow the attachment's defaults. The
    // test relies on the right half not starting out with stencil 1.
    pass.depthStencilAttachment = GPURenderPassDepthStencilAttachment{stencil};
    auto encoder = commands->renderCommandEncoder(pass);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    encoder->setRenderPipelineState(make(write));
    // Set once for both draws: the first stores this 1 through the replace operation, and the
    // second compares the stored value with it after the pipeline change.
    encoder->setStencilReferenceValue(1);
    encoder->setScissorRect({0, 0, 2, 2});
    encoder->setFragmentBytes(red, sizeof red, 0);
    encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    encoder->setRenderPipelineState(make(test));
    // The scissor is opened to the full width again, so that only the stencil can keep green out
    // of the right half.
    encoder->setScissorRect({0, 0, 4, 2});
    encoder->setFragmentBytes(green, sizeof green, 0);
    encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    EXPECT_EQ(pixel(*color, 1, 1), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(pixel(*color, 3, 1), (RGBA{0, 0, 0, 255}));
}

// Reading a texture waits for the work committed before it, also when an earlier command buffer
// was already waited for (which leaves the queue idle only up to that one), and a later wait finds
// the finished work done.
TEST_F(GPUCommandBufferTest, ReadsWaitForWorkCommittedSinceTheLastWait) {
    // The colour is taken as a reference to an array of four floats, so sizeof gives 16 bytes; as
    // a plain pointer parameter it would give the size of a pointer. The committed buffer is
    // returned so that the caller decides when to wait for it.
    const auto drawSolid = [&](const std::shared_ptr<GPUTexture>& texture, const float (&color)[4]) {
        auto commands = queue->commandBuffer();
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0] = {texture, nullptr, GPULoadAction::dontCare, GPUStoreAction::store, {}};
        auto encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline(GPUBuiltinShader::solidColorFragment));
        encoder->setFragmentBytes(color, sizeof color, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commands->commit();
        return commands;
    };
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    auto first = target(8, 8);
    // The larger texture gives the second draw more work, so a read that did not wait would be
    // more likely to find it unfinished.
    auto second = target(1024, 1024);
    auto waited = drawSolid(first, red);
    waited->waitUntilCompleted();
    auto pending = drawSolid(second, blue);
    // Nothing waits between the commit and this read, so the read itself must wait. The last pixel
    // is checked.
    EXPECT_EQ(pixel(*second, 1023, 1023), (RGBA{0, 0, 255, 255}));
    pending->waitUntilCompleted();
    EXPECT_EQ(pending->status(), GPUCommandBuffer::Status::completed);
    auto again = drawSolid(first, blue);
    device->waitIdle();
    EXPECT_EQ(pixel(*first, 7, 7), (RGBA{0, 0, 255, 255}));
    // The device is already idle, so this wait must simply return and leave the result as it is.
    again->waitUntilCompleted();
    EXPECT_EQ(pixel(*first, 0, 0), (RGBA{0, 0, 255, 255}));
}

TEST_F(GPUCommandBufferTest, BlitsBetweenTexturesAndBuffers) {
    auto source = target(4, 4);
    std::vector<std::uint8_t> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    auto upload = device->makeBuffer(bytes.size());
    std::memcpy(upload->contents(), bytes.data(), bytes.size());
    auto destination = target(4, 4);
    auto readback = device->makeBuffer(16);
    auto filled = device->makeBuffer(8);

    auto commands = queue->commandBuffer();
    auto blit = commands->blitCommandEncoder();
    // The order matters: each copy reads what the one before wrote, from buffer to source, source
    // to destination and destination to the read-back buffer.
    blit->copyBufferToTexture(upload, 0, source, {0, 0, 4, 4});
    // Takes the 2x2 block whose corner is (1, 1) and places its corner at (0, 2), where the next
    // copy picks it up.
    blit->copyTexture(source, {1, 1, 2, 2}, destination, 0, 2);
    blit->copyTextureToBuffer(destination, {0, 2, 2, 2}, readback, 0);
    blit->fillBuffer(filled, 4, 4, 0xab);
    // The block would end at 3 + 2 = 5 in a texture 4 wide. The encoder stays usable after the
    // refusal, as the copies already recorded are still submitted below.
    EXPECT_THROW(blit->copyTexture(source, {3, 3, 2, 2}, destination, 0, 0), GPUError);
    // Bytes 2 to 5 lie within the buffer of 8; the fill is refused because its offset is not a
    // multiple of 4.
    EXPECT_THROW(blit->fillBuffer(filled, 2, 4, 0), GPUError);
    blit->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    const auto* out = static_cast<const std::uint8_t*>(readback->contents());
    // Row 0 of the copy is source row 1, pixels 1 and 2 (bytes 20..27); row 1 is source row 2.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i], 20 + i);
        // Source row 2 starts at byte 32 and pixel 1 at 36. The read-back packs rows of two
        // pixels, so the second row begins at byte 8.
        EXPECT_EQ(out[8 + i], 36 + i);
    }
    const auto* fill = static_cast<const std::uint8_t*>(filled->contents());
    // The fill starts at byte 4, so the byte just before it must still be 0.
    EXPECT_EQ(fill[3], 0);
    EXPECT_EQ(fill[4], 0xab);
    EXPECT_EQ(fill[7], 0xab);
}

TEST_F(GPUCommandBufferTest, ComputePipelineWritesStorageTexture) {
    // The size is deliberately no multiple of 8, so the last groups reach past the image's edge.
    auto image = device->makeTexture({10, 9, GPUPixelFormat::rgba8Unorm,
                                      GPUTextureUsage::shaderRead | GPUTextureUsage::shaderWrite, 1});
    std::vector<RGBA> pixels(90, RGBA{200, 100, 0, 255});
    image->replaceRegion({0, 0, 10, 9}, pixels.data(), 40);
    auto compute = device->makeComputePipelineState(gpuBuiltinShader(GPUBuiltinShader::invertImageCompute), "invert");
    EXPECT_EQ(compute->threadExecutionWidth(), 8u);
    auto commands = queue->commandBuffer();
    auto encoder = commands->computeCommandEncoder();
    encoder->setComputePipelineState(compute);
    encoder->setTexture(image, 0);
    // Groups are 8 wide, so 10 columns need two of them: one would stop at column 7 and leave
    // pixel (9, 8) as it was.
    encoder->dispatchThreadgroups(2, 2);
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    // 255 minus 200, 100 and 0 gives 55, 155 and 255, and alpha stays. The shader reads and writes
    // the same image, so a pixel handled twice would show its old colour.
    EXPECT_EQ(pixel(*image, 9, 8), (RGBA{55, 155, 255, 255}));
    EXPECT_EQ(pixel(*image, 0, 0), (RGBA{55, 155, 255, 255}));
}

TEST_F(GPUCommandBufferTest, RefusesMisuse) {
    GPURenderPipelineDescriptor bad;
    bad.vertex = gpuBuiltinShader(GPUBuiltinShader::fullScreenVertex);
    bad.fragment.spirv = {0x07230203, 1, 2};  // a header and nothing else
    EXPECT_THROW(device->makeRenderPipelineState(bad), GPUError);
    auto commands = queue->commandBuffer();
    GPURenderPassDescriptor empty;
    // A pass without any attachment has nothing to render to.
    EXPECT_THROW(commands->renderCommandEncoder(empty), GPUError);
    auto sampledOnly = device->makeTexture({2, 2, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    GPURenderPassDescriptor pass;
    // This texture was made for sampling only, without the renderTarget usage that an attachment
    // needs.
    pass.colorAttachments[0].texture = sampledOnly;
    EXPECT_THROW(commands->renderCommandEncoder(pass), GPUError);
    // The refused passes must leave no encoder open, or this commit could not go through. Once
    // committed, the buffer takes no new encoder, and even with nothing recorded it must reach the
    // completed status.
    commands->commit();
    EXPECT_THROW(commands->blitCommandEncoder(), GPUError);
    commands->waitUntilCompleted();
    EXPECT_EQ(commands->status(), GPUCommandBuffer::Status::completed);
}

}  // namespace
}  // namespace vantrel
