#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace vantrel {

// The plain-text editor every view uses in place of QPlainTextEdit. Qt 6.4's text controls read the
// first format of a paste without checking that it has one, so Control-V with an empty clipboard
// (its owner gone, or too slow to answer) ends the program; this editor takes no paste that offers
// no format, and takes any other as QPlainTextEdit does. Main thread.
class PlainTextEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace vantrel
