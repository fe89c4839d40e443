/*
 * Both paste hooks go through one check, so QPlainTextEdit sees only mime data that is non-null
 * and lists at least one format.
 */
#include "Platform/UI/PlainTextEditor.hpp"

#include <QMimeData>

namespace vantrel {

namespace {

bool offersSomething(const QMimeData* source) {
    return source != nullptr && !source->formats().isEmpty();
}

}  // namespace

bool PlainTextEditor::canInsertFromMimeData(const QMimeData* source) const {
    return offersSomething(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void PlainTextEditor::insertFromMimeData(const QMimeData* source) {
    if (offersSomething(source))
        QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace vantrel
