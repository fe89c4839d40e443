/*
 * Looks up installed faces by name and checks the four names each result carries, then checks that
 * an empty or unknown name gives nothing.
 */
#include "Platform/Fonts/FontManager.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(FontManager, NamesAFaceByPostScriptOrFullName) {
    // The bootstrap installs DejaVu.
    struct Case {
        const char* name;
        std::string lookup;
        std::string family;
        std::string postScript;
        std::string fullName;
        std::string style;
    };
    const Case cases[] = {
        {"PostScript name", "DejaVuSans-Bold", "DejaVu Sans", "DejaVuSans-Bold", "DejaVu Sans Bold", "Bold"},
        {"full name", "DejaVu Sans Bold", "DejaVu Sans", "DejaVuSans-Bold", "DejaVu Sans Bold", "Bold"},
        {"regular face", "DejaVuSans", "DejaVu Sans", "DejaVuSans", "DejaVu Sans", "Book"},
    };
    // The first two cases reach the same bold face, once by PostScript name and once by full name.
    // The regular face calls its style "Book", and its full name equals the family name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto font = FontManager::fontNamed(c.lookup);
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->familyName, c.family);
        EXPECT_EQ(font->postScriptName, c.postScript);
        EXPECT_EQ(font->fullName, c.fullName);
        EXPECT_EQ(font->styleName, c.style);
    }
    EXPECT_FALSE(FontManager::fontNamed("").has_value());
    EXPECT_FALSE(FontManager::fontNamed("NoSuchFont-Regular").has_value());
}
