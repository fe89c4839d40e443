/*
 * Chooses the symbol, font and colour of a hint and leaves the rest to SymbolTextLabel; look is
 * static, so the constructor can call it before the base class is built.
 */
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

namespace vantrel {

HelperText::HelperText(const QString& text, const QString& systemImage, Tone tone, QWidget* parent)
    : SymbolTextLabel(look(text, systemImage, tone), {}, parent) {}

SymbolText HelperText::look(const QString& text, const QString& systemImage, Tone tone) {
    return {systemImage,
            10,
            text,
            Palette::systemFont(10, QFont::Light),
            tone == Tone::warning ? QVStatusColors::warning() : Palette::tertiary(),
            4};
}

}  // namespace vantrel
