/*
 * Receives drags of projects and passes the parsed result to the owner's callbacks. On entry just
 * the offered types and file paths are tested, and the data itself is read at the drop. FCPXMLDrop
 * makes both decisions, and this class turns its answer into an accepted or ignored event and a
 * callback. A hover reported as true on entry is taken back by either the leave or the drop.
 */
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"

#include "Platform/UI/LocalFileNames.hpp"

#include "Vantrel_Quen_FCP/Model/FCPXMLDrop.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

namespace vantrel {

namespace {

std::vector<std::string> offeredTypes(const QMimeData& data) {
    std::vector<std::string> types;
    for (const auto& format : data.formats()) {
        types.push_back(format.toStdString());
    }
    return types;
}

std::vector<std::filesystem::path> offeredFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    for (const auto& url : data.urls()) {
        // Links that do not point to local files are skipped, so a drag of web addresses alone
        // gives an empty list.
        if (url.isLocalFile()) {
            files.emplace_back(localPath(url.toLocalFile()));
        }
    }
    return files;
}

}  // namespace

FCPDropZoneView::FCPDropZoneView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void FCPDropZoneView::targeted(bool flag) {
    if (onTargeted) {
        onTargeted(flag);
    }
}

void FCPDropZoneView::dragEnterEvent(QDragEnterEvent* event) {
    // After an ignored entry Qt sends this widget no leave or drop for the drag, so returning
    // before the hover report leaves nothing to undo.
    if (!FCPXMLDrop::accepts(offeredTypes(*event->mimeData()), offeredFiles(*event->mimeData()))) {
        event->ignore();
        return;
    }
    targeted(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FCPDropZoneView::dragLeaveEvent(QDragLeaveEvent* event) {
    targeted(false);
    event->accept();
}

void FCPDropZoneView::dropEvent(QDropEvent* event) {
    const QMimeData& data = *event->mimeData();
    const auto result = FCPXMLDrop::read(
        offeredTypes(data),
        [&data](const std::string& type) -> std::optional<std::string> {
            const QByteArray bytes = data.data(QString::fromStdString(type));
            // A type that delivers no bytes is reported as having no data, so the reader does not
            // get an empty string to parse.
            return bytes.isEmpty() ? std::nullopt : std::optional(bytes.toStdString());
        },
        offeredFiles(data));
    // Comes before the callbacks below, so the hover state is already cleared when they run.
    targeted(false);  // the drag has ended, taken or not
    switch (result.outcome) {
        case FCPXMLDrop::Result::Outcome::document:
            event->setDropAction(Qt::CopyAction);
            event->accept();
            if (onDocument) {
                // Dereferenced without a test: this outcome must come with a document. The
                // reference is to a local result, so a receiver that needs the document later has
                // to copy it.
                onDocument(*result.document);
            }
            break;
        case FCPXMLDrop::Result::Outcome::refused:
            event->ignore();
            if (onDenied) {
                onDenied();
            }
            break;
        case FCPXMLDrop::Result::Outcome::unreadable:
            event->ignore();
            if (onUnreadable) {
                onUnreadable();
            } else if (onDenied) {
                onDenied();
            }
            break;
        // The drop is declined silently, with no callback beyond the end of the hover.
        case FCPXMLDrop::Result::Outcome::notTaken:
            event->ignore();
            break;
    }
}

}  // namespace vantrel
