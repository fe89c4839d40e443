#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// One face of a font family. Its PostScript name is what a font choice stores.
struct FontVariant {
    std::string postScriptName;
    std::string styleName;  // shown to the user: "Bold", "Italic"
    bool operator==(const FontVariant&) const = default;
};

// One installed font family with its faces in the font manager's order (possibly none). Plain
// values, never written to disk.
struct FontFamily {
    std::string name;
    std::vector<FontVariant> variants;
    bool operator==(const FontFamily&) const = default;

    // Asks the font manager afresh: every family, sorted by the code points of its normalised name
    // (so every upper-case initial comes before every lower-case one), each with its faces. Any
    // thread; slow with many fonts installed.
    static std::vector<FontFamily> loadInstalled();

    // The result of the last completed background read (FontFavorites::preloadFontFamilies), or
    // nothing before the first. Main thread only.
    static std::optional<std::vector<FontFamily>>& installedCache();

    // What a font list shows: the cache when a read has completed, else a read made now and not
    // kept. Main thread.
    static std::vector<FontFamily> installedOrLoad();
};

}  // namespace vantrel
