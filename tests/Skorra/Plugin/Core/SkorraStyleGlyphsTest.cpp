/*
 * Compares the small pictures for the stroke and fill style choices with PNG files stored in the
 * test data. glyphSets() gathers each family with the number of images it must have, and
 * largestDifference() reduces a comparison to the largest gap between two bytes, so every check
 * can set its own tolerance. A second test needs no stored files: it flips the end markers and
 * expects the start markers.
 */
#include "Skorra/Plugin/Core/SkorraStyleGlyphs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vantrel {
namespace {

struct GlyphSet {
    const char* name;
    std::vector<SkorraGlyphImage> glyphs;
    std::size_t choices;
};

std::vector<GlyphSet> glyphSets() {
    // The counts are written out by hand so that a missing or extra image fails the test; its
    // position in the vector is the value it stands for.
    return {{"cap", SkorraLineCapGlyphs(), 3},
            {"join", SkorraLineJoinGlyphs(), 3},
            {"start-marker", SkorraMarkerGlyphs(true), 6},
            {"end-marker", SkorraMarkerGlyphs(false), 6},
            {"fill-style", SkorraFillStyleGlyphs(), 5}};
}

int largestDifference(const RGBAImage& a, const RGBAImage& b) {
    // Two bytes differ by at most 255, so 256 for unequal sizes exceeds any tolerance a caller can
    // set. It also keeps the loop below from reading past the smaller image.
    if (a.width != b.width || a.height != b.height) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) largest = std::max(largest, std::abs(a.rgba[i] - b.rgba[i]));
    return largest;
}

// The stored pictures are in tests/data/Skorra/glyphs; VANTREL_UPDATE_GLYPHS=1 writes them afresh.
TEST(SkorraStyleGlyphs, MatchTheStoredPictures) {
    const char* data = std::getenv("VANTREL_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const std::filesystem::path folder = std::filesystem::path(data) / "Skorra" / "glyphs";
    // The variable's presence is what counts, so even a value of 0 turns on writing.
    const bool update = std::getenv("VANTREL_UPDATE_GLYPHS") != nullptr;
    for (const GlyphSet& set : glyphSets()) {
        ASSERT_EQ(set.glyphs.size(), set.choices) << set.name << ": one image per choice, in value order";
        for (std::size_t value = 0; value < set.glyphs.size(); ++value) {
            const SkorraGlyphImage& glyph = set.glyphs[value];
            SCOPED_TRACE(std::string(set.name) + " " + std::to_string(value));
            EXPECT_TRUE(glyph.isTemplate);
            ASSERT_EQ(glyph.image.width, 36u);
            ASSERT_EQ(glyph.image.height, 36u);
            // The name joins family and value, as in "cap-0.png", so reordering the choices
            // compares them with the wrong files.
            const auto file = folder / (std::string(set.name) + "-" + std::to_string(value) + ".png");
            if (update) {
                std::filesystem::create_directories(folder);
                ASSERT_TRUE(writePNGImage(glyph.image, file));
            }
            // After an update the file just written is read back, so the comparison also covers
            // the round trip through PNG.
            const auto stored = readPNGImage(file);
            ASSERT_TRUE(stored) << file;
            EXPECT_LE(largestDifference(glyph.image, *stored), 2);
            // Template images: black wherever they cover.
            for (std::size_t i = 0; i < glyph.image.rgba.size(); i += 4) {
                if (glyph.image.rgba[i + 3] > 0) {
                    ASSERT_EQ(glyph.image.rgba[i], 0);
                }
            }
        }
    }
}

TEST(SkorraStyleGlyphs, StartAndEndMarkersAreMirrorImages) {
    const auto start = SkorraMarkerGlyphs(true);
    const auto end = SkorraMarkerGlyphs(false);
    for (std::size_t kind = 0; kind < start.size(); ++kind) {
        SCOPED_TRACE(kind);
        const RGBAImage& a = start[kind].image;
        // The copy supplies the size. The loop reads from the untouched end image, as flipping in
        // place would read pixels already overwritten.
        RGBAImage mirrored = end[kind].image;
        for (std::uint32_t y = 0; y < a.height; ++y) {
            for (std::uint32_t x = 0; x < a.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // In a picture 36 wide, column 0 takes column 35 and column 35 takes column 0.
                    mirrored.rgba[(y * a.width + x) * 4 + c] = end[kind].image.rgba[(y * a.width + (a.width - 1 - x)) * 4 + c];
                }
            }
        }
        EXPECT_LE(largestDifference(a, mirrored), 24) << "up to antialiasing";
        // Kind 0 is left out: its two pictures need not differ. For the others this shows that the
        // match above is not just down to symmetric pictures.
        if (kind > 0) {
            EXPECT_GT(largestDifference(a, end[kind].image), 100) << "the marker sits at the other end";
        }
    }
}

}  // namespace
}  // namespace vantrel
