/*
 * Supplies the colours and fonts the views draw with, and applies them to a whole application, a
 * scroll bar or a painted note. The text colours are one white at different alphas, made by
 * white() through withOpacity(), so they blend with whatever lies beneath them. The other font
 * helper starts from systemFont(), so a change there also reaches the application font and the
 * note pill.
 */
#include "Platform/UI/Palette.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace vantrel::Palette {

void applyDarkAppearance(QApplication& application) {
    application.setStyle(QStyleFactory::create("Fusion"));
    QPalette palette;
    palette.setColor(QPalette::Window, windowBackground());
    palette.setColor(QPalette::WindowText, primary());
    palette.setColor(QPalette::Base, QColor(0x1a, 0x1a, 0x1a));
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::Text, primary());
    palette.setColor(QPalette::PlaceholderText, tertiary());
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::ButtonText, primary());
    palette.setColor(QPalette::ToolTipBase, popoverBackground());
    palette.setColor(QPalette::ToolTipText, primary());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
    // Without a group, setColor() fills the active, inactive and disabled groups alike, so these
    // overrides must come after the general colours or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, tertiary());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, tertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, tertiary());
    application.setPalette(palette);
    application.setFont(systemFont(kSystemFontSize));
}

void useThinScrollBars(QAbstractScrollArea& area) {
    // Thin overlay-style bars without arrows, as the platform draws them in lists and popovers.
    static const QString sheet = QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 64); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    // Only the vertical bar gets the sheet; a horizontal one keeps the style it had.
    area.verticalScrollBar()->setStyleSheet(sheet);
}

QColor warning() {
    static const QColor colour(0xff, 0x9f, 0x0a);
    return colour;
}

QColor error() {
    static const QColor colour(0xff, 0x45, 0x3a);
    return colour;
}

QColor accent() {
    return QColor(0x0a, 0x84, 0xff);
}
QColor primary() {
    return white(0.85);
}
QColor secondary() {
    return white(0.55);
}
QColor tertiary() {
    return white(0.25);
}
QColor windowBackground() {
    return QColor(0x1e, 0x1e, 0x1e);
}
QColor popoverBackground() {
    return QColor(0x2c, 0x2c, 0x2e);
}

QColor white(double opacity) {
    return withOpacity(Qt::white, opacity);
}

QColor withOpacity(QColor color, double opacity) {
    // The factor scales the alpha the colour already has: alpha 0.8 at opacity 0.5 gives 0.4. The
    // clamp keeps the result within the 0 to 1 that setAlphaF() accepts.
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QFont systemFont(double sizePoints, QFont::Weight weight) {
    QFont font(QStringLiteral("Inter"));
    font.setStyleHint(QFont::SansSerif);
    // Pixel sizes are whole numbers, so 12.6 becomes 13; the floor of 1 is there because Qt
    // rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizePoints))));
    font.setWeight(weight);
    return font;
}

QFont monospacedDigitFont(double sizePoints, QFont::Weight weight) {
    // Qt 6.4 cannot switch on a font's tabular figures; full hinting at least keeps each digit on
    // whole pixels, so a changing readout does not shimmer.
    QFont font = systemFont(sizePoints, weight);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void drawNotePill(QPainter& painter, const QRectF& picture, const QString& text) {
    painter.save();
    painter.setFont(systemFont(kSystemFontSize));
    // The font is set before this because the width comes from its metrics: text 80 wide gives a
    // pill 100 wide, with 10 spare on each side. At a height of 26, the corner radius of 13 makes
    // the ends half circles.
    const QRectF pill(picture.left() + 10, picture.top() + 10, painter.fontMetrics().horizontalAdvance(text) + 20, 26);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(pill, 13, 13);
    painter.setPen(QColor(0xe6, 0xe6, 0xe6));
    painter.drawText(pill, Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace vantrel::Palette
