/*
 * Picks the files with a wanted extension out of a drop. One function tells whether any is there
 * and the other passes each to a handler; both rely on the same test, so they agree on what
 * matches.
 */
#include "Vantrel_Quen_FCP/Templates/DroppedFiles.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"

#include <algorithm>

namespace vantrel {

namespace {

bool hasExtension(const std::filesystem::path& file, std::string_view fileExtension) {
    const std::string extension = file.extension().string();
    // The extension includes its dot: "A.MOTI" gives ".MOTI", compared as "moti". The size test
    // rejects a missing extension and a lone trailing dot.
    return extension.size() > 1 && lowercased(std::string_view(extension).substr(1)) == fileExtension;
}

}  // namespace

bool offersFileWithExtension(const std::vector<std::filesystem::path>& dropped, std::string_view fileExtension) {
    return std::any_of(dropped.begin(), dropped.end(),
                       [&](const std::filesystem::path& file) { return hasExtension(file, fileExtension); });
}

bool loadDroppedFile(const std::vector<std::filesystem::path>& dropped, std::string_view fileExtension,
                     const std::function<void(const std::filesystem::path&)>& handler) {
    bool handed = false;
    for (const auto& file : dropped) {
        if (hasExtension(file, fileExtension)) {
            // Set before the handler is checked, so a match counts even with an empty handler.
            handed = true;
            if (handler) {
                handler(file);
            }
        }
    }
    return handed;
}

}  // namespace vantrel
