#pragma once

#include <QWidget>

namespace vantrel {

// A small window anchored to a control, in place of the platform's popover: frameless, drawn as a
// rounded panel with an arrow pointing at the control, closed by a click outside it or Escape.
//
// The popover is a child of the widget given at construction, which owns it. Its content is any
// widget, laid out inside the panel. Main thread.
class Popover : public QWidget {
    Q_OBJECT
public:
    enum class ArrowEdge { none, top, bottom };

    explicit Popover(QWidget* owner);

    // Takes ownership of the content, replacing any earlier content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Shows the popover next to the anchor's bounds: below it with the arrow on the top edge, above
    // it with the arrow on the bottom edge, or below it without an arrow for none. Kept on screen.
    void showAnchored(QWidget* anchor, ArrowEdge edge);

    static constexpr int kArrowHeight = 7;
    static constexpr int kCornerRadius = 10;

signals:
    // The popover was closed, by the user or by code.
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* content_ = nullptr;
    ArrowEdge edge_ = ArrowEdge::top;
    int arrowCentreX_ = 0;
};

}  // namespace vantrel
