/*
 * Gives a detached inspector copy a top-level window, which owns it through Qt parenting once the
 * constructor has marked it and placed it in the layout.
 */
#include "VantrelKit/UI/QVDetachedInspectorWindow.hpp"

#include <QVBoxLayout>

#include "VantrelKit/UI/QVInspectorHeader.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

namespace vantrel {

QVDetachedInspectorWindow::QVDetachedInspectorWindow(QVTimelineInspectorView* copy, const QString& title, QSize size)
    : QWidget(nullptr, Qt::Window), copy_(copy) {
    setObjectName("QVDetachedInspectorWindow");
    // Closing deletes the window, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    copy->setDetachedCopy(true);
    copy->header()->setDetachAvailable(false);
    copy->setParent(this);
    layout->addWidget(copy);
    resize(size);
}

}  // namespace vantrel
