#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include "Platform/UI/Palette.hpp"

namespace vantrel::QVStatusColors {

// Function-local statics are made once, safely when two threads ask at the same time.
QColor warning() { return Palette::warning(); }

QColor error() { return Palette::error(); }

QColor timelineTick() {
    static const QColor colour(255, 255, 255, 46);
    return colour;
}

QColor timelineLabel() {
    static const QColor colour(160, 166, 176);
    return colour;
}

QColor success() {
    static const QColor colour(0x30, 0xd1, 0x58);
    return colour;
}

QColor systemBlue() {
    static const QColor colour(0x0a, 0x84, 0xff);
    return colour;
}

QColor compoundAccent() {
    return Palette::accent().darker(125);
}

}  // namespace vantrel::QVStatusColors
