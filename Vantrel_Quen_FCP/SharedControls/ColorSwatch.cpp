/*
 * Holds one colour and paints it. A click passes the swatch to the shared controller, which reads
 * colour() and sends picks back through applyPanelColour. That path emits colourChanged, while
 * setColour only repaints, so an owner can push a colour in without hearing it back.
 */
#include "Vantrel_Quen_FCP/SharedControls/ColorSwatch.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ColorPanelController.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

ColorSwatch::ColorSwatch(Components colour, QWidget* parent) : QAbstractButton(parent), colour_(colour) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { ColorPanelController::shared().present(*this); });
}

void ColorSwatch::setColour(Components colour) {
    colour_ = colour;
    update();
}

void ColorSwatch::applyPanelColour(const QColor& picked) {
    // Any colour model (grey, CMYK, HSV) converts to sRGB components; only an invalid colour has
    // no sRGB form.
    const QColor rgb = picked.toRgb();
    if (!rgb.isValid()) {
        return;
    }
    // Stored before the signal goes out, so a listener that calls colour() already gets the new
    // value.
    colour_ = {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    update();
    emit colourChanged(colour_);
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(square, QColor::fromRgbF(static_cast<float>(colour_.red), static_cast<float>(colour_.green),
                                              static_cast<float>(colour_.blue), static_cast<float>(colour_.alpha)));
    QPainterPath edge;
    // The inset keeps the one-pixel edge inside the widget, and the radius shrinks by the same 0.5
    // so that the edge stays parallel to the fill's corners.
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.setPen(QPen(Palette::withOpacity(Palette::secondary(), 0.3), 1));
    painter.drawPath(edge);
}

}  // namespace vantrel
