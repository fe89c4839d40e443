#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/FontFamily.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The rules of the font picker's list: search, the favourites part, which row is selected and where
// the list opens. Pure functions over the installed list; any thread.
namespace FontListRules {

// The families whose name contains the search text, both lower-cased with the full Unicode mapping;
// the text is neither trimmed nor split, so spaces count. An empty search keeps every family. The
// order of `fonts` is kept.
std::vector<FontFamily> filtered(const std::vector<FontFamily>& fonts, std::string_view search);

struct Sections {
    std::vector<FontFamily> favorites;  // the matching favourites, in list order
    std::vector<FontFamily> others;     // the rest, in list order
    // Only when both parts have rows.
    bool showsDivider() const { return !favorites.empty() && !others.empty(); }
};

// Splits a (filtered) list into favourites first and the rest; a family is in exactly one part.
Sections sections(const std::vector<FontFamily>& filteredFonts, const std::set<std::string>& favoriteNames);

// True when one of the family's faces is the chosen PostScript name (exact, case-sensitive).
bool isSelected(const FontFamily& family, std::string_view selectedFont);

// The family the list scrolls to when it opens: the first, in list order, with a face whose
// PostScript name is the chosen one; nothing when no face matches.
std::optional<std::string> familyToReveal(const std::vector<FontFamily>& fonts, std::string_view selectedFont);

// What a click on a family row does: two or more faces open the style list, one face is chosen at
// once, a family without faces does nothing.
enum class RowClick { openStyles, chooseOnlyFace, nothing };
RowClick rowClick(const FontFamily& family);

// The style list's height in points: 26 per face plus 12 of padding, at most 200 (then it scrolls).
double styleListHeight(std::size_t faceCount);

}  // namespace FontListRules

}  // namespace vantrel
