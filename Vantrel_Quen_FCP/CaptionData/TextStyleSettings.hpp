#pragma once

#include <string>

namespace vantrel {

// The caption text style of the tool model: width and vertical position in percent of the frame,
// size in points for a frame 1080 pixels high, a font by PostScript name, and an RGBA colour with
// components from 0 to 1. No ranges are enforced.
struct TextStyleSettings {
    double textWidthPercent = 80;
    double textSize = 100;
    double textYPosition = 50;
    std::string textFont = "HelveticaNeue";
    double textColorR = 1;
    double textColorG = 1;
    double textColorB = 1;
    double textColorA = 1;

    bool operator==(const TextStyleSettings&) const = default;
};

}  // namespace vantrel
