/*
 * Paints a round button and accepts clicks only inside its circle. The playing flag merely picks
 * the symbol and its offset: a click does not change it, so whoever handles the click must call
 * setPlaying.
 */
#include "Vantrel_Quen_FCP/SharedControls/PlayButton.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/ActionButtonRules.hpp"

#include <QPainter>

#include <cmath>

namespace vantrel {

PlayButton::PlayButton(double diameter, QWidget* parent) : QAbstractButton(parent), diameter_(diameter) {
    // A fractional diameter is rounded up so the circle is not cut off: 22.5 gives a side of 23.
    const int side = static_cast<int>(std::ceil(diameter_));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void PlayButton::setPlaying(bool isPlaying) {
    isPlaying_ = isPlaying;
    update();
}

QSize PlayButton::sizeHint() const {
    return size();
}

// Compares squared distances, which saves a root. With diameter 20 the centre is (10, 10), and
// (16, 18) gives 36 + 64 = 100, just within 20 * 20 / 4.
bool PlayButton::hitButton(const QPoint& position) const {
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= diameter_ * diameter_ / 4;
}

void PlayButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double radius = diameter_ / 2;
    // A soft dark halo stands in for the 4-point shadow blur.
    for (int ring = 4; ring >= 1; --ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 16));
        // The radii run from the full radius down to 3 less, so the faint discs overlap and darken
        // inwards without leaving the widget.
        painter.drawEllipse(centre, radius - 4 + ring, radius - 4 + ring);
    }
    painter.setBrush(Palette::white(0.35));
    painter.drawEllipse(centre, radius, radius);
    const double symbol = ActionButtonRules::playSymbolSize(diameter_);
    const QRectF box(centre.x() - symbol / 2 + ActionButtonRules::playSymbolOffsetX(isPlaying_, diameter_),
                     centre.y() - symbol / 2, symbol, symbol);
    Symbols::paint(painter, isPlaying_ ? "pause.fill" : "play.fill", box, Palette::white(0.9));
}

}  // namespace vantrel
