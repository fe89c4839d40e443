#pragma once

#include <optional>
#include <string>

namespace vantrel {

// The colour of an audio role, the same wherever the extension shows the role (clip boxes of the
// timelines, the role buttons of the clip selection toolbar): a fixed colour for the known roles
// ("dialogue", "music", "effects", "titles", "video", "captions"), compared in lower case, a grey
// for no role, and otherwise a dark colour whose hue comes from a hash of the lower-cased name, so
// a role keeps its colour across runs. Pure; any thread.
struct RoleColor {
    double red = 0;  // sRGB components, 0 to 1
    double green = 0;
    double blue = 0;

    static RoleColor of(const std::optional<std::string>& role);
    // The hashed colour alone: hue (djb2 of the lower-cased UTF-8 bytes mod 360), saturation 0.62,
    // brightness 0.34.
    static RoleColor derived(const std::string& lowercasedRole);
};

}  // namespace vantrel
