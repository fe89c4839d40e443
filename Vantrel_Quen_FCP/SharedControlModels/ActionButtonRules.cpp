/*
 * Derives symbol geometry and tooltip choices from a button's state and size, keeping nothing
 * between calls.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/ActionButtonRules.hpp"

namespace vantrel::ActionButtonRules {

double playSymbolSize(double diameter) {
    return 0.45 * diameter;
}

double playSymbolOffsetX(bool isPlaying, double diameter) {
    // At diameter 20 the triangle moves 0.8 - 0.5 = 0.3 right.
    return isPlaying ? -0.5 : 0.04 * diameter - 0.5;
}

bool showsOverlapExplanation(bool hasOverlaps, bool isHovered) {
    return hasOverlaps && isHovered;
}

std::string srtTooltipKey(bool hasOverlaps) {
    return hasOverlaps ? "" : "Export SRT";
}

}  // namespace vantrel::ActionButtonRules
