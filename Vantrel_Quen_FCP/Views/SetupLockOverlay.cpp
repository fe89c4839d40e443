/*
 * Lays a nearly opaque panel with a lock, a message and optional actions over another widget. It
 * is a child of the widget it covers and watches that widget's resizes to keep the same size.
 * Mouse presses and releases that reach the panel end there, while the action widgets on it take
 * their own.
 */
#include "Vantrel_Quen_FCP/Views/SetupLockOverlay.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/TextLabel.hpp"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantrel {

SetupLockOverlay::SetupLockOverlay(const QString& message, QWidget* covered, double cornerRadius, int spacing)
    : QWidget(covered), cornerRadius_(cornerRadius) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 8, 8, 8);
    column_->setSpacing(spacing);
    column_->addStretch(1);
    column_->addWidget(new SymbolTextLabel({QStringLiteral("lock.fill"), 16, {}, {}, Palette::secondary(), 0}, {}, this),
                       0, Qt::AlignHCenter);
    message_ = makeWrappingTextLabel(message, Palette::systemFont(12, QFont::Medium), Palette::secondary(), this);
    message_->setAlignment(Qt::AlignHCenter);
    message_->setTextInteractionFlags(Qt::NoTextInteraction);
    column_->addWidget(message_);
    column_->addStretch(1);
    // The filter reports later resizes only, so the current size is taken over directly below.
    covered->installEventFilter(this);
    setGeometry(covered->rect());
}

void SetupLockOverlay::addAction(QWidget* action) {
    // The last item is the closing stretch, and actions go before it. With stretch, lock, message
    // and stretch the count is 4, so the first action lands at index 3 and the next at 4, in the
    // order added.
    column_->insertWidget(column_->count() - 1, action, 0, Qt::AlignHCenter);
}

bool SetupLockOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Brings the panel back above siblings that were added or raised since.
        raise();
    }
    // The event is not consumed, so the covered widget still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void SetupLockOverlay::paintEvent(QPaintEvent*) {
    // In place of the platform's ultra-thin material: the window's colour, mostly opaque, so the
    // content beneath shows only as a shade.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(shape, Palette::withOpacity(Palette::windowBackground(), 0.95));
}

// An ignored mouse event would pass to the parent, which is the covered widget; accepting it stops
// it here.
void SetupLockOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SetupLockOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vantrel
