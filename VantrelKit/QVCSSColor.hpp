#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

// A colour written in CSS, as SVG documents and the AI's answers write them: every named colour,
// "transparent", #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba() with numbers or percentages and
// hsl()/hsla(), with commas or with spaces and a slash before the alpha. Names and function names
// are read in any letter case. Channels are sRGB 0..1, alpha straight 0..1; values beyond the range
// are clamped. "currentColor" and "inherit" are the caller's: they are not colours of their own.
// Pure; any thread.
struct QVCSSColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    friend bool operator==(const QVCSSColor&, const QVCSSColor&) = default;
};

// Nothing for text that is no colour (an unknown name, a malformed number, a missing channel).
std::optional<QVCSSColor> QVCSSColorFromText(std::string_view text);

}  // namespace vantrel
