/*
 * Paints a symbol and text centred in a button that draws no frame or pressed state of its own.
 */
#include "Platform/UI/SymbolTextButton.hpp"

#include <QPainter>

namespace vantrel {

SymbolTextButton::SymbolTextButton(SymbolText content, QMargins padding, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content)), padding_(padding) {
    setCursor(Qt::PointingHandCursor);
    setText(content_.text);
}

void SymbolTextButton::setContent(SymbolText content) {
    content_ = std::move(content);
    // The base class's text follows the content, although painting reads content_ alone.
    setText(content_.text);
    // New content can change the size hint, so layouts are told as well as the painting.
    updateGeometry();
    update();
}

void SymbolTextButton::setContentOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

QSize SymbolTextButton::sizeHint() const {
    return content_.sizeHint().grownBy(padding_);
}

void SymbolTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    content_.paint(painter, rect().marginsRemoved(padding_), Qt::AlignHCenter);
}

}  // namespace vantrel
