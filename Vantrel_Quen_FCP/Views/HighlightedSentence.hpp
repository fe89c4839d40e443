#pragma once

#include "Vantrel_Quen_FCP/TranscriptEditing/SentenceDisplay.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QTextDocument;

namespace vantrel {

// One sentence drawn read-only as wrapping rich text: words with caption-break markers, profanity
// and the playing word (the runs of SentenceDisplay), at the system font of 13 points. A left
// click asks the owner to start editing and selects nothing; a right click on a word, or on the
// marker in front of it, toggles that word's break; no context menu. The height follows the
// width. The text is laid out again only when a run changes. Main thread.
class HighlightedSentence : public QWidget {
public:
    explicit HighlightedSentence(QWidget* parent = nullptr);
    ~HighlightedSentence() override;

    void setInput(const SentenceDisplay::Input& input);
    const std::vector<SentenceDisplay::Run>& runs() const { return runs_; }
    QTextDocument* document() const { return document_; }
    // The word whose right-click target holds the point (in widget coordinates), or -1.
    int wordIndexAt(const QPoint& point) const;

    std::function<void(int wordIndex)> onToggleBreak;  // none: right clicks do nothing
    std::function<void()> onTap;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<SentenceDisplay::Run> runs_;
    std::vector<int> runStarts_;  // each run's first position in the document (UTF-16 units)
    QTextDocument* document_;
};

}  // namespace vantrel
