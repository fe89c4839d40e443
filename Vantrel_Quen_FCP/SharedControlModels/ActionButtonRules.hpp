#pragma once

#include <string>

namespace vantrel {

// The few rules of the extension's small buttons that are more than a look. Pure; any thread.
namespace ActionButtonRules {

// The play button's symbol is 0.45 of its diameter; the play triangle sits 0.04 of the diameter
// (less half a point) right of centre to look centred, the pause bars half a point left.
double playSymbolSize(double diameter);
double playSymbolOffsetX(bool isPlaying, double diameter);

// The SRT button explains why it is disabled only while the captions overlap and the pointer is
// over it; its tooltip shows only when it can act.
bool showsOverlapExplanation(bool hasOverlaps, bool isHovered);
std::string srtTooltipKey(bool hasOverlaps);

}  // namespace ActionButtonRules

}  // namespace vantrel
