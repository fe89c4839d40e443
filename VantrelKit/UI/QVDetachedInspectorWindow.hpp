#pragma once

#include <QPointer>
#include <QWidget>

namespace vantrel {

class QVTimelineInspectorView;

// A window of its own for a detached copy of a plug-in's inspector, at the size the plug-in asked
// for. It takes the copy, and both go when the window is closed. Main thread.
class QVDetachedInspectorWindow : public QWidget {
public:
    QVDetachedInspectorWindow(QVTimelineInspectorView* copy, const QString& title, QSize size);
    QVTimelineInspectorView* inspector() const { return copy_; }

private:
    QPointer<QVTimelineInspectorView> copy_;
};

}  // namespace vantrel
