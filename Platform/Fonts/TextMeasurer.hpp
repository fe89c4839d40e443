#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

// Measures how wide a text is when set in one font at one size, in place of the platform's string
// measuring: the text is shaped (kerning, ligatures, combining marks) and its advances summed.
// Sizes and widths are in points. One instance per font and size; not thread-safe (the shaper
// keeps a buffer), so each thread makes its own.
class TextMeasurer {
public:
    // The font with that PostScript name at that size, or, when it is not installed, the system's
    // default sans-serif font. Throws std::runtime_error only on a machine with no usable font.
    TextMeasurer(const std::string& postScriptName, double sizePoints);
    ~TextMeasurer();
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    // True when the named font was found, false when the default stands in.
    bool usesRequestedFont() const;
    double advanceWidth(std::string_view text) const;
    // The height of the font's capital letters above the baseline, in points: the font's own
    // figure, else the height of its "H", else 0.7 of the size.
    double capHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
