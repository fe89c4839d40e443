#pragma once

#include "Platform/UI/PlainTextEditor.hpp"

#include <functional>

namespace vantrel {

// The in-place editor of one sentence: plain text at 13 points that wraps like the display, with
// every "|" in the accent colour. Return and Escape commit (Escape discards nothing), Tab and
// Shift-Tab commit and move to the next or previous sentence, and losing the focus commits unless
// one of those keys already committed the text as it stands. Opens with the caret at the character
// under the mouse. Main thread.
class SentenceTextField : public PlainTextEditor {
public:
    explicit SentenceTextField(const QString& text, QWidget* parent = nullptr);

    std::function<void()> onCommit;
    std::function<void()> onTab;
    std::function<void()> onBackTab;
    std::function<void()> onFocusLost;
    // A key has committed the text and nothing was typed since: a loss of focus commits nothing.
    bool handledByCommand() const { return handledByCommand_; }

    // Places the caret at the character nearest the point (editor coordinates), selecting nothing.
    void placeCaretAt(const QPoint& point);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void recolorBars();
    void handle(const std::function<void()>& command);

    bool handledByCommand_ = false;
    bool recoloring_ = false;
};

}  // namespace vantrel
