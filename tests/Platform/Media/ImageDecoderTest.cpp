/*
 * Checks that pictures decode to tightly packed RGBA bytes with premultiplied alpha, from files
 * and from memory. Tests write small PNGs, or JPEGs derived from them, then compare size and
 * pixels with known values. The options limit the longer side by scaling and the pixel count by
 * refusing. One test redirects the process's standard error for a while, so it has to restore it
 * before anything can end the test.
 */
#include "Platform/Media/ImageDecoder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Media/MediaError.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/ExpectError.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

using testing::TemporaryFolder;

// A 2 x 2 picture: opaque red, opaque green on the top row; half-transparent white, clear below.
const std::vector<std::uint8_t> kQuad{255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 128, 10, 20, 30, 0};

TEST(ImageDecoder, DecodesPNGPremultipliedTopRowFirst) {
    TemporaryFolder folder;
    testing::writeTinyPng(folder / "quad.png", 2, 2, kQuad);
    const DecodedImage image = decodeImageFile(folder / "quad.png");
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 2u);
    // Premultiplying turns the half-transparent white into 255 * 128 / 255 = 128 per colour, and
    // the clear pixel's 10, 20, 30 into 0. The opaque pixels stay as they were.
    const std::vector<std::uint8_t> expected{255, 0, 0, 255, 0, 255, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0};
    EXPECT_EQ(image.rgba, expected);
}

TEST(ImageDecoder, DecodesJPEGToOpaqueColour) {
    TemporaryFolder folder;
    testing::writeFlatPng(folder / "blue.png", 16, 16, {40, 80, 200, 255});
    ASSERT_TRUE(testing::encodeWithFFmpeg(folder / "blue.png", folder / "blue.jpg", {"-q:v", "2"}));
    const DecodedImage image = decodeImageFile(folder / "blue.jpg");
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 16u);
    // Row 8, column 8 of a 16-pixel-wide picture at 4 bytes a pixel, so byte 544. JPEG is lossy,
    // hence the tolerance of 6 on the colours; alpha has to be exactly 255.
    const std::uint8_t* middle = &image.rgba[(8 * 16 + 8) * 4];
    EXPECT_NEAR(middle[0], 40, 6);
    EXPECT_NEAR(middle[1], 80, 6);
    EXPECT_NEAR(middle[2], 200, 6);
    EXPECT_EQ(middle[3], 255);
}

// FFmpeg's own warnings (here the scaler's about a full-range JPEG pixel format) go to the log as
// debug lines, never onto the program's standard error.
TEST(ImageDecoder, FFmpegsWarningsStayOffStandardError) {
    TemporaryFolder folder;
    DecodedImage flat;
    flat.width = 16;
    flat.height = 16;
    flat.rgba.assign(16 * 16 * 4, 200);
    // The capture has to exist before the encoding, since the warnings can come from there as well
    // as from the decoding.
    LogCapture capture;
    // Descriptor 2 belongs to the whole process, so a duplicate is kept to put it back afterwards.
    const int saved = ::dup(2);
    const int errors = ::open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(errors, 2);
    const auto jpeg = encodeJPEG(flat, 0.9);
    // A failed encoding gives an empty picture here and no early exit, because standard error is
    // still redirected.
    const DecodedImage image = jpeg ? decodeImageData(*jpeg, {}, "flat.jpg") : DecodedImage{};
    // Flushed while descriptor 2 still leads to the file, so that buffered text lands there and
    // not on the real standard error.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(errors);
    // Asserting waits until standard error is restored, because a failed ASSERT returns at once
    // and would leave the redirection in place for later tests.
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(image.width, 16u);
    std::ifstream written(folder / "stderr.txt");
    const std::string printed{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    EXPECT_EQ(printed.find("swscaler"), std::string::npos) << printed;
    const auto records = capture.records();
    // At least one forwarded line must be in the log. Without this check the test would also pass
    // if FFmpeg had printed nothing at all.
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const LogRecord& record) {
        return record.level == LogLevel::debug && record.message.find("FFmpeg: ") == 0;
    }));
}

TEST(ImageDecoder, ScalesDownToTheLongerSide) {
    TemporaryFolder folder;
    struct Case {
        std::uint32_t width, height, maxSide, outWidth, outHeight;
    };
    // Scaling 40 x 10 to a longer side of 8 divides by 5 and gives 8 x 2. A 3 x 2 picture is
    // already small enough and is not enlarged. For 300 x 1 the short side would come to 8 / 300,
    // so it is held at one pixel.
    const Case cases[] = {{40, 10, 8, 8, 2}, {10, 40, 8, 2, 8}, {3, 2, 8, 3, 2}, {300, 1, 8, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        testing::writeFlatPng(folder / "p.png", c.width, c.height, {0, 0, 0, 200});
        const DecodedImage image = decodeImageFile(folder / "p.png", {.maxSide = c.maxSide});
        EXPECT_EQ(image.width, c.outWidth);
        EXPECT_EQ(image.height, c.outHeight);
        ASSERT_EQ(image.rgba.size(), std::size_t(c.outWidth) * c.outHeight * 4);
        // The colour is black, so just the alpha carries a value; the tolerance of 1 allows for
        // rounding in the scaler.
        EXPECT_NEAR(image.rgba[3], 200, 1);
    }
}

TEST(ImageDecoder, RefusesWhatIsNotAReadablePicture) {
    TemporaryFolder folder;
    testing::writeFlatPng(folder / "good.png", 4, 4, {1, 2, 3, 255});
    std::ofstream(folder / "notes.png") << "not a picture at all";
    {
        // A PNG signature and header followed by garbage.
        std::ifstream good(folder / "good.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(good)), {});
        // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes keep them whole
        // and the damage starts in what follows.
        bytes.resize(40);
        bytes += std::string(60, '\x5a');
        std::ofstream(folder / "corrupt.png", std::ios::binary) << bytes;
    }
    std::ofstream(folder / "empty.png");
    std::filesystem::create_directory(folder / "folder.png");
    // A plain blocking open for reading waits for a writer, and this pipe has none, so a decoder
    // that opened it that way would hang here.
    ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);

    using Kind = MediaError::Kind;
    struct Case {
        const char* name;
        Kind kind;
        // The default of 67,108,864 pixels is far above these pictures, so the cap matters just
        // where a case sets its own.
        std::uint64_t maxPixels = 64ull << 20;
    };
    // The last case is a valid picture of 4 x 4 = 16 pixels against a cap of 15. Its error kind
    // differs from that of damaged data, as the picture itself is fine.
    const Case cases[] = {
        {"missing.png", Kind::fileNotFound}, {"notes.png", Kind::unreadable},  {"corrupt.png", Kind::unreadable},
        {"empty.png", Kind::unreadable},     {"folder.png", Kind::unreadable}, {"pipe.png", Kind::unreadable},
        {"good.png", Kind::unsupportedFormat, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::expectErrorKind<MediaError>([&] { decodeImageFile(folder / c.name, {.maxPixels = c.maxPixels}); },
                                             c.kind);
    }
    EXPECT_EQ(decodeImageFile(folder / "good.png", {.maxPixels = 16}).width, 4u) << "exactly at the cap is allowed";
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(ImageDecoder, DecodesBytesInMemoryWithTheSameLimits) {
    testing::TemporaryFolder folder;
    testing::writeFlatPng(folder / "p.png", 40, 10, {9, 8, 7, 255});
    std::ifstream file(folder / "p.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const DecodedImage image = decodeImageData(bytes, {.maxSide = 8});
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 2u);
    // The picture has 40 x 10 = 400 pixels, so a cap of 399 is one too few.
    EXPECT_THROW(decodeImageData(bytes, {.maxPixels = 399}), MediaError);
    EXPECT_THROW(decodeImageData("not a picture", {}, "https://example.invalid/p.png"), MediaError);
}

}  // namespace
}  // namespace vantrel
