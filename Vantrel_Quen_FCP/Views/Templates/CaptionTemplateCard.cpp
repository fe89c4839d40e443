/*
 * Builds one template card and keeps its overlay buttons in step with the pointer. The constructor
 * decides once, from the actions it receives, which buttons exist; enter and leave events then go
 * through setHovered, which passes the state to the thumbnail block and lets refreshButtons show
 * or hide them. Selection and favourite state are fixed at construction, so a change needs a new
 * card. templateStill picks the resting picture, while the preview file goes to the block
 * separately.
 */
#include "Vantrel_Quen_FCP/Views/Templates/CaptionTemplateCard.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateThumbnailBlock.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QAbstractButton* iconButton(const QString& symbol, double size, const QColor& colour, int padding) {
    auto* button = new SymbolTextButton(SymbolText{symbol, size, {}, Palette::systemFont(size), colour, 0},
                                        QMargins(padding, padding, padding, padding));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Tries the sources in order and moves on when one is there but cannot be used: a preview without
// a readable middle frame falls through to the thumbnail, and a thumbnail that does not load
// leaves no picture at all.
std::optional<QImage> templateStill(const CaptionTemplate& entry, const TemplateFolders& folders) {
    if (const auto preview = entry.previewGifURL()) {
        if (auto frame = middleFrame(QString::fromStdString(preview->string()))) {
            return frame;
        }
    }
    if (const auto file = entry.thumbnailURL(folders)) {
        QImage picture(QString::fromStdString(file->string()));
        if (!picture.isNull()) {
            return picture;
        }
    }
    return std::nullopt;
}

CaptionTemplateCard::CaptionTemplateCard(CaptionTemplate entry, bool isSelected, bool isFavorite, Actions actions,
                                         const TemplateFolders& folders, QWidget* parent)
    : QWidget(parent), template_(std::move(entry)), isFavorite_(isFavorite), actions_(std::move(actions)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    block_ = new TemplateThumbnailBlock;
    // Reads template_, since entry has been moved from by now.
    block_->setStill(templateStill(template_, folders), TemplateThumbnailBlock::Placeholder::symbol);
    if (const auto preview = template_.previewGifURL()) {
        block_->setPreviewFile(QString::fromStdString(preview->string()));
    }
    block_->setSelected(isSelected);
    if (template_.supportsPerWordAnimation) {
        block_->setBadge(new InfoBadge(tr("Per word"), "directcurrent", QVStatusColors::success()));
    }
    if (actions_.onRemove) {
        remove_ = iconButton("xmark.circle.fill", 12, Palette::secondary(), 6);
        // Calls onRemove without a test because the button exists only when the action does.
        connect(remove_, &QAbstractButton::clicked, this, [this] { actions_.onRemove(); });
        block_->addButton(TemplateThumbnailBlock::Corner::topLeading, remove_);
    }
    // The star is there even without an action: it then does nothing.
    favorite_ = iconButton(isFavorite_ ? "star.fill" : "star", 9,
                           isFavorite_ ? QVStatusColors::warning() : Palette::withOpacity(Palette::secondary(), 0.4), 8);
    connect(favorite_, &QAbstractButton::clicked, this, [this] {
        if (actions_.onToggleFavorite) {
            actions_.onToggleFavorite();
        }
    });
    block_->addButton(TemplateThumbnailBlock::Corner::topTrailing, favorite_);
    if (actions_.onSettings) {
        settings_ = iconButton("gearshape.fill", 10, Palette::secondary(), 6);
        connect(settings_, &QAbstractButton::clicked, this, [this] { actions_.onSettings(); });
        block_->addButton(TemplateThumbnailBlock::Corner::bottomLeading, settings_);
    }
    // Update and publish look alike and never show together; update wins.
    if (const auto& action = actions_.onUpdate ? actions_.onUpdate : actions_.onPublish) {
        publishOrUpdate_ = iconButton("arrow.up.circle.fill", 10, Palette::secondary(), 6);
        // The icon alone tells the two apart from the others only to the eye.
        publishOrUpdate_->setAccessibleName(actions_.onUpdate ? tr("Update") : tr("Publish"));
        // Captures a copy of the chosen action, since the reference ends with this block.
        connect(publishOrUpdate_, &QAbstractButton::clicked, this, [action] { action(); });
        block_->addButton(TemplateThumbnailBlock::Corner::bottomTrailing, publishOrUpdate_);
    }
    stack->addWidget(block_);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    auto* name = makeTextLabel(QString::fromStdString(template_.name), Palette::systemFont(9),
                               isSelected ? Palette::primary() : Palette::secondary(), this);
    // Ignoring the name's own width keeps a long name from widening the card; the stretch of 1
    // gives it what the author badge leaves.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    nameRow->addWidget(name, 1);
    if (template_.author) {
        nameRow->addWidget(new InfoBadge(QString::fromStdString(*template_.author), "person.fill", Palette::accent()));
    }
    stack->addLayout(nameRow);
    setCursor(Qt::PointingHandCursor);
    // Applies the unhovered state at once, so that only a favourite's star starts visible.
    refreshButtons();
}

// hovered_ must be set before refreshButtons, which reads it.
void CaptionTemplateCard::setHovered(bool hovered) {
    hovered_ = hovered;
    block_->setHovered(hovered);
    refreshButtons();
}

// The star needs no null test, as the constructor creates it in every case; the other three depend
// on their actions.
void CaptionTemplateCard::refreshButtons() {
    if (remove_ != nullptr) remove_->setVisible(hovered_);
    favorite_->setVisible(isFavorite_ || hovered_);
    if (settings_ != nullptr) settings_->setVisible(hovered_);
    if (publishOrUpdate_ != nullptr) publishOrUpdate_->setVisible(hovered_);
}

void CaptionTemplateCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void CaptionTemplateCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

// A release outside the card selects nothing, so dragging off cancels the click. The base class is
// not called, so the event stays accepted and does not go on to the parent.
void CaptionTemplateCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && actions_.onSelect) {
        actions_.onSelect();
    }
}

}  // namespace vantrel
