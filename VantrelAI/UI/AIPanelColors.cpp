/*
 * Works out each colour at the call, from the palette, a fixed value or the button's rules, so the
 * views that share a colour agree.
 */
#include "VantrelAI/UI/AIPanelColors.hpp"

#include "Platform/UI/Palette.hpp"
#include "VantrelAI/Panel/AIButtonRules.hpp"

namespace vantrel::AIPanelColors {

QColor secondaryText() { return Palette::withOpacity(Palette::primary(), 0.75); }
QColor tertiaryText() { return Palette::withOpacity(Palette::primary(), 0.55); }
QColor popoverBackground() { return QColor(22, 22, 22); }
QColor doneGreen() {
    const auto done = AIButtonRules::kDoneColor;
    // The components are fractions of 1, which fromRgbF takes as floats.
    return QColor::fromRgbF(static_cast<float>(done.red), static_cast<float>(done.green), static_cast<float>(done.blue));
}

QColor destructive() { return QColor(0xFF, 0x45, 0x3A); }

}  // namespace vantrel::AIPanelColors
