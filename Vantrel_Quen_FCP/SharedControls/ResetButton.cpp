/*
 * Sets up the base symbol button with an arrow, no label and no margins; the warning colour is
 * read once, at construction, and not updated here afterwards.
 */
#include "Vantrel_Quen_FCP/SharedControls/ResetButton.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

namespace vantrel {

ResetButton::ResetButton(double size, QWidget* parent)
    : SymbolTextButton({QStringLiteral("arrow.uturn.backward"),
                        size,
                        {},
                        Palette::systemFont(size, QFont::DemiBold),
                        QVStatusColors::warning(),
                        0},
                       {}, parent) {}

}  // namespace vantrel
