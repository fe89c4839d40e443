/*
 * Converts colours between encoded sRGB, linear RGB and OKLab, and uses that path to give a colour
 * a new hue or to read the hue of a hex text. Encoded values are decoded before the OKLab step and
 * encoded again after it, because the matrices work on linear light. Only the sRGB curves clamp to
 * 0 to 1; LumethOKLabToLinear can return values outside it, which LumethSRGBWithHue uses to detect
 * colours that do not fit.
 */
#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace vantrel {

double LumethOKLab::chroma() const { return std::hypot(a, b); }

double LumethOKLab::hueDegrees() const {
    // Near grey the angle is only rounding noise. The 0 returned here is also a real hue, so a
    // caller that must tell them apart checks the chroma itself, as LumethHexColorHue does.
    if (chroma() < kLumethAchromaticChroma) return 0;
    const double degrees = std::atan2(b, a) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180, so -90 becomes 270.
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double LumethSRGBDecode(double encoded) {
    const double c = std::clamp(encoded, 0.0, 1.0);
    // A straight segment near black, then a power curve; 0.5 decodes to about 0.214.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LumethSRGBEncode(double linear) {
    const double c = std::clamp(linear, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

LumethOKLab LumethLinearToOKLab(const LumethRGB& rgb) {
    const double l = 0.4122214708 * rgb[0] + 0.5363325363 * rgb[1] + 0.0514459929 * rgb[2];
    const double m = 0.2119034982 * rgb[0] + 0.6806995451 * rgb[1] + 0.1073969566 * rgb[2];
    const double s = 0.0883024619 * rgb[0] + 0.2817188376 * rgb[1] + 0.6299787005 * rgb[2];
    // Negative sums, possible with inputs below 0, are cut to 0, so such colours do not survive a
    // round trip.
    const double l3 = std::cbrt(std::max(l, 0.0)), m3 = std::cbrt(std::max(m, 0.0)), s3 = std::cbrt(std::max(s, 0.0));
    return {0.2104542553 * l3 + 0.7936177850 * m3 - 0.0040720468 * s3,
            1.9779984951 * l3 - 2.4285922050 * m3 + 0.4505937099 * s3,
            0.0259040371 * l3 + 0.7827717662 * m3 - 0.8086757660 * s3};
}

LumethRGB LumethOKLabToLinear(const LumethOKLab& lab) {
    const double l3 = lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
    const double m3 = lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
    const double s3 = lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
    const double l = l3 * l3 * l3, m = m3 * m3 * m3, s = s3 * s3 * s3;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

// The weights add up to 1, so a grey returns its own value.
double LumethRec709Luma(const LumethRGB& rgb) { return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]; }

LumethRGB LumethSRGBWithHue(const LumethRGB& encoded, double hueDegrees) {
    const LumethOKLab start =
        LumethLinearToOKLab({LumethSRGBDecode(encoded[0]), LumethSRGBDecode(encoded[1]), LumethSRGBDecode(encoded[2])});
    const double angle = hueDegrees * std::numbers::pi / 180.0;
    double chroma = start.chroma();
    LumethRGB linear{};
    // Lightness and the new hue stay fixed while chroma is halved until the colour fits: 0.2, 0.1,
    // 0.05, down to 1/256 of the start. If the last try still does not fit, encoding clamps it.
    for (int attempt = 0; attempt < 9; ++attempt, chroma /= 2) {
        linear = LumethOKLabToLinear({start.L, chroma * std::cos(angle), chroma * std::sin(angle)});
        const bool fits = std::all_of(linear.begin(), linear.end(), [](double c) { return c >= -0.0001 && c <= 1.0001; });
        if (fits) break;
    }
    return {LumethSRGBEncode(linear[0]), LumethSRGBEncode(linear[1]), LumethSRGBEncode(linear[2])};
}

std::optional<double> LumethHexColorHue(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Must come before the loop, since `digits` has eight slots.
    if (text.size() > 8) return std::nullopt;
    int digits[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') digits[i] = c - '0';
        else if (c >= 'a' && c <= 'f') digits[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digits[i] = c - 'A' + 10;
        else return std::nullopt;
    }
    LumethRGB rgb;
    if (text.size() == 3) {
        for (int i = 0; i < 3; ++i) rgb[i] = digits[i] * 17 / 255.0;
    } else if (text.size() == 6 || text.size() == 8) {
        // With eight digits the last pair must be valid hex but does not affect the hue.
        for (int i = 0; i < 3; ++i) rgb[i] = (digits[2 * i] * 16 + digits[2 * i + 1]) / 255.0;
    } else {
        return std::nullopt;
    }
    const LumethOKLab lab = LumethLinearToOKLab({LumethSRGBDecode(rgb[0]), LumethSRGBDecode(rgb[1]), LumethSRGBDecode(rgb[2])});
    // Greys such as `808080` have no hue to report.
    if (lab.chroma() < kLumethAchromaticChroma) return std::nullopt;
    return lab.hueDegrees();
}

}  // namespace vantrel
