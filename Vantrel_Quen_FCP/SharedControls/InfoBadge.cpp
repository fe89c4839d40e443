#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

InfoBadge::InfoBadge(const QString& label, const QString& systemImage, const QColor& colour, Digits digits,
                     QWidget* parent)
    : SymbolTextLabel(
          {systemImage, 8, label,
           digits == Digits::monospaced ? Palette::monospacedDigitFont(10) : Palette::systemFont(9, QFont::Medium),
           colour, 3},
          QMargins(5, 2, 5, 2), parent),
      colour_(colour) {}

void InfoBadge::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, Palette::withOpacity(colour_, 0.15));
    }
    SymbolTextLabel::paintEvent(event);
}

}  // namespace vantrel
