/*
 * Turns an audio role into an sRGB colour. The name is lower-cased first, so the fixed table and
 * the hash both see one spelling; an absent or empty name gets the grey before either is asked.
 * Only names the table lacks reach the hash.
 */
#include "Vantrel_Quen_FCP/Model/RoleColor.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"

#include <cmath>
#include <cstdint>
#include <map>

namespace vantrel {

namespace {

RoleColor rgb255(int red, int green, int blue) { return {red / 255.0, green / 255.0, blue / 255.0}; }

// Hue, saturation and brightness (all 0 to 1) to sRGB components.
RoleColor fromHSB(double hue, double saturation, double brightness) {
    // The hue circle in six parts; fmod folds a hue of 1 back to 0.
    const double sector = std::fmod(hue * 6.0, 6.0);
    const double chroma = brightness * saturation;
    // The second strongest component: hue 0.25 gives sector 1.5, so x is half the chroma.
    const double x = chroma * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
    // Added to all three so the strongest equals the brightness.
    const double m = brightness - chroma;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector)) {
        case 0: r = chroma, g = x; break;
        case 1: r = x, g = chroma; break;
        case 2: g = chroma, b = x; break;
        case 3: g = x, b = chroma; break;
        case 4: r = x, b = chroma; break;
        default: r = chroma, b = x; break;
    }
    return {r + m, g + m, b + m};
}

}  // namespace

RoleColor RoleColor::derived(const std::string& lowercasedRole) {
    std::uint64_t hash = 5381;
    for (const unsigned char byte : lowercasedRole) {
        // Unsigned arithmetic wraps on long names without error. For "a": 5381 * 33 + 97 = 177670,
        // and mod 360 that is hue 190.
        hash = hash * 33 + byte;
    }
    return fromHSB(static_cast<double>(hash % 360) / 360.0, 0.62, 0.34);
}

RoleColor RoleColor::of(const std::optional<std::string>& role) {
    static const std::map<std::string, RoleColor> known{
        {"dialogue", rgb255(29, 52, 84)},  {"music", rgb255(21, 84, 44)},   {"effects", rgb255(23, 87, 92)},
        {"titles", rgb255(80, 53, 133)},   {"video", rgb255(39, 74, 91)},   {"captions", rgb255(23, 87, 71)},
    };
    const std::string name = role ? lowercased(*role) : std::string();
    if (name.empty()) {
        return rgb255(104, 111, 123);
    }
    const auto found = known.find(name);
    return found != known.end() ? found->second : derived(name);
}

}  // namespace vantrel
