/*
 * Offers completions, colours directive words and marks a line in a text area whose vocabulary
 * comes from outside, as word lists and a provider function. keyPressEvent leaves the choosing
 * keys to an open list, lets the base class edit the text, and then calls complete if the key
 * calls for it. complete turns the provider's items into rows of items_ and keeps the span they
 * replace in replaced_. Picking a row runs insertCompletion, which needs that row and that span to
 * come from the same answer.
 */
#include "VantrelKit/UI/QVCodeTextEdit.hpp"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>

#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

// How many items the list shows at most; the provider's lists are short, and a longer one scrolls.
constexpr int kVisibleItems = 10;

// Marks, in each line whose text after its indentation begins with "//", the directive kinds and
// the value words the lane names.
class DirectiveHighlighter : public QSyntaxHighlighter {
public:
    explicit DirectiveHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        kindFormat_.setForeground(Palette::accent());
        kindFormat_.setFontWeight(QFont::DemiBold);
        keywordFormat_.setForeground(QColor(0xd2, 0xa8, 0xff));
    }

    void setWords(const std::vector<std::string>& kinds, const std::vector<std::string>& keywords) {
        kinds_.clear();
        keywords_.clear();
        for (const std::string& kind : kinds) kinds_.insert(QString::fromStdString(kind));
        for (const std::string& keyword : keywords) keywords_.insert(QString::fromStdString(keyword));
        // Lines already coloured keep their old formats until they are gone over again with the
        // new words.
        rehighlight();
    }

protected:
    void highlightBlock(const QString& text) override {
        if (kinds_.isEmpty() && keywords_.isEmpty()) return;
        const qsizetype comment = text.indexOf(QLatin1String("//"));
        // Only blanks may stand before the slashes: "  // #float" is looked at, "x = 1; // #float"
        // is not.
        if (comment < 0 || !text.left(comment).trimmed().isEmpty()) return;
        // Words of the directive language: "#kind", "@kind" and plain words, up to "=" or a blank.
        static const QRegularExpression word(QStringLiteral("[#@]?[A-Za-z_][A-Za-z0-9_-]*"));
        // Tokens are compared whole and with their case, so a kind must be listed with its sign:
        // "#float" does not match a listed "float". A word in both lists is drawn as a kind.
        for (auto match = word.globalMatch(text, comment + 2); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            const QString token = found.captured();
            if (kinds_.contains(token)) {
                setFormat(int(found.capturedStart()), int(found.capturedLength()), kindFormat_);
            } else if (keywords_.contains(token)) {
                setFormat(int(found.capturedStart()), int(found.capturedLength()), keywordFormat_);
            }
        }
    }

private:
    QSet<QString> kinds_;
    QSet<QString> keywords_;
    QTextCharFormat kindFormat_;
    QTextCharFormat keywordFormat_;
};

// A missing key or a value that is not a string gives an empty string, so the callers' fallbacks
// apply and nothing is thrown.
QString itemText(const nlohmann::json& item, const char* key) {
    const auto found = item.find(key);
    return found != item.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

}  // namespace

QVCodeTextEdit::QVCodeTextEdit(QWidget* parent) : PlainTextEditor(parent) {
    // The font is set first because the tab stop below is measured in it.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Shader sources are indented with tabs of four columns.
    setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * 4);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The document owns the highlighter; setDirectiveWords finds it again among the children.
    new DirectiveHighlighter(document());

    items_ = new QStandardItemModel(this);
    completer_ = new QCompleter(items_, this);
    completer_->setWidget(this);
    // The provider has already chosen what fits; the list shows all of it.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setMaxVisibleItems(kVisibleItems);
    // The list is unfiltered, so a row in it is the same row in items_.
    QObject::connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
                     [this](const QModelIndex& index) { insertCompletion(index.row()); });
}

void QVCodeTextEdit::setDirectiveWords(const std::vector<std::string>& kinds, const std::vector<std::string>& keywords) {
    if (auto* highlighter = findChild<DirectiveHighlighter*>()) highlighter->setWords(kinds, keywords);
}

void QVCodeTextEdit::complete() {
    if (!completionProvider_) return;
    const QString text = toPlainText();
    // The span starts as not found, so a provider that returns items but sets no span gets no
    // list.
    QVTextRange range{kQVNotFound, 0};
    // The text is passed as UTF-8, but the caret and the span count UTF-16 units: "é" is two bytes
    // and one unit, so the caret is no index into the string.
    const std::vector<nlohmann::json> found = completionProvider_(text.toStdString(), textCursor().position(), &range);
    items_->clear();
    if (found.empty() || range.location == kQVNotFound) {
        completer_->popup()->hide();
        return;
    }
    for (const nlohmann::json& item : found) {
        if (!item.is_object()) continue;
        const QString name = itemText(item, "name");
        const QString signature = itemText(item, "signature");
        auto* row = new QStandardItem(signature.isEmpty() ? name : signature);
        row->setToolTip(itemText(item, "desc"));
        const QString insert = itemText(item, "insert");
        row->setData(insert.isEmpty() ? name : insert, Qt::UserRole);
        // The item's colour is written without the sign: "ff8800" becomes "#ff8800". A missing one
        // leaves just "#", which is not a valid colour, and the row keeps the default.
        if (const QColor colour(QLatin1Char('#') + itemText(item, "color")); colour.isValid()) {
            row->setForeground(colour);
        }
        items_->appendRow(row);
    }
    if (items_->rowCount() == 0) {
        completer_->popup()->hide();
        return;
    }
    // Kept only once there are rows to pick from, for insertCompletion to use later.
    replaced_ = range;
    QRect at = cursorRect();
    // The popup takes its width from this rectangle, and the caret's own is far too narrow for the
    // items.
    at.setWidth(completer_->popup()->sizeHintForColumn(0) + completer_->popup()->verticalScrollBar()->sizeHint().width());
    completer_->complete(at);
    completer_->popup()->setCurrentIndex(items_->index(0, 0));
}

void QVCodeTextEdit::insertCompletion(int row) {
    const QStandardItem* item = items_->item(row);
    if (item == nullptr) return;
    // The span is the provider's, in UTF-16 units of the text it was given; kept inside the text.
    const qint64 length = document()->characterCount() - 1;
    const qint64 start = std::clamp<qint64>(replaced_.location, 0, length);
    // In a text of 10 units, a span at 8 of length 5 ends at 10. A negative length counts as 0 and
    // makes this a plain insertion.
    const qint64 end = std::clamp<qint64>(start + std::max<qint64>(replaced_.length, 0), start, length);
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    cursor.insertText(item->data(Qt::UserRole).toString());
    setTextCursor(cursor);
}

void QVCodeTextEdit::markLine(int line) {
    markedLine_ = line;
    QList<QTextEdit::ExtraSelection> marks;
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line > 0 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(Palette::withOpacity(Palette::warning(), 0.25));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(block);
        marks.push_back(mark);
    }
    setExtraSelections(marks);
}

void QVCodeTextEdit::keyPressEvent(QKeyEvent* event) {
    // Read before the key is handled, because the Backspace test at the end needs to know whether
    // the list was open at that time.
    const bool listShown = completer_->popup()->isVisible();
    if (listShown) {
        // The list takes the keys that choose or close it.
        switch (event->key()) {
            case Qt::Key_Enter:
            case Qt::Key_Return:
            case Qt::Key_Tab:
            case Qt::Key_Escape:
            case Qt::Key_Up:
            case Qt::Key_Down:
                // An ignored key goes back to the completer, which acts on it. Passed to the base
                // class, Enter would break the line instead of choosing an item.
                event->ignore();
                return;
            default:
                break;
        }
    }
    if (event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)) {
        // Returning here keeps the space itself out of the text.
        complete();
        return;
    }
    PlainTextEditor::keyPressEvent(event);
    // Typing asks again; moving the caret or deleting only keeps a shown list up to date.
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
    // Backspace refreshes an open list but does not open one. This runs after the base class, so
    // the provider sees the text with the key's effect in it.
    if (printable || (listShown && event->key() == Qt::Key_Backspace)) complete();
}

}  // namespace vantrel
