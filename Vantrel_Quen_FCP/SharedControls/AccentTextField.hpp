#pragma once

#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// The single-line text field under every text entry of the extension. It stays out of Tab
// navigation (a click or code gives it focus), and while it edits, its caret and selection are in
// the accent colour (the selection at 30 %, over text that keeps its own colour). It draws no frame
// or background: the view around it draws the field's look. Main thread.
class AccentTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit AccentTextField(QWidget* parent = nullptr);

    // Replaces the text with what the filter keeps of it, keeping the caret after the same kept
    // characters; leaves the field alone when the filter keeps everything. Returns the kept text.
    QString applyFilter(const std::function<std::string(std::string_view)>& filter);

    // Whether the accent caret shows now; it blinks while the field has focus.
    bool isCaretShown() const { return caretShown_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restartBlink();

    QTimer blink_;
    bool caretShown_ = false;
};

}  // namespace vantrel
