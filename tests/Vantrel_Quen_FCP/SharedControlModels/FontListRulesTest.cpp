/*
 * Covers the rules behind a font list without any user interface: filtering by search text,
 * splitting the result into favourites and others, finding the selected family, deciding what a
 * row click does and sizing the list of styles. The tests share one small list of fonts, and the
 * sections test passes the filtered list on to the split, so a search affects both parts.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/FontListRules.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Tests refer to these entries by position and expect results in this order. Entry 0 has two
// faces, entry 1 has one and entry 3 has none, which gives the three outcomes of a row click.
const std::vector<FontFamily> kFonts{
    {"Avenir Next", {{"AvenirNext-Regular", "Regular"}, {"AvenirNext-Bold", "Bold"}}},
    {"DejaVu Sans", {{"DejaVuSans", "Book"}}},
    {"Inter", {{"Inter-Regular", "Regular"}, {"Inter-Italic", "Italic"}}},
    {"Noto Sans", {}},
    {"ÉCOLE Script", {{"EcoleScript", "Regular"}}},
};

std::vector<std::string> names(const std::vector<FontFamily>& families) {
    std::vector<std::string> result;
    for (const auto& family : families) {
        result.push_back(family.name);
    }
    return result;
}

}  // namespace

TEST(FontListRules, SearchMatchesFamilyNamesInAnyCase) {
    struct Case {
        const char* name;
        std::string search;
        std::vector<std::string> expected;
    };
    // The search text is matched as one substring, spaces included, and is neither split nor
    // trimmed. So "vu sa" is found inside "DejaVu Sans", while "sans vu" finds nothing.
    const Case cases[] = {
        {"empty keeps all in order", "", names(kFonts)},
        {"capitals", "SANS", {"DejaVu Sans", "Noto Sans"}},
        {"lower case", "sans", {"DejaVu Sans", "Noto Sans"}},
        {"two words in order", "vu sa", {"DejaVu Sans"}},
        {"two words reversed", "sans vu", {}},
        {"a lone space counts", " ", {"Avenir Next", "DejaVu Sans", "Noto Sans", "ÉCOLE Script"}},
        {"non-ASCII lower-cased", "école", {"ÉCOLE Script"}},
        {"style names are not searched", "bold", {}},
        {"nothing matches", "zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(FontListRules::filtered(kFonts, c.search)), c.expected);
    }
}

TEST(FontListRules, FavouritesComeFirstAndTheDividerOnlyBetweenTwoParts) {
    struct Case {
        const char* name;
        std::string search;
        std::set<std::string> favorites;
        std::vector<std::string> favoritePart;
        std::vector<std::string> otherPart;
        bool divider;
    };
    // The divider needs both parts to be non-empty. With the search "sans" and both matches
    // favourites, the second part is empty and no divider shows.
    const Case cases[] = {
        {"no favourites", "", {}, {}, names(kFonts), false},
        {"two favourites keep list order",
         "",
         {"Inter", "Avenir Next"},
         {"Avenir Next", "Inter"},
         {"DejaVu Sans", "Noto Sans", "ÉCOLE Script"},
         true},
        {"all favourites", "sans", {"DejaVu Sans", "Noto Sans"}, {"DejaVu Sans", "Noto Sans"}, {}, false},
        {"favourite hidden by the search", "sans", {"Inter"}, {}, {"DejaVu Sans", "Noto Sans"}, false},
        {"uninstalled favourite", "", {"Gone"}, {}, names(kFonts), false},
        {"case matters", "", {"inter"}, {}, names(kFonts), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = FontListRules::sections(FontListRules::filtered(kFonts, c.search), c.favorites);
        EXPECT_EQ(names(parts.favorites), c.favoritePart);
        EXPECT_EQ(names(parts.others), c.otherPart);
        EXPECT_EQ(parts.showsDivider(), c.divider);
    }
}

TEST(FontListRules, SelectionRevealAndRowClicks) {
    // Selection compares the PostScript names of the faces exactly, so neither a different case
    // nor the family name "Inter" counts as a match.
    EXPECT_TRUE(FontListRules::isSelected(kFonts[2], "Inter-Italic"));
    EXPECT_FALSE(FontListRules::isSelected(kFonts[2], "inter-italic"));
    EXPECT_FALSE(FontListRules::isSelected(kFonts[2], "Inter"));
    EXPECT_EQ(FontListRules::familyToReveal(kFonts, "DejaVuSans"), "DejaVu Sans");
    EXPECT_EQ(FontListRules::familyToReveal(kFonts, ""), std::nullopt);
    EXPECT_EQ(FontListRules::familyToReveal(kFonts, "Missing-Font"), std::nullopt);

    EXPECT_EQ(FontListRules::rowClick(kFonts[0]), FontListRules::RowClick::openStyles);
    EXPECT_EQ(FontListRules::rowClick(kFonts[1]), FontListRules::RowClick::chooseOnlyFace);
    EXPECT_EQ(FontListRules::rowClick(kFonts[3]), FontListRules::RowClick::nothing);

    // The heights fit 26 for each row plus 12, up to a cap of 200: two rows give 64, seven give
    // 194, and eight would give 220 but are held at 200.
    EXPECT_EQ(FontListRules::styleListHeight(2), 64);
    EXPECT_EQ(FontListRules::styleListHeight(7), 194);
    EXPECT_EQ(FontListRules::styleListHeight(8), 200);
    EXPECT_EQ(FontListRules::styleListHeight(40), 200);
}
