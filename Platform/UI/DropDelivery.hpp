#pragma once

#include <QPoint>

class QMimeData;
class QWidget;

namespace vantrel {

// Hands dragged data to a widget the way the window system does at the end of a drag: an enter
// event, a move, and the drop when the widget took the drag. For programs that bring data in on
// the user's behalf (the extension window dropping a project it was started with) and for tests.
// Returns whether the drop was taken. Main thread.
bool deliverDrop(QWidget& target, const QMimeData& data, QPoint at);

}  // namespace vantrel
