/*
 * Reads a piece of CSS text into sRGB floats, or into nothing when it does not parse. The entry
 * point trims the text and picks one of three paths by its shape: a leading hash goes to the hex
 * reader, an opening bracket to the colour functions, and the rest to a binary search of the name
 * table. A function's inner text becomes a flat argument list, which is split into three channels
 * and an alpha before the RGB or HSL conversion. Helpers report failure with an empty optional,
 * which the caller passes straight on. The constant table is the one thing shared between calls.
 */
#include "VantrelKit/QVCSSColor.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// The colour is packed as 0xRRGGBB with no alpha, so each entry is opaque. Names must be lower
// case, because the lookup compares them with lowered text.
struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

// The named colours of CSS, sorted by name.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};
// This checks the count alone. The order matters as much: std::lower_bound needs ascending names,
// so a new or renamed entry has to go in its alphabetical place.
static_assert(std::size(kNamedColors) == 148, "CSS names 148 colours");

// Clamps in double before narrowing to float, so 300 / 255 becomes 1 and a negative percentage
// becomes 0.
float unit(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

// Each byte is shifted down, masked and divided by 255: 0xff6347 gives 255, 99 and 71, so about
// 1.0, 0.388 and 0.278.
QVCSSColor fromRGB(std::uint32_t rgb, float alpha = 1.0f) {
    return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f, alpha};
}

// Folds ASCII letters only, whatever the locale, and leaves bytes of multi-byte characters as they
// are.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

// Returns a view into the caller's characters, not a copy, so the result must not outlive them.
// Text of nothing but blanks comes back empty.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Takes the digits after the hash. The length alone decides the form: 3 or 4 digits are one per
// channel, 6 or 8 are two per channel, and any other length is refused.
std::optional<QVCSSColor> fromHex(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
    std::array<int, 8> value{};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c >= '0' && c <= '9') {
            // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case one, so 'F'
            // and 'f' both pass here and both give 15.
            value[i] = c - '0';
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            value[i] = (c | 0x20) - 'a' + 10;
        } else {
            return std::nullopt;
        }
    }
    const bool shortForm = digits.size() <= 4;
    const std::size_t channels = shortForm ? digits.size() : digits.size() / 2;
    // Alpha starts at 1 and keeps that value for 3 and 6 digits, where the loop below fills three
    // channels only.
    std::array<float, 4> out{0, 0, 0, 1};
    for (std::size_t i = 0; i < channels; ++i) {
        // A short digit stands for itself written twice, and 17 is 16 + 1: 8 becomes 136, which is
        // 0x88, and f becomes 255. In the long form "80" is 8 * 16 + 0 = 128.
        const int byte = shortForm ? value[i] * 17 : value[2 * i] * 16 + value[2 * i + 1];
        out[i] = float(byte) / 255.0f;
    }
    return QVCSSColor{out[0], out[1], out[2], out[3]};
}

// One argument of a colour function: a number with its unit ("", "%", "deg", "rad", "grad",
// "turn"), or the slash before an alpha.
struct Argument {
    double value = 0.0;
    std::string unit;
    bool slash = false;
};

// Splits the text between the brackets into numbers and slashes. Commas are skipped just like
// blanks, so "1,2,3" and "1 2 3" give the same list. Units are stored without being checked, since
// which ones are allowed depends on the function and the channel. Empty text gives an empty list,
// which channelsAndAlpha then refuses.
std::optional<std::vector<Argument>> argumentsOf(std::string_view text) {
    std::vector<Argument> arguments;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            ++pos;
            continue;
        }
        if (c == '/') {
            arguments.push_back({0.0, {}, true});
            ++pos;
            continue;
        }
        // std::from_chars accepts a leading minus but no plus, so a plus is stepped over first.
        const char* begin = text.data() + pos + (c == '+' ? 1 : 0);
        const char* end = text.data() + text.size();
        double value = 0.0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        // std::from_chars also reads "inf" and "nan" as numbers; the finite test keeps them out of
        // the channel arithmetic. A number too large for a double arrives as an error.
        if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
        pos = static_cast<std::size_t>(stop - text.data());
        // The unit is the run of letters and percent signs touching the number: "120deg" gives 120
        // with "deg", while in "120 deg" the second word fails as a number.
        std::size_t unitEnd = pos;
        while (unitEnd < text.size() && (text[unitEnd] == '%' || ((text[unitEnd] | 0x20) >= 'a' && (text[unitEnd] | 0x20) <= 'z')))
            ++unitEnd;
        arguments.push_back({value, lowerCase(text.substr(pos, unitEnd - pos)), false});
        pos = unitEnd;
        // The longest form accepted later has five entries (three channels, a slash, an alpha), so
        // stopping beyond eight turns away nothing usable and ends the work early on long input.
        if (arguments.size() > 8) return std::nullopt;
    }
    return arguments;
}

// The three channel arguments and the alpha (1 when absent) of a colour function; a slash, when
// written, must stand just before the alpha.
std::optional<std::pair<std::array<Argument, 3>, double>> channelsAndAlpha(const std::vector<Argument>& arguments) {
    std::vector<Argument> values;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].slash) {
            // Index 3 of exactly five entries is the one place for a slash. "1 2 3 /" has four
            // entries and fails, as does a slash after two channels or a second slash.
            if (i != 3 || arguments.size() != 5) return std::nullopt;
            continue;
        }
        values.push_back(arguments[i]);
    }
    if (values.size() != 3 && values.size() != 4) return std::nullopt;
    double alpha = 1.0;
    if (values.size() == 4) {
        const Argument& a = values[3];
        if (a.unit == "%") {
            // "50%" and "0.5" both end as 0.5. The value is not clamped here; both callers pass it
            // through unit().
            alpha = a.value / 100.0;
        } else if (a.unit.empty()) {
            alpha = a.value;
        } else {
            return std::nullopt;
        }
    }
    return std::pair{std::array<Argument, 3>{values[0], values[1], values[2]}, alpha};
}

// Each channel is judged by its own unit, so numbers and percentages may be mixed: 128 gives about
// 0.502 and "50%" gives 0.5. Any other unit refuses the whole colour.
std::optional<QVCSSColor> fromRGBFunction(const std::vector<Argument>& arguments) {
    const auto parts = channelsAndAlpha(arguments);
    if (!parts) return std::nullopt;
    std::array<float, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        const Argument& channel = parts->first[i];
        if (channel.unit == "%") {
            rgb[i] = unit(channel.value / 100.0);
        } else if (channel.unit.empty()) {
            rgb[i] = unit(channel.value / 255.0);
        } else {
            return std::nullopt;
        }
    }
    return QVCSSColor{rgb[0], rgb[1], rgb[2], unit(parts->second)};
}

std::optional<QVCSSColor> fromHSLFunction(const std::vector<Argument>& arguments) {
    const auto parts = channelsAndAlpha(arguments);
    if (!parts) return std::nullopt;
    const auto& [hue, saturation, lightness] = parts->first;
    // A bare number counts as degrees. The other units are converted to them: 200grad and 0.5turn
    // are both 180.
    double degrees = hue.value;
    if (hue.unit == "rad") {
        degrees = hue.value * 180.0 / std::numbers::pi;
    } else if (hue.unit == "grad") {
        degrees = hue.value * 0.9;
    } else if (hue.unit == "turn") {
        degrees = hue.value * 360.0;
    } else if (!hue.unit.empty() && hue.unit != "deg") {
        return std::nullopt;
    }
    // Unlike the RGB channels, these two have no plain-number form here: "hsl(120, 100, 50)" gives
    // nothing.
    if (saturation.unit != "%" || lightness.unit != "%") return std::nullopt;
    // std::fmod keeps the sign of its input, so 360 is added and the remainder taken again to land
    // in 0..360. -120 becomes 240 and 480 becomes 120. Dividing by 30 puts the hue on a scale of
    // twelve steps.
    const double h = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) / 30.0;
    const double s = std::clamp(saturation.value / 100.0, 0.0, 1.0);
    const double l = std::clamp(lightness.value / 100.0, 0.0, 1.0);
    // The conversion of CSS Color: each channel n at f(n) = l - a max(-1, min(k - 3, 9 - k, 1)).
    const double a = s * std::min(l, 1.0 - l);
    // The offsets 0, 8 and 4 give red, green and blue. For hsl(120, 100%, 50%) h is 4 and a is
    // 0.5: red has k = 4 and gives 0.5 - 0.5 = 0, green has k = 0 and gives 0.5 + 0.5 = 1, blue
    // has k = 8 and gives 0.
    const auto channel = [&](double n) {
        const double k = std::fmod(n + h, 12.0);
        return unit(l - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0})));
    };
    return QVCSSColor{channel(0), channel(8), channel(4), unit(parts->second)};
}

}  // namespace

std::optional<QVCSSColor> QVCSSColorFromText(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    // Hex goes first and unlowered, since fromHex folds case itself. Reading front() relies on the
    // empty check above.
    if (text.front() == '#') return fromHex(text.substr(1));
    const std::string lower = lowerCase(text);
    if (const std::size_t open = lower.find('('); open != std::string::npos) {
        // The bracket must close at the very end, so trailing text after it is refused.
        if (lower.back() != ')') return std::nullopt;
        // Trimming the name lets "rgb (1, 2, 3)" through. The name and the argument text are views
        // into the named string above, which has to stay alive while they are used.
        const std::string_view name = trimmed(std::string_view(lower).substr(0, open));
        // The length leaves out everything up to the opening bracket and the closing one:
        // "rgb(1,2,3)" has size 10 with the bracket at 3, which leaves 5 characters. The last
        // character is known to be ')', so the subtraction cannot go below zero.
        const auto arguments = argumentsOf(std::string_view(lower).substr(open + 1, lower.size() - open - 2));
        if (!arguments) return std::nullopt;
        if (name == "rgb" || name == "rgba") return fromRGBFunction(*arguments);
        if (name == "hsl" || name == "hsla") return fromHSLFunction(*arguments);
        return std::nullopt;
    }
    // Handled apart from the table, whose entries carry no alpha.
    if (lower == "transparent") return QVCSSColor{0, 0, 0, 0};
    const auto found = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), lower,
                                        [](const NamedColor& entry, const std::string& name) { return entry.name < name; });
    // The search yields the first name not below the text, which need not be equal: "gren" lands
    // on "grey" and must be refused. The end test comes first because that position cannot be
    // read.
    if (found == std::end(kNamedColors) || found->name != lower) return std::nullopt;
    return fromRGB(found->rgb);
}

}  // namespace vantrel
