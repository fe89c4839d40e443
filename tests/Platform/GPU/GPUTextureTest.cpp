/*
 * Exercises textures and devices against a real GPU device: bytes uploaded with replaceRegion come
 * back through getBytes, render passes clear targets, and bad sizes or regions are refused. Clears
 * go through a command queue, whose command buffer must be committed and waited for before the
 * texture is read. The last tests check that devices are found by registry ID and that the preview
 * device works independently of the default one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/GPU/GPUCommandBuffer.hpp"

namespace vantrel {
namespace {

// Decodes a half by hand, so the clear test doesn't lean on the library's own conversion. A normal
// value is (1024 + mantissa) * 2^(exponent - 25): 0x3800 has exponent 14 and mantissa 0, giving
// 1024 * 2^-11 = 0.5. Exponent 0 means a subnormal, mantissa * 2^-24. Exponent 31 gets no special
// case, so the input must be finite.
float halfToFloat(std::uint16_t h) {
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    float value = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    return (h & 0x8000) ? -value : value;
}

// The bytes run 11, 48, 85, 122, 31 and so on. Because 37 is odd, they repeat only after 128
// bytes, so a row or pixel copied from the wrong offset shows up as a mismatch.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + 11) & 0x7f);  // finite halves and floats
    return bytes;
}

TEST(GPUTexture, EveryPixelFormatRoundTripsItsBytes) {
    auto device = GPUDevice::systemDefault();
    const GPUPixelFormat formats[] = {
        GPUPixelFormat::r8Unorm,         GPUPixelFormat::r16Float,    GPUPixelFormat::r32Float,
        GPUPixelFormat::rg16Float,       GPUPixelFormat::rgba8Unorm,  GPUPixelFormat::rgba8UnormSRGB,
        GPUPixelFormat::bgra8Unorm,      GPUPixelFormat::bgra8UnormSRGB, GPUPixelFormat::rgba16Float,
        GPUPixelFormat::rgba32Float,     GPUPixelFormat::depth32Float, GPUPixelFormat::depth32FloatStencil8,
        GPUPixelFormat::stencil8,
    };
    for (auto format : formats) {
        SCOPED_TRACE(gpuPixelFormatName(format));
        const bool depthOrStencil = gpuPixelFormatHasDepth(format) || gpuPixelFormatHasStencil(format);
        // Depth and stencil formats are asked for as render targets only; colour formats must also
        // be readable by shaders.
        const auto usage = depthOrStencil ? GPUTextureUsage::renderTarget
                                          : (GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget);
        if (format == GPUPixelFormat::stencil8 && !device->supportsPixelFormat(format, usage)) continue;  // optional in Vulkan
        ASSERT_TRUE(device->supportsPixelFormat(format, usage));
        auto texture = device->makeTexture({5, 3, format, usage, 1});
        const std::size_t rowBytes = 5 * gpuBytesPerPixel(format);
        auto bytes = pattern(rowBytes * 3);
        if (gpuPixelFormatHasDepth(format)) {  // depth is stored as floats in 0..1
            // The 15 pixels of the 5x3 texture get depths from 0 to 14/15, replacing the pattern
            // bytes, which could decode to floats outside that range.
            for (std::size_t i = 0; i < 15; ++i) {
                const float depth = static_cast<float>(i) / 15.0f;
                std::memcpy(bytes.data() + i * 4, &depth, 4);
            }
        }
        texture->replaceRegion({0, 0, 5, 3}, bytes.data(), rowBytes);
        // Read with a padded row, and a sub-region, to cover strides and offsets.
        std::vector<std::uint8_t> back(3 * (rowBytes + 8), 0xee);
        texture->getBytes(back.data(), rowBytes + 8, {0, 0, 5, 3});
        // Only the pixel bytes of each row are compared, since the last 8 bytes of every
        // destination row are padding.
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(0, std::memcmp(back.data() + row * (rowBytes + 8), bytes.data() + row * rowBytes, rowBytes));
        }
        const std::size_t pixel = gpuBytesPerPixel(format);
        std::vector<std::uint8_t> one(pixel);
        // This is the last pixel, at x 4 and y 2. With 4 bytes a pixel it starts at 2 * 20 + 4 * 4
        // = 56 in the tightly packed source.
        texture->getBytes(one.data(), pixel, {4, 2, 1, 1});
        EXPECT_EQ(0, std::memcmp(one.data(), bytes.data() + 2 * rowBytes + 4 * pixel, pixel));
    }
}

TEST(GPUTexture, RowsCanTravelInReversedOrder) {
    auto device = GPUDevice::systemDefault();
    auto texture = device->makeTexture({2, 4, GPUPixelFormat::r8Unorm, GPUTextureUsage::shaderRead, 1});
    const std::uint8_t rows[] = {10, 11, 20, 21, 30, 31, 40, 41};
    // The first source row lands in the region's last row, so 10, 11 go to y 2. Flipping against
    // the texture's height of 4 would have put them at y 3.
    texture->replaceRegion({0, 0, 2, 3}, rows, 2, GPURowOrder::reversed);  // the region's rows, not the texture's
    // Reversing a single row changes nothing, so 40, 41 stay at y 3.
    texture->replaceRegion({0, 3, 2, 1}, rows + 6, 2, GPURowOrder::reversed);
    std::uint8_t stored[8] = {};
    texture->getBytes(stored, 2, {0, 0, 2, 4});
    EXPECT_EQ(std::vector<std::uint8_t>(stored, stored + 8), (std::vector<std::uint8_t>{30, 31, 20, 21, 10, 11, 40, 41}));
    // Reading back reversed, into padded rows, restores the order given.
    std::uint8_t back[12];
    std::memset(back, 0xee, sizeof back);
    // Rows hold 2 bytes but start 4 apart, so the pixels fall at 0, 4 and 8 and the bytes between
    // them are padding.
    texture->getBytes(back, 4, {0, 0, 2, 3}, GPURowOrder::reversed);
    EXPECT_EQ(std::vector<std::uint8_t>({back[0], back[1], back[4], back[5], back[8], back[9]}),
              (std::vector<std::uint8_t>{10, 11, 20, 21, 30, 31}));
    // Padding between rows must keep what the caller had there.
    EXPECT_EQ(back[2], 0xee);
}

TEST(GPUTexture, ClearsRenderTargetsOfEachColourFormat) {
    auto device = GPUDevice::systemDefault();
    auto queue = device->makeCommandQueue();
    struct Case {
        GPUPixelFormat format;
        std::vector<float> expected;  // channels in memory order
    };
    // The clear colour is given as red, green, blue, alpha whatever the format. BGRA therefore
    // expects 0.75 first, and formats with fewer channels keep only the leading ones.
    const Case cases[] = {
        {GPUPixelFormat::rgba8Unorm, {0.25f, 0.5f, 0.75f, 1.0f}},
        {GPUPixelFormat::bgra8Unorm, {0.75f, 0.5f, 0.25f, 1.0f}},
        {GPUPixelFormat::rgba16Float, {0.25f, 0.5f, 0.75f, 1.0f}},
        {GPUPixelFormat::rg16Float, {0.25f, 0.5f}},
        {GPUPixelFormat::r32Float, {0.25f}},
        {GPUPixelFormat::rgba32Float, {0.25f, 0.5f, 0.75f, 1.0f}},
        {GPUPixelFormat::r8Unorm, {0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(gpuPixelFormatName(c.format));
        auto texture = device->makeTexture({4, 4, c.format, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        auto commands = queue->commandBuffer();
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0] = {texture, nullptr, GPULoadAction::clear, GPUStoreAction::store, {0.25, 0.5, 0.75, 1.0}};
        // The pass has no draws: its load action alone clears the target, and the store action
        // keeps the result for getBytes.
        commands->renderCommandEncoder(pass)->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
        EXPECT_EQ(commands->status(), GPUCommandBuffer::Status::completed);
        std::vector<std::uint8_t> pixel(gpuBytesPerPixel(c.format));
        texture->getBytes(pixel.data(), pixel.size(), {3, 3, 1, 1});
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            float value = 0;
            // The channel width follows from the pixel size: rgba16Float has 8 bytes for 4
            // channels, so 2 each and a half to decode, while r32Float has 4 bytes for 1 channel
            // and is copied as a float.
            const std::size_t channelBytes = pixel.size() / c.expected.size();
            if (channelBytes == 1) value = pixel[i] / 255.0f;
            if (channelBytes == 2) {
                std::uint16_t h;
                std::memcpy(&h, pixel.data() + 2 * i, 2);
                value = halfToFloat(h);
            }
            if (channelBytes == 4) std::memcpy(&value, pixel.data() + 4 * i, 4);
            // The tolerance covers 8-bit rounding, which errs by up to 1/510 or about 0.002: 0.25
            // is stored as 64, which reads back as 0.251.
            EXPECT_NEAR(value, c.expected[i], 0.003) << "channel " << i;
        }
    }
}

TEST(GPUTexture, RefusesBadSizesAndRegions) {
    auto device = GPUDevice::systemDefault();
    EXPECT_THROW(device->makeTexture({0, 4, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1}), GPUError);
    // The cast gets an arbitrary number past the type system, so makeTexture has to check the
    // format itself.
    EXPECT_THROW(device->makeTexture({4, 4, static_cast<GPUPixelFormat>(3), GPUTextureUsage::shaderRead, 1}), GPUError);
    auto texture = device->makeTexture({4, 4, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    std::vector<std::uint8_t> bytes(64);
    struct Case {
        const char* name;
        GPURegion region;
        std::size_t bytesPerRow;
    };
    // A full row of this 4x4 texture takes 16 bytes, so 12 are too few for four pixels. In the
    // last case 0xffffffff + 2 wraps to 1 in 32 bits, which a plain test of origin plus width
    // against 4 would accept.
    const Case cases[] = {
        {"past the right edge", {2, 0, 3, 1}, 16},
        {"past the bottom", {0, 3, 1, 2}, 16},
        {"empty", {0, 0, 0, 0}, 16},
        {"rows too short", {0, 0, 4, 1}, 12},
        {"overflowing origin", {0xffffffffu, 0, 2, 1}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_THROW can't look inside the exception, so the error's kind is checked in a catch
        // block.
        try {
            texture->replaceRegion(c.region, bytes.data(), c.bytesPerRow);
            ADD_FAILURE() << "accepted";
        } catch (const GPUError& e) {
            EXPECT_EQ(e.kind(), GPUError::Kind::invalidArgument);
        }
        EXPECT_THROW(texture->getBytes(bytes.data(), c.bytesPerRow, c.region), GPUError);
    }
}

TEST(GPUDevice, RegistryHandsOutOneDevicePerID) {
    auto device = GPUDevice::systemDefault();
    EXPECT_NE(device->registryID(), 0u);
    EXPECT_EQ(GPUDevice::deviceWithRegistryID(device->registryID()), device);
    // An unknown ID gives a null pointer, not an exception.
    EXPECT_EQ(GPUDevice::deviceWithRegistryID(device->registryID() + 2), nullptr);
    EXPECT_TRUE(device->supportsTextureSampleCount(1));
    EXPECT_TRUE(device->supportsTextureSampleCount(4));
    // Vulkan sample counts are powers of two, so 3 can't be supported.
    EXPECT_FALSE(device->supportsTextureSampleCount(3));
}

// Previews render on a second device of the same GPU, with its own queue and its own ID.
TEST(GPUDevice, ThePreviewDeviceIsASecondDeviceOfTheSameGPU) {
    auto main = GPUDevice::systemDefault();
    auto preview = GPUDevice::previewDevice();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(GPUDevice::previewDevice(), preview);
    EXPECT_NE(preview, main);
    EXPECT_NE(preview->registryID(), main->registryID());
    EXPECT_NE(preview->registryID(), 0u);
    EXPECT_EQ(GPUDevice::deviceWithRegistryID(preview->registryID()), preview);
    // With the preview device present, the main device must still be found by its ID and stay the
    // default.
    EXPECT_EQ(GPUDevice::deviceWithRegistryID(main->registryID()), main);
    EXPECT_EQ(GPUDevice::systemDefault(), main);
    EXPECT_EQ(preview->name(), main->name());

    // Its textures are its own and carry its ID, so work that finds a device by texture finds it.
    auto texture = preview->makeTexture({2, 1, GPUPixelFormat::rgba8Unorm,
                                         GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    EXPECT_EQ(texture->deviceRegistryID(), preview->registryID());
    const std::uint8_t pixels[8] = {10, 20, 30, 255, 40, 50, 60, 255};
    texture->replaceRegion({0, 0, 2, 1}, pixels, 8);
    GPUCommandQueue queue(preview);
    auto commandBuffer = queue.commandBuffer();
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    pass.colorAttachments[0].loadAction = GPULoadAction::clear;
    pass.colorAttachments[0].clearColor = {1, 0, 0, 1};
    // The render area limits the clear to the right-hand pixel, so the left one must keep its
    // uploaded 10, 20, 30, 255.
    pass.renderArea = GPURegion{1, 0, 1, 1};
    commandBuffer->renderCommandEncoder(pass)->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    std::uint8_t read[8] = {};
    texture->getBytes(read, 8, {0, 0, 2, 1});
    EXPECT_EQ(std::vector<std::uint8_t>(read, read + 8), (std::vector<std::uint8_t>{10, 20, 30, 255, 255, 0, 0, 255}));
}

}  // namespace
}  // namespace vantrel
