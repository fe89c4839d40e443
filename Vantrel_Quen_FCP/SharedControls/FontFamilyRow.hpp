#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/FontFamily.hpp"

#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace vantrel {

class FontFavorites;
class Popover;

// One family in the font list: a star that marks it as a favourite, its name in its own face, and
// for a family of several styles a chevron; tinted when one of its faces is the chosen font. A
// click picks a one-style family at once, opens the style list beside the row for several styles,
// and does nothing for a family without faces. The star only toggles the favourite. Main thread.
class FontFamilyRow : public QWidget {
    Q_OBJECT
public:
    FontFamilyRow(FontFamily family, const QString& selectedFont, FontFavorites& favorites, QWidget* parent = nullptr);

    const FontFamily& family() const { return family_; }
    bool isSelected() const { return isSelected_; }
    QAbstractButton* starButton() const { return star_; }
    // The open style list; nothing while closed.
    Popover* stylePopover() const { return styles_; }

    QSize sizeHint() const override;

signals:
    void faceChosen(const QString& postScriptName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void openStyles();

    FontFamily family_;
    QString selectedFont_;
    bool isSelected_;
    QAbstractButton* star_;
    QPointer<Popover> styles_;
};

}  // namespace vantrel
