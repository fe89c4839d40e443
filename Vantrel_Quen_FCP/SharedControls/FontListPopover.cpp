/*
 * Shows the families that match the search as rows and passes a picked face on through fontChosen.
 * Typing and a change of the favourites both lead to rebuild, which discards the rows and makes
 * them anew from fonts_, the search text and the favourites, so nothing kept in a row survives a
 * keystroke. The constructor fills the list once and queues a single scroll to the chosen family.
 * present puts the widget into a popover and ties its closing to the choice.
 */
#include "Vantrel_Quen_FCP/SharedControls/FontListPopover.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontListRules.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFamilyRow.hpp"

#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A 1-point line in the secondary colour at 15 %.
class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::withOpacity(Palette::secondary(), 0.15));
    }
};

}  // namespace

FontListPopover::FontListPopover(std::vector<FontFamily> fonts, const QString& selectedFont, FontFavorites& favorites,
                                 QWidget* parent)
    : QWidget(parent),
      fonts_(std::move(fonts)),
      selectedFont_(selectedFont),
      favorites_(favorites),
      search_(new QLineEdit(this)),
      scroll_(new QScrollArea(this)),
      list_(new QWidget) {
    setFixedSize(240, 300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    search_->setPlaceholderText(tr("Search"));
    search_->setFrame(false);
    search_->setFont(Palette::systemFont(12));
    search_->setTextMargins(8, 8, 8, 8);
    QPalette colours = search_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    search_->setPalette(colours);
    search_->setAutoFillBackground(false);
    column->addWidget(search_);
    column->addWidget(new Rule(this));

    scroll_->setFrameShape(QFrame::NoFrame);
    Palette::useThinScrollBars(*scroll_);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(0);
    // The scroll area takes ownership of list_, which was made without a parent. The layout is
    // installed before this call because setWidget needs it in place to size the list.
    scroll_->setWidget(list_);
    // The scroll area fills what it holds; the popover's own background shows through instead.
    list_->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    connect(search_, &QLineEdit::textChanged, this, &FontListPopover::rebuild);
    // A favourite toggled here or in another open list moves its row at once.
    observeValue(this, favorites_.familyNames(), [this](const auto&) { rebuild(); });
    rebuild();
    // Scrolling needs final row positions, which exist only after the popover has been shown, so
    // it waits for the event loop. With this as the context the call is dropped if the list is
    // deleted first.
    QTimer::singleShot(0, this, &FontListPopover::revealSelectedFamily);
}

Popover* FontListPopover::present(QWidget* anchor, const QString& selectedFont, FontFavorites& favorites,
                                  std::function<void(const QString&)> onChosen, Popover::ArrowEdge arrowEdge) {
    auto* popover = new Popover(anchor);
    auto* list = new FontListPopover(FontFamily::installedOrLoad(), selectedFont, favorites);
    popover->setContent(list);
    connect(list, &FontListPopover::fontChosen, popover,
            [popover, onChosen = std::move(onChosen)](const QString& name) {
                onChosen(name);
                popover->close();
            });
    // The popover deletes itself once dismissed, so a caller that keeps the returned pointer
    // should hold it in a QPointer.
    connect(popover, &Popover::dismissed, popover, &QObject::deleteLater);
    popover->showAnchored(anchor, arrowEdge);
    return popover;
}

// Walks the layout and not the children of list_, because rows dropped by rebuild remain children
// until their deferred deletion. The cast skips the divider and also the stretch, which has no
// widget.
std::vector<FontFamilyRow*> FontListPopover::rows() const {
    std::vector<FontFamilyRow*> shown;
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    for (int index = 0; index < layout->count(); ++index) {
        if (auto* row = qobject_cast<FontFamilyRow*>(layout->itemAt(index)->widget())) {
            shown.push_back(row);
        }
    }
    return shown;
}

bool FontListPopover::showsDivider() const {
    return divider_ != nullptr;
}

void FontListPopover::rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    // Old rows may be inside their own click (the star): they go after it has returned.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Until the event loop deletes it, the old widget is still a child of list_ and would
            // be drawn among the new rows.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller; deleting it leaves its widget alone, which is
        // why that is dealt with separately.
        delete item;
    }
    // The old divider was queued for deletion in the loop above, so the pointer must not outlive
    // this point if no new one is made.
    divider_ = nullptr;

    // Filtering comes before the split, so a search narrows both sections and the divider depends
    // on what still matches. fonts_ itself stays whole, and clearing the search brings every
    // family back.
    const auto parts = FontListRules::sections(FontListRules::filtered(fonts_, search_->text().toStdString()),
                                               favorites_.familyNames().get());
    const auto addRows = [&](const std::vector<FontFamily>& families) {
        for (const FontFamily& family : families) {
            auto* row = new FontFamilyRow(family, selectedFont_, favorites_, list_);
            connect(row, &FontFamilyRow::faceChosen, this, &FontListPopover::fontChosen);
            layout->addWidget(row);
        }
    };
    addRows(parts.favorites);
    if (parts.showsDivider()) {
        divider_ = new QWidget(list_);
        auto* padded = new QVBoxLayout(divider_);
        padded->setContentsMargins(8, 6, 8, 6);
        padded->addWidget(new Rule(divider_));
        layout->addWidget(divider_);
    }
    addRows(parts.others);
    // Takes up the spare height, so a few matches stay together at the top.
    layout->addStretch(1);
}

void FontListPopover::revealSelectedFamily() {
    const auto family = FontListRules::familyToReveal(fonts_, selectedFont_.toStdString());
    if (!family) {
        return;
    }
    for (FontFamilyRow* row : rows()) {
        if (row->family().name == *family) {
            list_->adjustSize();
            // Half the leftover height as margin brings the row to the middle, as far as the
            // scroll range allows: a viewport of 260 and a row of 26 give (260 - 26) / 2 = 117
            // above and below. The floor of 0 covers a row taller than the viewport.
            scroll_->ensureWidgetVisible(row, 0, std::max(0, (scroll_->viewport()->height() - row->height()) / 2));
            return;
        }
    }
}

}  // namespace vantrel
