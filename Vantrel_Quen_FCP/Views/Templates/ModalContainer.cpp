/*
 * Provides the frame that concrete dialogs fill from top to bottom: a fixed-width column, a header
 * builder, and a painted rounded background. Rows appear in the order they are added, so a dialog
 * calls addHeader before addContent. Closing is delegated to the callback given at construction.
 */
#include "Vantrel_Quen_FCP/Views/Templates/ModalContainer.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr double kTitle3FontSize = 15;

}  // namespace

ModalContainer::ModalContainer(int width, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss)) {
    // Only the width is fixed; the height is left to follow the content.
    setFixedWidth(width);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(12);
}

QLabel* ModalContainer::addHeader(const QString& title, QWidget* badge, const QString& description) {
    // Wrapping the head in its own widget makes it a single row of the column, so its parts sit 4
    // apart while the card's rows sit 12 apart.
    auto* head = new QWidget;
    auto* column = new QVBoxLayout(head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(makeTextLabel(title, Palette::systemFont(kTitle3FontSize), Palette::primary(), head));
    titleRow->addStretch(1);
    if (badge != nullptr) {
        titleRow->addWidget(badge);
    }
    column->addLayout(titleRow);
    auto* text = makeWrappingTextLabel(description, Palette::systemFont(11), Palette::secondary(), head);
    text->setContentsMargins(0, 8, 0, 8);
    column->addWidget(text);
    addContent(head);
    return text;
}

void ModalContainer::addContent(QWidget* row) { column_->addWidget(row); }

void ModalContainer::addContent(QLayout* row) { column_->addLayout(row); }

// Just runs the callback, if there is one; the card neither hides nor deletes itself.
void ModalContainer::dismiss() {
    if (onDismiss_) {
        onDismiss_();
    }
}

SymbolTextButton* ModalContainer::plainButton(const QString& title, const QColor& colour) {
    // The empty symbol and margins leave bare text. The button has no parent until the caller puts
    // it in a layout.
    auto* button = new SymbolTextButton(SymbolText{{}, 13, title, Palette::systemFont(13), colour, 0}, {});
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void ModalContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::windowBackground());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace vantrel
