#pragma once

#include <QWidget>

#include <functional>

class QColor;
class QLabel;
class QVBoxLayout;

namespace vantrel {

class SymbolTextButton;

// The card of a modal dialog: its content in a column (12 points apart, 12 points inside), exactly
// `width` points wide, on a rounded rectangle (radius 12) of the window's background. The window's
// modal layer dims what lies behind and calls `onDismiss` on a click there; the card itself never
// does. Main thread.
class ModalContainer : public QWidget {
public:
    ModalContainer(int width, std::function<void()> onDismiss, QWidget* parent = nullptr);

    // The card's head: the title with an optional badge at its right, and under it the description,
    // wrapping in the secondary colour with 8 points above and below. Returns the description.
    QLabel* addHeader(const QString& title, QWidget* badge, const QString& description);
    // Adds a row of the content.
    void addContent(QWidget* row);
    void addContent(QLayout* row);
    // A click outside the card (on the dimmed window).
    void dismiss();

    // A borderless text button of the modal forms (Cancel, Save, OK) in the given colour.
    static SymbolTextButton* plainButton(const QString& title, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onDismiss_;
    QVBoxLayout* column_;
};

}  // namespace vantrel
