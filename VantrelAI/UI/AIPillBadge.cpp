/*
 * Measures and paints the badge from one SymbolText recipe, so the size asked for fits what is
 * drawn. The padding that sizeHint adds is taken off again in paintEvent.
 */
#include "VantrelAI/UI/AIPillBadge.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

SymbolText content(const QString& label, const QString& systemImage, const QColor& color) {
    return {systemImage, 8, label, Palette::systemFont(9, QFont::Medium), color, 3};
}

const QMargins kPadding(5, 2, 5, 2);

}  // namespace

// A default QColor is invalid, so a caller that gives no colour gets the palette's secondary one.
AIPillBadge::AIPillBadge(const QString& label, const QString& systemImage, const QColor& color, QWidget* parent)
    : QWidget(parent), label_(label), systemImage_(systemImage), color_(color.isValid() ? color : Palette::secondary()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AIPillBadge::sizeHint() const {
    return content(label_, systemImage_, color_).sizeHint().grownBy(kPadding);
}

void AIPillBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF box(rect());
    // Half the height as radius makes the ends round: content of 30 by 11 gives a box of 40 by 15
    // and a radius of 7.5.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, Palette::withOpacity(color_, 0.15));
    content(label_, systemImage_, color_).paint(painter, rect().marginsRemoved(kPadding));
}

}  // namespace vantrel
