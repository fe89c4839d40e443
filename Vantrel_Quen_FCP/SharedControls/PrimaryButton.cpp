#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/ActionButtonRules.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantrel {

namespace {

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    return path;
}

}  // namespace

PrimaryButton::PrimaryButton(const QString& label, const QString& systemImage, double fontSize, QWidget* parent)
    : QAbstractButton(parent), systemImage_(systemImage), fontSize_(fontSize) {
    setText(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

SymbolText PrimaryButton::look() const {
    return {systemImage_,
            fontSize_,
            text(),
            Palette::systemFont(fontSize_, QFont::Medium),
            isEnabled() ? QColor(Qt::white) : Palette::tertiary(),
            4};
}

QSize PrimaryButton::sizeHint() const {
    return look().sizeHint().grownBy(QMargins(12, 6, 12, 6));
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = isEnabled() ? Palette::accent() : Palette::white(0.1);
    if (isEnabled() && isDown()) {
        fill = fill.darker(115);
    }
    painter.fillPath(shape, fill);
    look().paint(painter, rect().adjusted(0, 6, 0, -6), Qt::AlignHCenter);
}

PlayButton::PlayButton(double diameter, QWidget* parent) : QAbstractButton(parent), diameter_(diameter) {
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
        painter.drawEllipse(centre, radius - 4 + ring, radius - 4 + ring);
    }
    painter.setBrush(Palette::white(0.35));
    painter.drawEllipse(centre, radius, radius);
    const double symbol = ActionButtonRules::playSymbolSize(diameter_);
    const QRectF box(centre.x() - symbol / 2 + ActionButtonRules::playSymbolOffsetX(isPlaying_, diameter_),
                     centre.y() - symbol / 2, symbol, symbol);
    Symbols::paint(painter, isPlaying_ ? "pause.fill" : "play.fill", box, Palette::white(0.9));
}

CapsuleToggle::CapsuleToggle(const QString& label, const QString& systemImage, QWidget* parent)
    : QAbstractButton(parent), systemImage_(systemImage) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

SymbolText CapsuleToggle::look() const {
    return {systemImage_,
            10,
            text(),
            Palette::systemFont(10, QFont::Medium),
            isChecked() ? Palette::primary() : Palette::secondary(),
            4};
}

QSize CapsuleToggle::sizeHint() const {
    return look().sizeHint().grownBy(QMargins(8, 4, 8, 4));
}

void CapsuleToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(capsule(QRectF(rect())),
                     isChecked() ? Palette::withOpacity(Palette::accent(), 0.2) : Palette::white(0.08));
    if (isChecked()) {
        painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.4), 1));
        painter.drawPath(capsule(outline));
    }
    look().paint(painter, rect().adjusted(8, 4, -8, -4), Qt::AlignHCenter);
}

}  // namespace vantrel
