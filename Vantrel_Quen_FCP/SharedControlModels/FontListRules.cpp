/*
 * Works out what the font list shows and does from the families, the search text, the starred
 * names and the chosen face. The search narrows the list first, and sections() then splits what is
 * left.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/FontListRules.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"

#include <algorithm>

namespace vantrel::FontListRules {

std::vector<FontFamily> filtered(const std::vector<FontFamily>& fonts, std::string_view search) {
    if (search.empty()) {
        return fonts;
    }
    // The needle is lower-cased once, each family name as it is tested. A match at any position
    // counts, so "sans" keeps "Open Sans".
    const std::string needle = lowercased(search);
    std::vector<FontFamily> kept;
    std::copy_if(fonts.begin(), fonts.end(), std::back_inserter(kept),
                 [&](const FontFamily& family) { return lowercased(family.name).find(needle) != std::string::npos; });
    return kept;
}

Sections sections(const std::vector<FontFamily>& filteredFonts, const std::set<std::string>& favoriteNames) {
    Sections result;
    for (const FontFamily& family : filteredFonts) {
        (favoriteNames.count(family.name) > 0 ? result.favorites : result.others).push_back(family);
    }
    return result;
}

bool isSelected(const FontFamily& family, std::string_view selectedFont) {
    // any_of is false for an empty range, so a family without faces is never selected.
    return std::any_of(family.variants.begin(), family.variants.end(),
                       [&](const FontVariant& variant) { return variant.postScriptName == selectedFont; });
}

std::optional<std::string> familyToReveal(const std::vector<FontFamily>& fonts, std::string_view selectedFont) {
    for (const FontFamily& family : fonts) {
        if (isSelected(family, selectedFont)) {
            return family.name;
        }
    }
    return std::nullopt;
}

RowClick rowClick(const FontFamily& family) {
    if (family.variants.size() >= 2) {
        return RowClick::openStyles;
    }
    return family.variants.size() == 1 ? RowClick::chooseOnlyFace : RowClick::nothing;
}

double styleListHeight(std::size_t faceCount) {
    // Seven faces give 194; eight would give 220 and are held at 200.
    return std::min(26.0 * static_cast<double>(faceCount) + 12, 200.0);
}

}  // namespace vantrel::FontListRules
