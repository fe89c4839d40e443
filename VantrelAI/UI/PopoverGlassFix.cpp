/*
 * Sets the backing through the widget's own palette, so no paint handler is needed.
 */
#include "VantrelAI/UI/PopoverGlassFix.hpp"

#include "Platform/UI/Palette.hpp"
#include "VantrelAI/UI/AIPanelColors.hpp"

#include <QWidget>

namespace vantrel {

void applyPopoverGlassFix(QWidget& content) {
    QPalette colours = content.palette();
    colours.setColor(QPalette::Window, Palette::withOpacity(AIPanelColors::popoverBackground(), 0.5));
    content.setPalette(colours);
    // Without this, a child widget would not fill itself with the Window colour.
    content.setAutoFillBackground(true);
}

}  // namespace vantrel
