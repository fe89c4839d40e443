#pragma once

#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ColorSwatch.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontNameBox.hpp"

#include <QPointer>
#include <QWidget>

namespace vantrel {

class FontFavorites;

// One line of the caption text settings: "Font", a box with the chosen font's name set in that font
// (a click opens the font list under it), and the text colour's swatch. The font is a PostScript
// name; a name no installed face has is shown as it is and never rewritten. Main thread.
class FontPickerRow : public QWidget {
    Q_OBJECT
public:
    FontPickerRow(const QString& selectedFont, ColorSwatch::Components textColour, FontFavorites& favorites,
                  QWidget* parent = nullptr);

    QString selectedFont() const { return selectedFont_; }
    // The owner's font flows in.
    void setSelectedFont(const QString& postScriptName);

    FontNameBox* fontBox() const { return box_; }
    ColorSwatch* swatch() const { return swatch_; }
    // The open font list; nothing while closed.
    Popover* fontList() const { return list_; }

signals:
    void selectedFontChanged(const QString& postScriptName);
    void textColourChanged(vantrel::ColorSwatch::Components colour);

private:
    void toggleList();

    QString selectedFont_;
    FontFavorites& favorites_;
    FontNameBox* box_;
    ColorSwatch* swatch_;
    QPointer<Popover> list_;
};

}  // namespace vantrel
