/*
 * Checks the steps between a picture file and its use: mapping a point in a quadrilateral to
 * picture coordinates, sampling a reduced alpha mask, decoding to a texture and keeping textures
 * in a cache. The caller owns the cache and passes it to each texture request, where path and
 * surface encoding together decide which entry is used. An unreadable picture has two outcomes:
 * alpha sampling treats it as opaque, while the texture request returns null.
 */
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Foundation/Logger.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

using testing::TemporaryFolder;

TEST(SkorraInvBilinear, FindsThePicturePointInsideTheQuadrilateral) {
    using simd::float2;
    // The corners go round the shape: a is (0, 0) in the picture, b is (1, 0), c is (1, 1) and d
    // is (0, 1).
    const float2 a{0, 0}, b{10, 0}, c{10, 10}, d{0, 10};
    // A trapezoid whose sides a-d and b-c are parallel (the equation in v is linear) and a general
    // quadrilateral.
    const float2 ta{0, 0}, tb{10, 2}, tc{10, 8}, td{0, 10};
    const float2 qa{0, 0}, qb{12, 1}, qc{9, 11}, qd{-1, 8};
    struct Case {
        const char* name;
        float2 p, a, b, c, d;
        bool inside;
        float2 uv;
    };
    // At x 5 the trapezoid reaches from y 1 to y 9, so (5, 5) is halfway in both directions and
    // (5, 0.5) is just outside.
    const Case cases[] = {
        {"square, corner a", {0, 0}, a, b, c, d, true, {0, 0}},
        {"square, corner c", {10, 10}, a, b, c, d, true, {1, 1}},
        {"square, inside", {2.5f, 7.5f}, a, b, c, d, true, {0.25f, 0.75f}},
        {"square, outside", {11, 5}, a, b, c, d, false, {}},
        {"trapezoid, middle", {5, 5}, ta, tb, tc, td, true, {0.5f, 0.5f}},
        {"trapezoid, below", {5, 0.5f}, ta, tb, tc, td, false, {}},
        {"general, corner c", qc, qa, qb, qc, qd, true, {1, 1}},
        {"general, corner d", qd, qa, qb, qc, qd, true, {0, 1}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // A value that no hit can produce, so a write on a miss would show.
        float2 uv{-7, -7};
        ASSERT_EQ(SkorraInvBilinear(uv, t.p, t.a, t.b, t.c, t.d), t.inside);
        if (!t.inside) {
            EXPECT_EQ(uv, (float2{-7, -7})) << "left as it was";
            continue;
        }
        EXPECT_NEAR(uv.x, t.uv.x, 1e-4);
        EXPECT_NEAR(uv.y, t.uv.y, 1e-4);
    }
    // A point through the bilinear map comes back.
    const float u = 0.3f, v = 0.6f;
    // The last term pulls the far corner into place: with u and v both 1 the sum comes to qc. Here
    // p is (2.64, 5.46).
    const float2 p = qa + (qb - qa) * u + (qd - qa) * v + (qa - qb + qc - qd) * (u * v);
    float2 uv;
    ASSERT_TRUE(SkorraInvBilinear(uv, p, qa, qb, qc, qd));
    EXPECT_NEAR(uv.x, u, 1e-4);
    EXPECT_NEAR(uv.y, v, 1e-4);
}

TEST(SkorraImageAlphaMask, IsAtMost512PixelsWithItsBottomRowFirst) {
    TemporaryFolder folder;
    // Opaque on the top half, clear below.
    std::vector<std::uint8_t> rgba(2048 * 512 * 4, 0);
    // The first half of the bytes is the upper 256 rows, as the picture is written top row first.
    for (std::size_t i = 0; i < rgba.size() / 2; i += 4) rgba[i + 3] = 255;
    testing::writeTinyPng(folder / "wide.png", 2048, 512, rgba);
    const auto mask = SkorraImageAlphaMask((folder / "wide.png").string());
    // The longer side goes from 2048 to 512, a factor of 4, so 512 rows become 128.
    EXPECT_EQ(mask->w, 512);
    EXPECT_EQ(mask->h, 128);
    // The mask holds one alpha byte per pixel and no colour.
    ASSERT_EQ(mask->bytes.size(), 512u * 128u);
    EXPECT_EQ(mask->bytes.front(), 0) << "row 0 is the picture's bottom row";
    EXPECT_EQ(mask->bytes.back(), 255);

    const std::string path = (folder / "wide.png").string();
    struct Case {
        float u, v, alpha;
    };
    // Outside 0..1 reads the nearest edge.
    const Case cases[] = {{0.5f, 0.1f, 0}, {0.5f, 0.9f, 1}, {-3, 2, 1}, {4, -1, 0}};
    // v runs upwards, so 0.1 falls in the clear lower half. (-3, 2) is brought to (0, 1), the
    // opaque top left, and (4, -1) to (1, 0), the clear bottom right.
    for (const Case& c : cases) EXPECT_EQ(SkorraSampleImageAlpha(path, c.u, c.v), c.alpha) << c.u << ", " << c.v;

    testing::writeFlatPng(folder / "dot.png", 1, 1, {9, 9, 9, 51});
    const auto dot = SkorraImageAlphaMask((folder / "dot.png").string());
    EXPECT_EQ(dot->w, 1);
    EXPECT_EQ(dot->h, 1);
    // 51 / 255 is 0.2. With a single pixel there is no neighbour to blend with, so every position
    // must give the same alpha.
    for (const float u : {0.0f, 0.5f, 1.0f})
        EXPECT_FLOAT_EQ(SkorraSampleImageAlpha((folder / "dot.png").string(), u, 1 - u), 0.2f);
}

TEST(SkorraImageAlphaMask, APictureThatCannotBeReadCountsAsOpaque) {
    TemporaryFolder folder;
    std::ofstream(folder / "broken.png") << "\x89PNG\r\n\x1a\n and then nothing a decoder can use";
    for (const char* name : {"missing.png", "broken.png"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        // The mask object exists even for an unreadable picture; a width of 0 marks it.
        EXPECT_EQ(SkorraImageAlphaMask(path)->w, 0);
        EXPECT_EQ(SkorraSampleImageAlpha(path, 0.5f, 0.5f), 1.0f);
    }
}

TEST(SkorraImageTexture, DecodesOncePerPathAndLogsWhatItCannotRead) {
    TemporaryFolder folder;
    testing::writeFlatPng(folder / "red.png", 3, 2, {255, 0, 0, 255});
    std::ofstream(folder / "broken.png") << "GIF89a but no picture follows";
    auto device = GPUDevice::systemDefault();
    SkorraImageTextureCache cache;
    const std::string red = (folder / "red.png").string();
    const auto linear = SkorraSurfaceEncoding::linearLight;
    const auto texture = SkorraImageTextureForPath(red, *device, cache, linear);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 3u);
    EXPECT_EQ(texture->height(), 2u);
    EXPECT_EQ(texture->pixelFormat(), GPUPixelFormat::rgba8UnormSRGB) << "decoded to linear light when sampled";
    // The pointers are compared, so this must be the same texture object and not an equal one
    // decoded again.
    EXPECT_EQ(SkorraImageTextureForPath(red, *device, cache, linear), texture);
    EXPECT_EQ(cache.insertions(), 1u);
    // An 8-bit surface takes the picture's sRGB values as they are.
    const auto display = SkorraImageTextureForPath(red, *device, cache, SkorraSurfaceEncoding::displayEncoded);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->pixelFormat(), GPUPixelFormat::rgba8Unorm);
    EXPECT_EQ(SkorraImageTextureForPath(red, *device, cache, linear), texture) << "each kept beside the other";
    EXPECT_EQ(cache.insertions(), 2u);

    // Opened after the successful requests, so only the failing ones are captured.
    LogCapture log;
    for (const char* name : {"missing.png", "broken.png"}) {
        const std::string path = (folder / name).string();
        EXPECT_EQ(SkorraImageTextureForPath(path, *device, cache, linear), nullptr) << name;
        EXPECT_EQ(SkorraImageTextureForPath(path, *device, cache, linear), nullptr) << name << ", tried again";
    }
    EXPECT_EQ(SkorraImageTextureForPath("", *device, cache, linear), nullptr);
    EXPECT_EQ(cache.count(), 2u) << "failures are not cached";
    // Two names tried twice make four lines, one per attempt because nothing remembers a failure.
    // Lines are matched by the folder's path, so the empty path does not add to the count.
    std::size_t failures = 0;
    for (const std::string& line : log.lines())
        failures += line.find("Skorra: failed to decode image at " + (folder / "").string()) != std::string::npos;
    EXPECT_EQ(failures, 4u);
}

TEST(SkorraImageTextureCache, DropsTheLeastRecentlyUsedBeyondItsLimits) {
    auto device = GPUDevice::systemDefault();
    auto texture = [&] { return device->makeTexture({1, 1, GPUPixelFormat::rgba8Unorm}); };
    SkorraImageTextureCache byCount(2);
    byCount.insert("a", texture());
    byCount.insert("b", texture());
    // More than a check: the lookup marks "a" as just used, so "b" is the oldest when "c" exceeds
    // the limit of two.
    EXPECT_NE(byCount.find("a"), nullptr);
    byCount.insert("c", texture());
    EXPECT_EQ(byCount.find("b"), nullptr);
    EXPECT_NE(byCount.find("a"), nullptr);

    SkorraImageTextureCache byBytes(10, 100);
    byBytes.insert("a", texture(), 60);
    // 60 + 60 is more than 100, so the older entry has to go.
    byBytes.insert("b", texture(), 60);
    EXPECT_EQ(byBytes.find("a"), nullptr);
    EXPECT_NE(byBytes.find("b"), nullptr);
    // 500 exceeds the limit on its own: "b" is dropped, but the entry just inserted is kept.
    byBytes.insert("huge", texture(), 500);
    EXPECT_EQ(byBytes.count(), 1u) << "the newest stays whatever its size";
    EXPECT_NE(byBytes.find("huge"), nullptr);
}

}  // namespace
}  // namespace vantrel
