#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

// The colour maths of the grading panel: sRGB's transfer function, OKLab by the published
// matrices (negative cone responses raised to 0 before the cube root), hues in degrees with no hue
// below a chroma of 0.0001, and Rec. 709 luma. Pure; any thread.

using LumethRGB = std::array<double, 3>;

struct LumethOKLab {
    double L = 0, a = 0, b = 0;
    double chroma() const;
    // 0..360; 0 for an achromatic colour.
    double hueDegrees() const;
};

inline constexpr double kLumethAchromaticChroma = 0.0001;

double LumethSRGBDecode(double encoded);  // clamped to 0..1 first
double LumethSRGBEncode(double linear);   // clamped to 0..1 first
LumethOKLab LumethLinearToOKLab(const LumethRGB& linear);
LumethRGB LumethOKLabToLinear(const LumethOKLab& lab);
double LumethRec709Luma(const LumethRGB& linear);

// An sRGB colour given the hue (degrees) at its own lightness and chroma: when the result leaves
// the gamut (a linear channel outside -0.0001..1.0001) the chroma is halved and tried again, at
// most nine conversions in all, the last one used when none fits; then encoded.
LumethRGB LumethSRGBWithHue(const LumethRGB& encoded, double hueDegrees);

// The OKLab hue (degrees) of a hex colour text ("#rgb", "rrggbb", "#rrggbbaa"; the alpha pair is
// ignored): nothing for any other form or for a grey.
std::optional<double> LumethHexColorHue(std::string_view text);

}  // namespace vantrel
