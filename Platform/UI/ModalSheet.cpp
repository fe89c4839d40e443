/*
 * Construction adopts the content, fits the overlay to the window and shows both; an event filter
 * on the window then refits the overlay at each resize.
 */
#include "Platform/UI/ModalSheet.hpp"

#include <QEvent>
#include <QPainter>

namespace vantrel {

ModalSheet::ModalSheet(QWidget* window, QWidget* content) : QWidget(window), content_(content) {
    content_->setParent(this);
    // Clicks and keys on the dimmed area stop here instead of reaching the window below.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    fitToWindow();
    show();
    raise();
    content_->show();
    content_->setFocus();
}

void ModalSheet::dismiss() {
    emit dismissed();
    hide();
    // Deletion waits for the event loop, since the content button that called this may still be
    // running its click handler.
    deleteLater();
}

bool ModalSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        fitToWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void ModalSheet::fitToWindow() {
    setGeometry(parentWidget()->rect());
    // A 400x300 hint in an 800x600 window lands at (200, 150); a larger hint is cut to the window.
    const QSize size = content_->sizeHint().boundedTo(this->size());
    content_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

}  // namespace vantrel
