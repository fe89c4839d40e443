/*
 * Gives SymbolTextButton a fixed look, padded by 12 at the sides only, and connects nothing to the
 * click, so the owner must.
 */
#include "Vantrel_Quen_FCP/SharedControls/FCPXMLImportButton.hpp"

#include "Platform/UI/Palette.hpp"

namespace vantrel {

FCPXMLImportButton::FCPXMLImportButton(QWidget* parent)
    : SymbolTextButton({QStringLiteral("square.and.arrow.down"), 11, tr("Import"),
                        Palette::systemFont(11, QFont::Medium), Palette::accent(), 4},
                       QMargins(12, 0, 12, 0), parent) {
    setToolTip(tr("Import FCPXML into FCP"));
}

}  // namespace vantrel
