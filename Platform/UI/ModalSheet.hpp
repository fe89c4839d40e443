#pragma once

#include <QWidget>

namespace vantrel {

// A modal form over one window, in place of the platform's sheet: the window is dimmed and takes
// no input while the sheet shows, and the content sits centred above it. Other windows stay usable.
//
// The sheet is a child of the window it covers and follows its size; the content becomes the
// sheet's child. It closes only through dismiss(), which the content's own buttons call. Main thread.
class ModalSheet : public QWidget {
    Q_OBJECT
public:
    // Shows the content over the window at once, taking ownership of it.
    ModalSheet(QWidget* window, QWidget* content);

    QWidget* content() const { return content_; }

    // Hides and deletes the sheet with its content; emits dismissed() first.
    void dismiss();

signals:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToWindow();

    QWidget* content_;
};

}  // namespace vantrel
