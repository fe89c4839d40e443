/*
 * Checks how shader sections map to file names and back, and how they join into one text with a
 * "// #tab" line before each. A section name is lower-cased and hyphenated, then gets ".glsl" as
 * its file name. Names with a slash or control character give none.
 */
#include "Lumeth/Plugin/ShaderModel/LumethShaderSections.hpp"

#include "VantrelKit/QVCodeSplitTabbedText.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(LumethShaderSections, FileNamesOfSections) {
    struct Case {
        const char* name;
        std::string section;
        std::optional<std::string> file;
    };
    // The check covers the whole name, so a "Buffer " prefix does not let a slash through.
    // Lower-casing reaches beyond ASCII: the bytes C3 84 become C3 A4.
    const Case cases[] = {
        {"image", "Image", "image.glsl"},
        {"common", "Common", "common.glsl"},
        {"buffer", "Buffer A", "buffer-a.glsl"},
        {"other name", "My Pass", "my-pass.glsl"},
        {"non-ASCII", "\xC3\x84pfel", "\xC3\xA4pfel.glsl"},
        {"slash", "a/b", std::nullopt},
        {"parent folder", "..", std::nullopt},
        {"buffer escaping", "Buffer /../x", std::nullopt},
        {"line feed", "a\nb", std::nullopt},
        {"delete character", "a\x7F", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LumethSectionFileName(c.section), c.file);
    }
}

// Matching is case-sensitive, and just the first letter after "buffer-" counts, so
// "buffer-ab.glsl" still reads as "Buffer A".
TEST(LumethShaderSections, SectionsOfFileNames) {
    EXPECT_EQ(LumethSectionNameForFile("image.glsl"), "Image");
    EXPECT_EQ(LumethSectionNameForFile("common.glsl"), "Common");
    EXPECT_EQ(LumethSectionNameForFile("buffer-c.glsl"), "Buffer C");
    EXPECT_EQ(LumethSectionNameForFile("buffer-ab.glsl"), "Buffer A");
    EXPECT_EQ(LumethSectionNameForFile("notes.glsl"), std::nullopt);
    EXPECT_EQ(LumethSectionNameForFile("buffer-a.txt"), std::nullopt);
    EXPECT_EQ(LumethSectionNameForFile("Image.glsl"), std::nullopt);
}

TEST(LumethShaderSections, JoinsSectionsForInterchange) {
    const std::string joined = LumethJoinSections("void a();", {{"Common", "float b;"}, {"Buffer A", "x"}});
    const auto split = QVCodeSplitTabbedText(joined, {"Image", "Common", "Buffer A"});
    ASSERT_TRUE(split);
    EXPECT_EQ(*split, (std::map<std::string, std::string>{
                          {"Image", "void a();"}, {"Common", "float b;"}, {"Buffer A", "x"}}))
        << "the framework splits what we join";
    EXPECT_EQ(LumethJoinSections("A", {{"Common", "B"}}), "// #tab image\nA\n// #tab common\nB\n");
    // The section with an empty name is dropped with its text, while an empty text keeps its tab
    // line, followed by a blank line.
    EXPECT_EQ(LumethJoinSections("", {{"", "dropped"}, {"Buffer A", ""}}),
              "// #tab image\n\n// #tab buffer-a\n\n");
}

}  // namespace
}  // namespace vantrel
