/*
 * Measures and paints a symbol with a text beside it, and wraps that in a plain widget. Painting
 * starts from the same measurement as the size hint, so a rectangle of the hinted size fits the
 * content exactly. The widget adds its padding to the hint and takes it off again before painting.
 */
#include "Platform/UI/SymbolText.hpp"

#include "Platform/UI/Symbols.hpp"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace vantrel {

namespace {

// The slot is rounded up to whole pixels, so a 10.5 symbol takes 11 while still being drawn at
// 10.5.
int symbolSide(const SymbolText& content) {
    return content.symbol.isEmpty() ? 0 : static_cast<int>(std::ceil(content.symbolSize));
}

}  // namespace

QSize SymbolText::sizeHint() const {
    const QFontMetrics metrics(font);
    const int textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    const int symbol = symbolSide(*this);
    const int gap = symbol > 0 && textWidth > 0 ? spacing : 0;
    return {symbol + gap + textWidth, std::max(symbol, text.isEmpty() ? 0 : metrics.height())};
}

void SymbolText::paint(QPainter& painter, const QRect& rect, Qt::Alignment horizontal) const {
    const QSize size = sizeHint();
    int left = rect.left();
    if (horizontal & Qt::AlignHCenter) {
        left += (rect.width() - size.width()) / 2;
    } else if (horizontal & Qt::AlignRight) {
        // QRect::right() is the last column inside the rectangle, hence the + 1.
        left = rect.right() + 1 - size.width();
    }
    const int side = symbolSide(*this);
    if (side > 0) {
        // The half matters because QRect::center() is whole: a height of 21 from 0 gives 10, but
        // the middle is 10.5.
        Symbols::paint(painter, symbol.toStdString(),
                       QRectF(left + symbolOffsetX, rect.center().y() + 0.5 - symbolSize / 2, symbolSize, symbolSize),
                       symbolColour.isValid() ? symbolColour : colour);
        left += side + (text.isEmpty() ? 0 : spacing);
    }
    if (!text.isEmpty()) {
        painter.save();
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRect(left, rect.top(), rect.right() + 1 - left, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.restore();
    }
}

SymbolTextLabel::SymbolTextLabel(SymbolText content, QMargins padding, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), padding_(padding) {}

void SymbolTextLabel::setContent(SymbolText content) {
    content_ = std::move(content);
    updateGeometry();
    update();
}

QSize SymbolTextLabel::sizeHint() const {
    return content_.sizeHint().grownBy(padding_);
}

void SymbolTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    content_.paint(painter, rect().marginsRemoved(padding_));
}

}  // namespace vantrel
