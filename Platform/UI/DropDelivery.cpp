/*
 * Plays the end of a drag to a widget as synchronous Qt events: enter, move, then drop. It first
 * looks for a receiver that accepts drops, from the widget under the point up through its parents,
 * and gives up when there is none.
 */
#include "Platform/UI/DropDelivery.hpp"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace vantrel {

bool deliverDrop(QWidget& target, const QMimeData& data, QPoint at) {
    // The widget under the point that accepts drops, as the window system would pick it.
    QWidget* receiver = target.childAt(at) ? target.childAt(at) : &target;
    while (receiver != nullptr && !receiver->acceptDrops()) {
        receiver = receiver->parentWidget();
    }
    if (receiver == nullptr) {
        return false;
    }
    const QPoint local = receiver->mapFrom(&target, at);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    // A receiver that refuses the enter event gets neither move nor drop, as in a real drag.
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &move);
    QDropEvent drop(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    return drop.isAccepted();
}

}  // namespace vantrel
