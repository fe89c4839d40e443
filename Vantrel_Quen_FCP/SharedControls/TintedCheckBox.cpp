/*
 * Paints a checkbox by hand: a box at the left, centred vertically, then the label. The setters
 * store a colour or a flag and ask for a repaint, and paintEvent() combines them with the checked
 * and enabled state that QCheckBox keeps. Size hint and painting share the box and gap constants,
 * so a change to either moves both.
 */
#include "Vantrel_Quen_FCP/SharedControls/TintedCheckBox.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

constexpr int kBox = 14;
constexpr int kGap = 6;

}  // namespace

TintedCheckBox::TintedCheckBox(const QString& label, QWidget* parent)
    : QCheckBox(label, parent), tint_(Palette::accent()), labelColour_(Palette::primary()) {
    setCursor(Qt::PointingHandCursor);
}

void TintedCheckBox::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void TintedCheckBox::setLabelColour(const QColor& colour) {
    labelColour_ = colour;
    update();
}

void TintedCheckBox::setFaded(bool faded) {
    if (faded != faded_) {
        faded_ = faded;
        update();
    }
}

QSize TintedCheckBox::sizeHint() const {
    if (text().isEmpty()) {
        return {kBox, kBox};
    }
    const QFontMetrics metrics(font());
    // A label 50 wide and 16 high gives 14 + 6 + 50 = 70 by 16.
    return {kBox + kGap + metrics.horizontalAdvance(text()), std::max(kBox, metrics.height())};
}

void TintedCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(!isEnabled() || faded_ ? 0.5 : 1.0);
    // The half-pixel inset keeps the 1-pixel outline on whole pixels: in a widget 20 high the box
    // starts at y = 3.5 and its stroke covers 3 to 17.
    const QRectF box(0.5, (height() - kBox) / 2.0 + 0.5, kBox - 1, kBox - 1);
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);
    if (isChecked()) {
        painter.fillPath(shape, tint_);
        QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        const QPointF origin = box.topLeft();
        painter.drawPolyline(QPolygonF({origin + QPointF(3.2, 7), origin + QPointF(5.8, 9.6), origin + QPointF(10, 3.8)}));
    } else {
        painter.fillPath(shape, Palette::white(0.06));
        painter.setPen(QPen(Palette::withOpacity(Palette::secondary(), 0.6), 1));
        painter.drawPath(shape);
    }
    if (!text().isEmpty()) {
        // Half strength applies to the box and tick; the label returns to full opacity.
        painter.setOpacity(1.0);
        painter.setPen(labelColour_);
        painter.setFont(font());
        painter.drawText(QRectF(kBox + kGap, 0, width() - kBox - kGap, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
}

}  // namespace vantrel
