#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vantrel {

// The card of a modal dialog: its content in a column (12 points apart, 12 points inside), exactly
// `width` points wide, on a rounded rectangle (radius 12) of the window's background. The window's
// modal layer dims what lies behind and calls `onDismiss` on a click there; the card itself never
// does. Main thread.
class ModalContainer : public QWidget {
public:
    ModalContainer(int width, std::function<void()> onDismiss, QWidget* parent = nullptr);

    // Adds a row of the content.
    void addContent(QWidget* row);
    void addContent(QLayout* row);
    // A click outside the card (on the dimmed window).
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onDismiss_;
    QVBoxLayout* column_;
};

}  // namespace vantrel
