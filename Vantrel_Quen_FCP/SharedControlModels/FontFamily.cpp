/*
 * Builds the sorted family list from the font manager and holds the slot for a cached copy.
 * Callers get the cache once it is filled, otherwise a fresh read on their own thread.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/FontFamily.hpp"

#include "Platform/Fonts/FontManager.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>
#include <utility>

namespace vantrel {

std::vector<FontFamily> FontFamily::loadInstalled() {
    std::vector<std::pair<std::string, std::string>> names;  // normalised form, name as listed
    for (std::string& name : FontManager::availableFontFamilies()) {
        // std::move is only a cast, so the normalised copy is made before the name's contents are
        // taken.
        names.emplace_back(normalizedNFC(name), std::move(name));
    }
    // UTF-8 byte order is code-point order.
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FontFamily> families;
    families.reserve(names.size());
    for (auto& [normalised, name] : names) {
        FontFamily family{std::move(name), {}};
        // Looks up by family.name because name has already been moved from.
        for (FontManager::FontFace& face : FontManager::availableMembers(family.name)) {
            family.variants.push_back({std::move(face.postScriptName), std::move(face.faceName)});
        }
        families.push_back(std::move(family));
    }
    return families;
}

std::optional<std::vector<FontFamily>>& FontFamily::installedCache() {
    static std::optional<std::vector<FontFamily>> cache;
    return cache;
}

std::vector<FontFamily> FontFamily::installedOrLoad() {
    if (const auto& cache = installedCache()) {
        // Returns a copy, so replacing the cache later leaves the caller's list unchanged.
        return *cache;
    }
    return loadInstalled();
}

}  // namespace vantrel
