/*
 * Draws a tinted capsule under a symbol and label, either as a widget or inside another view's
 * painting. Such a view gets a look first, asks sizeFor for the room it needs and passes both to
 * paint. The two ways share the capsule and the padding, so their badges match.
 */
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

const QMargins kPadding(5, 2, 5, 2);

void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& colour) {
    // Keeps the antialiasing hint from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(capsule, Palette::withOpacity(colour, 0.15));
    painter.restore();
}

}  // namespace

SymbolText InfoBadge::look(const QString& label, const QString& systemImage, const QColor& colour, Digits digits) {
    return {systemImage, 8, label,
            digits == Digits::monospaced ? Palette::monospacedDigitFont(10) : Palette::systemFont(9, QFont::Medium),
            colour, 3};
}

// Adds the padding that paint takes off again: a look of 40 by 12 needs 50 by 16.
QSize InfoBadge::sizeFor(const SymbolText& look) { return look.sizeHint().grownBy(kPadding); }

void InfoBadge::paint(QPainter& painter, const QRect& rect, const SymbolText& look) {
    paintCapsule(painter, QRectF(rect), look.colour);
    look.paint(painter, rect.marginsRemoved(kPadding));
}

InfoBadge::InfoBadge(const QString& label, const QString& systemImage, const QColor& colour, Digits digits,
                     QWidget* parent)
    : SymbolTextLabel(look(label, systemImage, colour, digits), kPadding, parent), colour_(colour) {}

void InfoBadge::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before the base class paints over the capsule, as a
        // widget allows one active painter at a time.
        QPainter painter(this);
        paintCapsule(painter, QRectF(rect()), colour_);
    }
    SymbolTextLabel::paintEvent(event);
}

}  // namespace vantrel
