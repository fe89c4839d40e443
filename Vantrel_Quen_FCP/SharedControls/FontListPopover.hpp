#pragma once

#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFamily.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace vantrel {

class FontFamilyRow;
class FontFavorites;
class Popover;

// The searchable list of installed families in a 240 by 300 point popover: a search field, then
// the favourites, a divider, and the other families. It opens scrolled to the chosen font's family,
// and picking a face reports it. Favourites changed anywhere move rows at once. Main thread.
class FontListPopover : public QWidget {
    Q_OBJECT
public:
    FontListPopover(std::vector<FontFamily> fonts, const QString& selectedFont, FontFavorites& favorites,
                    QWidget* parent = nullptr);

    // Opens a new list in a popover by the anchor (under it for an arrow on the popover's top edge),
    // with the families of FontFamily's cache (or read now); a choice calls onChosen, then closes
    // the popover. Returns the popover, owned by the anchor.
    static Popover* present(QWidget* anchor, const QString& selectedFont, FontFavorites& favorites,
                            std::function<void(const QString&)> onChosen,
                            Popover::ArrowEdge arrowEdge = Popover::ArrowEdge::top);

    QLineEdit* searchField() const { return search_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The rows shown now: favourites first, then the others.
    std::vector<FontFamilyRow*> rows() const;
    bool showsDivider() const;

signals:
    void fontChosen(const QString& postScriptName);

private:
    void rebuild();
    void revealSelectedFamily();

    std::vector<FontFamily> fonts_;
    QString selectedFont_;
    FontFavorites& favorites_;
    QLineEdit* search_;
    QScrollArea* scroll_;
    QWidget* list_;
    QWidget* divider_ = nullptr;
};

}  // namespace vantrel
