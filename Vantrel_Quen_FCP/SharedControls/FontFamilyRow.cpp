/*
 * Builds one row from child widgets and turns a left click on it into a chosen face or an open
 * style list. The star takes its own clicks and writes to the shared favourites, and the observed
 * set of names then redraws it. The title and the chevron let the mouse through, so clicks on them
 * reach the row. A face picked in the style list leaves through the same faceChosen signal as a
 * direct pick, so a listener needs one connection.
 */
#include "Vantrel_Quen_FCP/SharedControls/FontFamilyRow.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontListRules.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFaceFonts.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontVariantPopover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Platform/UI/SymbolTextButton.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace vantrel {

namespace {

SymbolText starLook(bool isFavorite) {
    return {isFavorite ? QStringLiteral("star.fill") : QStringLiteral("star"),
            9,
            {},
            {},
            isFavorite ? QVStatusColors::warning() : Palette::withOpacity(Palette::secondary(), 0.4),
            0};
}

}  // namespace

// The selection is worked out from the member family_, because the parameter has been moved from
// by then; family_ must therefore stay declared before isSelected_. It is not updated later, so a
// new choice needs a new row.
FontFamilyRow::FontFamilyRow(FontFamily family, const QString& selectedFont, FontFavorites& favorites, QWidget* parent)
    : QWidget(parent),
      family_(std::move(family)),
      selectedFont_(selectedFont),
      isSelected_(FontListRules::isSelected(family_, selectedFont.toStdString())) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);

    auto* star = new SymbolTextButton(starLook(favorites.contains(family_.name)), {}, this);
    star_ = star;
    const std::string name = family_.name;
    // The favourites are held by reference and must outlive the row; the name is a copy.
    connect(star, &QAbstractButton::clicked, this, [&favorites, name] { favorites.toggle(name); });
    observeValue(star, favorites.familyNames(), [star, name](const std::set<std::string>& names) {
        star->setContent(starLook(names.count(name) > 0));
    });
    row->addWidget(star);

    auto* title = new QLabel(QString::fromStdString(family_.name), this);
    title->setFont(FontFaceFonts::family(QString::fromStdString(family_.name), 12));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title);
    row->addStretch(1);
    if (family_.variants.size() >= 2) {
        auto* chevron = new SymbolTextButton(
            {QStringLiteral("chevron.right"), 8, {}, Palette::systemFont(8, QFont::DemiBold), Palette::secondary(), 0},
            {}, this);
        // A button would otherwise keep the press for itself, and a click on the chevron would not
        // open the styles.
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron);
    }
}

QSize FontFamilyRow::sizeHint() const {
    return QWidget::sizeHint().expandedTo(QSize(0, 26));
}

void FontFamilyRow::paintEvent(QPaintEvent*) {
    if (!isSelected_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(qvPanelShape(rect(), 8), Palette::withOpacity(Palette::accent(), 0.12));
}

void FontFamilyRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    switch (FontListRules::rowClick(family_)) {
        case FontListRules::RowClick::openStyles:
            openStyles();
            break;
        case FontListRules::RowClick::chooseOnlyFace:
            // front() needs at least one variant, so rowClick must give this answer only for a
            // family that has one.
            emit faceChosen(QString::fromStdString(family_.variants.front().postScriptName));
            break;
        case FontListRules::RowClick::nothing:
            break;
    }
}

void FontFamilyRow::openStyles() {
    // styles_ is a QPointer and clears itself when the popover is deleted; until then further
    // clicks open nothing.
    if (styles_) {
        return;
    }
    styles_ = new Popover(this);
    auto* list = new FontVariantPopover(family_, selectedFont_);
    styles_->setContent(list);
    connect(list, &FontVariantPopover::faceChosen, this, [this](const QString& postScriptName) {
        // The style list closes first, then the choice travels up.
        if (styles_) {
            styles_->close();
            // Deletion has to wait for the event loop, because the signal being handled comes from
            // the popover's own content.
            styles_->deleteLater();
        }
        emit faceChosen(postScriptName);
    });
    connect(styles_, &Popover::dismissed, styles_, &QObject::deleteLater);
    styles_->showAnchored(this, Popover::ArrowEdge::leading);
}

}  // namespace vantrel
