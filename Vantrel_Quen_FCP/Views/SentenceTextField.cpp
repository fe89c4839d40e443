/*
 * Edits one sentence in a frameless text field whose height follows its wrapped text. Key presses
 * and focus changes become callbacks, and a flag shared between them records that a key has
 * already committed the current text. Each text change clears that flag and colours the bars
 * again. A second flag marks the recolouring itself, since a change of format also makes the
 * document report a change.
 */
#include "Vantrel_Quen_FCP/Views/SentenceTextField.hpp"

#include "Platform/UI/Palette.hpp"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace vantrel {

namespace {

constexpr double kFontSize = 13;

}  // namespace

SentenceTextField::SentenceTextField(const QString& text, QWidget* parent) : PlainTextEditor(parent) {
    setFont(Palette::systemFont(kFontSize));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    document()->setDocumentMargin(0);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::primary());
    colours.setColor(QPalette::Highlight, Palette::withOpacity(Palette::accent(), 0.3));
    colours.setColor(QPalette::HighlightedText, Palette::primary());
    setPalette(colours);
    setBackgroundVisible(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth, so the field grows as its text wraps onto more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setPlainText(text);
    recolorBars();
    // Connected after the first text and colouring, so opening the editor does not count as
    // typing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!recoloring_) {
            // The mark covers the text a key committed. An editor left open (Tab at the last
            // sentence) is edited on, and what is typed then commits on a later loss of focus.
            handledByCommand_ = false;
            recolorBars();
        }
        updateGeometry();
    });
}

int SentenceTextField::heightForWidth(int width) const {
    // Measured in a separate document because QPlainTextEdit's own layout gives its height in
    // lines, not pixels. A measured height of 31.2 becomes 32 + 2 = 34.
    QTextDocument copy;
    copy.setDefaultFont(font());
    copy.setDocumentMargin(0);
    copy.setPlainText(toPlainText());
    copy.setTextWidth(width);
    return static_cast<int>(std::ceil(copy.size().height())) + 2;
}

QSize SentenceTextField::sizeHint() const { return {200, heightForWidth(width() > 0 ? width() : 200)}; }

void SentenceTextField::recolorBars() {
    recoloring_ = true;
    QTextCursor cursor(document());
    // The edit block joins all format changes into one. Everything is first set to the plain
    // colour, which also clears a bar's accent from text that is no longer a bar; the bars must
    // follow or they would be painted over. In "a|b|c" the bars selected are 1 to 2 and 3 to 4.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(Palette::primary());
    cursor.mergeCharFormat(plain);
    // Each bar at its own position in the text, whatever comes before it (emoji take two units).
    QTextCharFormat bar;
    bar.setForeground(Palette::accent());
    const QString text = toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('|')) {
            QTextCursor one(document());
            one.setPosition(i);
            one.setPosition(i + 1, QTextCursor::KeepAnchor);
            one.mergeCharFormat(bar);
        }
    }
    cursor.endEditBlock();
    // Reset only after endEditBlock, which is where the grouped change is reported.
    recoloring_ = false;
}

void SentenceTextField::placeCaretAt(const QPoint& point) {
    QTextCursor caret = cursorForPosition(point);
    caret.clearSelection();
    setTextCursor(caret);
}

// The mark is set before the command runs, because the command may close the editor, and both the
// closing and the loss of focus check it.
void SentenceTextField::handle(const std::function<void()>& command) {
    handledByCommand_ = true;
    if (command) {
        command();
    }
}

// The handled keys return without reaching the base class, so they insert no line break or tab. Qt
// reports Shift-Tab as Backtab.
void SentenceTextField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            handle(onCommit);
            return;
        case Qt::Key_Tab:
            handle(onTab);
            return;
        case Qt::Key_Backtab:
            handle(onBackTab);
            return;
        default:
            QPlainTextEdit::keyPressEvent(event);
    }
}

// With false returned, Qt does not move the focus and passes the key on to keyPressEvent.
bool SentenceTextField::focusNextPrevChild(bool) { return false; }  // Tab is the editor's own key

void SentenceTextField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (!handledByCommand_ && onFocusLost) {
        onFocusLost();
    }
}

}  // namespace vantrel
