/*
 * Checks text search and ordering that ignore case. Search must also see through different
 * encodings of the same letter, while ordering must still tell accented letters from plain ones.
 */
#include "Platform/Text/CaseFolding.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(CaseFolding, ContainsIgnoringCaseAndCanonicalForm) {
    struct Case {
        const char* name;
        const char* text;
        const char* part;
        bool expected;
    };
    // Folding can change lengths: "ß" becomes "ss" and so matches "SS". An empty part is never
    // contained, unlike with std::string::find, which would report position 0.
    const Case cases[] = {
        {"same case", "FFVideoFormatundefined", "undefined", true},
        {"upper case", "Format UNDEFINED 1080", "undefined", true},
        {"mixed case", "unDeFiNeD", "undefined", true},
        {"absent", "FFVideoFormat1080p60", "undefined", false},
        {"sharp s folds to ss", "STRASSE", "straße", true},
        {"decomposed accent", "Cafe\u0301", "CAF\u00c9", true},
        {"empty part", "anything", "", false},
        {"empty text", "", "undefined", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caseInsensitiveContains(c.text, c.part), c.expected);
    }
}

TEST(CaseFolding, OrdersIgnoringCaseButNotLetters) {
    EXPECT_EQ(localizedCaseInsensitiveCompare("alpha", "Alpha"), 0);
    EXPECT_LT(localizedCaseInsensitiveCompare("Alpha", "beta"), 0);
    EXPECT_LT(localizedCaseInsensitiveCompare("alpha", "Beta"), 0);
    EXPECT_GT(localizedCaseInsensitiveCompare("Zeta", "alpha"), 0);
    EXPECT_LT(localizedCaseInsensitiveCompare("\u00e9t\u00e9", "f"), 0);  // an accented letter sorts by its letter
    // Only inequality is checked, not which of the two comes first.
    EXPECT_NE(localizedCaseInsensitiveCompare("resume", "r\u00e9sum\u00e9"), 0);
}
