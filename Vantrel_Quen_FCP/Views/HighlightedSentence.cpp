/*
 * Draws one sentence from the runs that SentenceDisplay produces and turns clicks on it into
 * callbacks. setInput rebuilds the text document from the runs and notes where each run begins;
 * painting, height and hit testing then work on that same document. Its text width is shared state
 * that even the const methods change, so each use sets the width it needs first. runs_ and
 * runStarts_ go in step, one start per run, which is how wordIndexAt gets from a point back to a
 * word.
 */
#include "Vantrel_Quen_FCP/Views/HighlightedSentence.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace vantrel {

namespace {

constexpr double kFontSize = 13;

QColor foreground(SentenceDisplay::Run::Foreground kind) {
    switch (kind) {
        case SentenceDisplay::Run::Foreground::manualBreak:
            return QVStatusColors::systemBlue();
        case SentenceDisplay::Run::Foreground::predictedBreak:
            return QVStatusColors::warning();
        case SentenceDisplay::Run::Foreground::error:
            return QVStatusColors::error();
        case SentenceDisplay::Run::Foreground::label:
            break;
    }
    return Palette::primary();
}

}  // namespace

HighlightedSentence::HighlightedSentence(QWidget* parent) : QWidget(parent), document_(new QTextDocument(this)) {
    document_->setDefaultFont(Palette::systemFont(kFontSize));
    document_->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

HighlightedSentence::~HighlightedSentence() = default;

void HighlightedSentence::setInput(const SentenceDisplay::Input& input) {
    auto runs = SentenceDisplay::render(input);
    if (runs == runs_) {
        return;  // the same text and colours: nothing to lay out again
    }
    runs_ = std::move(runs);
    runStarts_.clear();
    document_->clear();
    QTextCursor cursor(document_);
    for (const auto& run : runs_) {
        // Taken before the insert, so it is the run's first position: runs of 3, 5 and 4 UTF-16
        // units start at 0, 3 and 8.
        runStarts_.push_back(cursor.position());
        QTextCharFormat format;
        format.setFont(Palette::systemFont(kFontSize));
        format.setForeground(foreground(run.foreground));
        if (run.background == SentenceDisplay::Run::Background::accent) {
            format.setBackground(Palette::accent());
        } else if (run.background == SentenceDisplay::Run::Background::error) {
            format.setBackground(QVStatusColors::error());
        }
        cursor.insertText(QString::fromStdString(run.text), format);
    }
    // The text is painted, not held by a child widget: say it to screen readers.
    setAccessibleName(document_->toPlainText());
    // New text can wrap to another height, so the layout has to ask for the size again; update
    // alone would only repaint within the old one.
    updateGeometry();
    update();
}

int HighlightedSentence::heightForWidth(int width) const {
    // A layout may ask about widths the widget never gets, and the document keeps the last one
    // asked. Rounding up below keeps a fractional last line from being cut off.
    document_->setTextWidth(width);
    return static_cast<int>(std::ceil(document_->size().height()));
}

QSize HighlightedSentence::sizeHint() const { return {200, heightForWidth(width() > 0 ? width() : 200)}; }

QSize HighlightedSentence::minimumSizeHint() const { return {40, heightForWidth(width() > 0 ? width() : 200)}; }

void HighlightedSentence::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    document_->setTextWidth(width());
    // Only a height that doesn't fit the new width asks for another layout pass, so a resize that
    // already fits ends here.
    if (height() != heightForWidth(width())) {
        updateGeometry();
    }
}

void HighlightedSentence::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An earlier height query may have left the document wrapped at another width.
    document_->setTextWidth(width());
    document_->drawContents(&painter);
}

int HighlightedSentence::wordIndexAt(const QPoint& point) const {
    document_->setTextWidth(width());
    // The character under the point, not the nearest caret position: a click on the right half of
    // a word's last letter still belongs to that word.
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QRectF blockRect = document_->documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QRectF lineRect = line.rect().translated(blockRect.topLeft());
            // The bottom edge is exclusive, so a point on the border of two lines belongs to the
            // lower one. A point past the end of a line's text hits nothing.
            if (point.y() < lineRect.top() || point.y() >= lineRect.bottom() || point.x() > lineRect.right()) {
                continue;
            }
            const int position =
                block.position() + line.xToCursor(point.x() - blockRect.left(), QTextLine::CursorOnCharacter);
            // Searched from the back, the first start at or before the position is the run that
            // holds it: with starts 0, 3 and 8, position 5 gives the second run.
            for (std::size_t run = runStarts_.size(); run-- > 0;) {
                if (runStarts_[run] <= position) {
                    return runs_[run].wordIndex;
                }
            }
        }
    }
    return -1;
}

void HighlightedSentence::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (onTap) {
            onTap();
        }
    } else if (event->button() == Qt::RightButton && onToggleBreak) {
        const int word = wordIndexAt(event->position().toPoint());
        if (word >= 0) {
            onToggleBreak(word);
        }
    }
    // Every press is accepted, so it doesn't travel on to the parent widget as an ignored one
    // would.
    event->accept();
}

void HighlightedSentence::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace vantrel
