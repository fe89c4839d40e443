/*
 * Holds the chosen font's name, shows it in the box and opens the font list on a click. A pick in
 * the list updates the box and is announced to the owner, whereas setSelectedFont updates without
 * a signal, so the owner can push its value in without an echo.
 */
#include "Vantrel_Quen_FCP/SharedControls/FontPickerRow.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontListPopover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontNameBox.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrel {

FontPickerRow::FontPickerRow(const QString& selectedFont, ColorSwatch::Components textColour, FontFavorites& favorites,
                             QWidget* parent)
    : QWidget(parent),
      selectedFont_(selectedFont),
      favorites_(favorites),
      box_(new FontNameBox(this)),
      swatch_(new ColorSwatch(textColour, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QLabel* caption =
        makeTextLabel(tr("Font"), Palette::systemFont(Palette::kCaptionFontSize), Palette::secondary(), this);
    caption->setFixedWidth(68);
    row->addWidget(caption);
    row->addWidget(box_, 1);
    row->addWidget(swatch_);

    box_->showFont(selectedFont_);
    box_->onClick = [this] { toggleList(); };
    connect(swatch_, &ColorSwatch::colourChanged, this, &FontPickerRow::textColourChanged);
}

void FontPickerRow::setSelectedFont(const QString& postScriptName) {
    selectedFont_ = postScriptName;
    box_->showFont(postScriptName);
}

void FontPickerRow::toggleList() {
    // The popover deletes itself when dismissed, which clears this QPointer; while it is set, a
    // click closes the list and opens no second one.
    if (list_) {
        list_->close();
        return;
    }
    // A new list each time, so its search starts empty and it reads the fonts of that moment.
    list_ = FontListPopover::present(box_, selectedFont_, favorites_, [this](const QString& postScriptName) {
        // The new name is stored before the signal, so a listener that calls selectedFont()
        // already reads it.
        setSelectedFont(postScriptName);
        emit selectedFontChanged(postScriptName);
    });
}

}  // namespace vantrel
