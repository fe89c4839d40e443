#include "Vantrel_Quen_FCP/Views/ViewPlaceholder.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>

#include <algorithm>

namespace vantrel {

ViewPlaceholder::ViewPlaceholder(const QString& name, const QString& purpose, QWidget* parent)
    : QWidget(parent), name_(name), purpose_(purpose) {
    setObjectName(name);
    setToolTip(purpose);
}

void ViewPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(Palette::white(0.03));
    painter.setPen(QPen(Palette::withOpacity(Palette::secondary(), 0.35), 1, Qt::DashLine));
    painter.drawRoundedRect(box, 8, 8);
    const QFont nameFont = Palette::systemFont(Palette::kSystemFontSize, QFont::DemiBold);
    const QFont purposeFont = Palette::systemFont(Palette::kCaptionFontSize);
    const int nameHeight = QFontMetrics(nameFont).height();
    const QRect area = rect().adjusted(10, 6, -10, -6);
    const QRect purposeBounds = QFontMetrics(purposeFont).boundingRect(area, Qt::TextWordWrap, purpose_);
    const int top = area.top() + std::max(0, (area.height() - nameHeight - 4 - purposeBounds.height()) / 2);
    painter.setFont(nameFont);
    painter.setPen(Palette::secondary());
    painter.drawText(QRect(area.left(), top, area.width(), nameHeight), Qt::AlignCenter, name_);
    painter.setFont(purposeFont);
    painter.setPen(Palette::tertiary());
    painter.drawText(QRect(area.left(), top + nameHeight + 4, area.width(), area.bottom() - top - nameHeight - 4),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, purpose_);
}

}  // namespace vantrel
