/*
 * Paints the name and font that showFont worked out beforehand, so a repaint needs no font lookup,
 * and hands a left click to the function its owner has set.
 */
#include "Vantrel_Quen_FCP/SharedControls/FontNameBox.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFaceFonts.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"

#include <QMouseEvent>
#include <QPainter>

namespace vantrel {

namespace {

constexpr int kChevronSize = 10;

}  // namespace

FontNameBox::FontNameBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FontBox"));
    setFixedHeight(23);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void FontNameBox::showFont(const QString& postScriptName) {
    name_ = FontFaceFonts::displayName(postScriptName);
    font_ = FontFaceFonts::face(postScriptName, 11);
    update();
}

void FontNameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQVPanelBackground(painter, rect(), 8);
    paintQVPanelBorder(painter, rect(), 8);
    const QRect content = rect().adjusted(8, 0, -8, 0);
    // QRect::right() is the last column inside, hence the + 1, and the 0.5 moves the centre pixel
    // to the true middle. In a box of 160 by 23 the chevron spans x 142 to 152 and y 6.5 to 16.5.
    const QRectF chevron(content.right() + 1 - kChevronSize, content.center().y() + 0.5 - kChevronSize / 2.0,
                         kChevronSize, kChevronSize);
    Symbols::paint(painter, "chevron.up.chevron.down", chevron, Palette::secondary());
    const QRect text = content.adjusted(0, 0, -(kChevronSize + 4), 0);
    painter.setFont(font_);
    painter.setPen(Palette::primary());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(name_, Qt::ElideRight, text.width()));
}

void FontNameBox::mousePressEvent(QMouseEvent* event) {
    // Calling an empty std::function would throw, so without a handler the press goes on to
    // QWidget, as other buttons do.
    if (event->button() == Qt::LeftButton && onClick) {
        onClick();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace vantrel
