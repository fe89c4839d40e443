/*
 * Pads a toolbar item and hands presses and releases that reach the padding on to it. Both
 * handlers go through forward(), which rebuilds the event in the item's coordinates and delivers
 * it before returning.
 */
#include "Vantrel_Quen_FCP/SharedControls/ToolbarCell.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace vantrel {

ToolbarCell::ToolbarCell(QWidget* item, QWidget* parent) : QWidget(parent), item_(item) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(item_);
}

void ToolbarCell::mousePressEvent(QMouseEvent* event) {
    forward(event);
}
void ToolbarCell::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
}

void ToolbarCell::forward(QMouseEvent* event) {
    // The point nearest the click inside the item, so the item takes it as its own.
    const QRect inside = item_->rect();
    const QPoint local = item_->mapFrom(this, event->position().toPoint());
    // QRect::right() is the last column inside: for an item 20 wide, a local x of -5 becomes 0 and
    // 25 becomes 19.
    const QPointF clamped(std::clamp(local.x(), inside.left(), inside.right()),
                          std::clamp(local.y(), inside.top(), inside.bottom()));
    QMouseEvent forwarded(event->type(), clamped, item_->mapToGlobal(clamped), event->button(), event->buttons(),
                          event->modifiers());
    QApplication::sendEvent(item_, &forwarded);
}

}  // namespace vantrel
