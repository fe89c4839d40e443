/*
 * Draws the small parts of a list row: a tinted symbol button, a symbol glyph, a one-line name and
 * a gradient overlay. Apart from the button, they ignore the mouse, so clicks reach whatever lies
 * beneath. Setters store the new look and ask for a repaint, or rebuild the icon in the button's
 * case.
 */
#include "VantrelKit/UI/QVListControls.hpp"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"

namespace vantrel {

QVListIconButton::QVListIconButton(std::string symbol, double pointSize, QColor tint, QWidget* parent)
    : QToolButton(parent), symbol_(std::move(symbol)), pointSize_(pointSize), tint_(tint) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // The square is 7 larger than the symbol: 11 points give a side of 18. The side is rounded
    // while the icon size below is truncated, so 10.5 gives a side of 18 and an icon of 10.
    const int side = static_cast<int>(std::lround(pointSize_ + 7));
    setFixedSize(side, side);
    setIconSize(QSize(static_cast<int>(pointSize_), static_cast<int>(pointSize_)));
    setIcon(Symbols::icon(symbol_, tint_, pointSize_));
}

void QVListIconButton::setTint(QColor tint) {
    tint_ = tint;
    // The icon is made for one tint, so a new tint needs a new icon.
    setIcon(Symbols::icon(symbol_, tint_, pointSize_));
}

QVListGlyphView::QVListGlyphView(std::string symbol, QColor tint, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QVListGlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    Symbols::paint(painter, symbol_, QRectF(rect()), tint_);
}

QVListNameLabel::QVListNameLabel(QString text, double pointSize, QColor color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(color) {
    setFont(Palette::systemFont(pointSize));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void QVListNameLabel::setTextColor(QColor color) {
    color_ = color;
    update();
}

QSize QVListNameLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // The 2 extra pixels keep the text narrower than the hinted width, so paintEvent does not cut
    // it there.
    return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
}

QSize QVListNameLabel::minimumSizeHint() const {
    // Rows keep their names whole unless a maximum width is set; past it the name is cut.
    const QSize whole = sizeHint();
    // A name 120 wide under a maximum width of 80 reports 80, and paintEvent then cuts it with an
    // ellipsis.
    return {std::min(whole.width(), maximumWidth()), whole.height()};
}

void QVListNameLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

QVListPassthroughView::QVListPassthroughView(QColor from, QColor to, QWidget* parent)
    : QWidget(parent), from_(from), to_(to) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QVListPassthroughView::setOpacity(double opacity) {
    // Clamping before the comparison means that 1.5 on an already opaque view counts as no change
    // and causes no repaint.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void QVListPassthroughView::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    // The gradient runs in widget coordinates from the left edge to the right edge, so it
    // stretches with the view.
    QLinearGradient gradient(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
    gradient.setColorAt(0, from_);
    gradient.setColorAt(1, to_);
    painter.fillRect(rect(), gradient);
}

}  // namespace vantrel
