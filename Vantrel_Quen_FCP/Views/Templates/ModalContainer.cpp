#include "Vantrel_Quen_FCP/Views/Templates/ModalContainer.hpp"

#include "Platform/UI/Palette.hpp"

#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

ModalContainer::ModalContainer(int width, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss)) {
    setFixedWidth(width);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(12);
}

void ModalContainer::addContent(QWidget* row) { column_->addWidget(row); }

void ModalContainer::addContent(QLayout* row) { column_->addLayout(row); }

void ModalContainer::dismiss() {
    if (onDismiss_) {
        onDismiss_();
    }
}

void ModalContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::windowBackground());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace vantrel
