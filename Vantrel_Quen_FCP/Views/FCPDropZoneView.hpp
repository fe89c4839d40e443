#pragma once

#include "Platform/XML/XMLDocument.hpp"

#include <QWidget>

#include <functional>

namespace vantrel {

// The area a project is dropped on: it takes the editing host's FCPXML drags and FCPXML files
// dragged from a file manager, parses the document (FCPXMLDrop) and hands it on, refuses a library
// or an event visibly through `onDenied` and data that cannot be read as a project through
// `onUnreadable` (through `onDenied` when that is not set), and reports whether a suitable drag
// hovers. Clicks reach its children as usual; only drags stop here. Main thread.
class FCPDropZoneView : public QWidget {
public:
    explicit FCPDropZoneView(QWidget* parent = nullptr);

    std::function<void(const XMLDocument&)> onDocument;
    std::function<void()> onDenied;
    std::function<void()> onUnreadable;
    std::function<void(bool)> onTargeted;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void targeted(bool flag);
};

}  // namespace vantrel
