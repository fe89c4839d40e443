#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The installed fonts, in place of the platform's font manager, over fontconfig.
//
// A font is named by its PostScript name (what font pickers hand around) or its full name; a
// family by its family name. Results reflect the fonts installed when the call is made. Any thread.
namespace FontManager {

struct FontFace {
    std::string postScriptName;
    std::string faceName;  // the style within the family, such as "Regular" or "Bold Italic"
};

struct FontDescription {
    std::string familyName;
    std::string postScriptName;
    std::string fullName;   // the name shown to users ("Inter Bold"); the PostScript name when the font has none
    std::string styleName;  // the face within the family ("Bold")
};

// Where a font's outlines are: a file and the face index inside it.
struct FontFile {
    std::string path;
    int faceIndex = 0;
};

// Every family name, sorted and without repeats.
std::vector<std::string> availableFontFamilies();

// The font with that PostScript name, else with that full name; nothing when none is installed.
std::optional<FontDescription> fontNamed(const std::string& name);

// The faces of a family, lightest and upright first (by weight, then slant, then face name).
// Empty for a family that is not installed.
std::vector<FontFace> availableMembers(const std::string& familyName);

// The file of the font with that PostScript name (else full name); nothing when not installed.
std::optional<FontFile> fontFile(const std::string& name);

// The file of the system's default sans-serif font; nothing only on a machine without fonts.
std::optional<FontFile> systemFontFile();

}  // namespace FontManager

}  // namespace vantrel
