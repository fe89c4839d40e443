/*
 * Shows how many clips are selected as a line of three labels, made once in the constructor and
 * refilled by setCounts(). ClipSelection::countTexts() decides the wording and which parts exist;
 * this widget only hides the absent ones and picks the colour.
 */
#include "Vantrel_Quen_FCP/Views/ClipCountDisplay.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/Model/ClipSelection.hpp"

#include <QHBoxLayout>

namespace vantrel {

namespace {

constexpr double kTitleFontSize = 22;
constexpr double kSubheadlineFontSize = 11;

}  // namespace

// The labels are created without a parent and become children of this widget when the row layout
// takes them.
ClipCountDisplay::ClipCountDisplay(const QString& emptyLabel, const QString& selectedLabel, QWidget* parent)
    : QWidget(parent),
      emptyLabel_(emptyLabel),
      selectedLabel_(selectedLabel),
      count_(makeTextLabel({}, Palette::systemFont(kTitleFontSize), Palette::accent(), nullptr)),
      label_(makeTextLabel({}, Palette::systemFont(kTitleFontSize), Palette::primary(), nullptr)),
      total_(makeTextLabel({}, Palette::systemFont(kSubheadlineFontSize), Palette::secondary(), nullptr)) {
    QFont italic = total_->font();
    italic.setItalic(true);
    total_->setFont(italic);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The texts share their last baseline: the small total sits on the title's baseline.
    row->addWidget(count_, 0, Qt::AlignBottom);
    row->addWidget(label_, 0, Qt::AlignBottom);
    row->addWidget(total_, 0, Qt::AlignBottom);
    // Bottom alignment alone would line up the label edges, not the text; the 3 at the bottom
    // lifts the 11-point total towards the baseline of the 22-point texts.
    total_->setContentsMargins(0, 0, 0, 3);
    row->addStretch(1);
    setCounts(0, 0);
}

// An absent count or total hides its label and clears its text, so no old number remains in it.
// The label is always shown, in the secondary colour when it stands without a count.
void ClipCountDisplay::setCounts(std::size_t selectedCount, std::size_t totalCount) {
    const auto texts = ClipSelection::countTexts(selectedCount, totalCount, emptyLabel_.toStdString(),
                                                 selectedLabel_.toStdString());
    count_->setVisible(texts.count.has_value());
    count_->setText(QString::fromStdString(texts.count.value_or("")));
    label_->setText(QString::fromStdString(texts.label));
    setTextColour(label_, texts.count ? Palette::primary() : Palette::secondary());
    total_->setVisible(texts.total.has_value());
    total_->setText(QString::fromStdString(texts.total.value_or("")));
}

}  // namespace vantrel
