/*
 * Checks that the thumbnail cache decodes a picture file once, remembers a file it could not
 * decode and keeps no more entries than its bound. The test writes small files into a temporary
 * folder and follows the decode counter and the size through one sequence of requests, so the
 * order of the steps matters.
 */
#include "Skorra/Plugin/Core/SkorraLayerThumbnailCache.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

TEST(SkorraLayerThumbnailCache, DecodesOnceKeepsABoundAndRemembersFailures) {
    testing::TemporaryFolder folder;
    const auto picture = [&](const std::string& name, std::uint32_t side) {
        const auto file = folder / name;
        // Four bytes a pixel, all 90, so the 200-pixel picture takes 160,000 bytes.
        testing::writeTinyPng(file, side, side, std::vector<std::uint8_t>(std::size_t(side) * side * 4, 90));
        return file.string();
    };
    SkorraLayerThumbnailCache cache(2);
    const std::string big = picture("big.png", 200);
    const auto first = cache.thumbnail(big);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, kSkorraThumbnailSide);
    EXPECT_EQ(cache.thumbnail(big), first);
    EXPECT_EQ(cache.decodeCount(), 1u);

    const auto broken = folder / "broken.png";
    std::ofstream(broken) << "not a picture";
    EXPECT_FALSE(cache.thumbnail(broken.string()));
    EXPECT_FALSE(cache.thumbnail(broken.string()));
    // One decode for the big picture and one for the broken file, although each was asked for
    // twice.
    EXPECT_EQ(cache.decodeCount(), 2u) << "a failed file is not decoded again on every rebuild";

    // This is the third file asked for, one more than the bound of 2 given to the constructor.
    cache.thumbnail(picture("other.png", 8));
    EXPECT_EQ(cache.size(), 2u) << "the least recently used file is dropped";
    EXPECT_FALSE(cache.thumbnail((folder / "missing.png").string()));
}

}  // namespace
}  // namespace vantrel
