#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace vantrel {

// A small window anchored to a control, in place of the platform's popover: frameless, drawn as a
// rounded panel with an arrow pointing at the control, closed by a click outside it or Escape.
//
// The popover is a child of the widget given at construction, which owns it. Its content is any
// widget, laid out inside the panel. Main thread.
class ScreenClickWatcher;

class Popover : public QWidget {
    Q_OBJECT
public:
    enum class ArrowEdge { none, top, bottom, leading, trailing };
    // A modal popover takes the pointer and keyboard until dismissed; a passive one only shows
    // (an explanation under a hovered control) and never takes input, so the pointer can leave.
    // A modeless one behaves as a modal one to the user (a press on another window of the program
    // closes it and goes no further, a click on another program's window or on the desktop closes
    // it too, Escape closes it) without holding the pointer, so that the windows opened beside it
    // (addCompanionWindow) take presses, drags, wheel turns, keys and drops of their own, a file
    // dragged in from another program among them.
    enum class Behaviour { modal, modeless, passive };

    explicit Popover(QWidget* owner, Behaviour behaviour = Behaviour::modal);

    // Takes ownership of the content, replacing any earlier content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Shows the popover next to the anchor's bounds, its arrow on the given edge of the popover
    // pointing at the anchor: top puts it below the anchor, bottom above, leading to the right of it
    // and trailing to the left; none puts it below without an arrow. Kept on screen. While it shows,
    // it keeps the size of its content as that changes.
    void showAnchored(QWidget* anchor, ArrowEdge edge);

    // Where the press that closed the popover was, in global coordinates: a press outside a modal
    // popover closes it and goes no further, so the control it landed on learns of it only here.
    // Nothing when the popover was closed otherwise (Escape, code) or is open.
    std::optional<QPoint> closingPress() const { return closingPress_; }

    // A modeless popover counts `window` as part of itself until it closes: a press there (or in a
    // menu or dialog opened from it) leaves the popover open and gives the window the keyboard, and
    // Escape there closes the popover. Held weakly; ignored by the other behaviours.
    void addCompanionWindow(QWidget* window);
    // While set, a press on another window of the program goes on to it and leaves a modeless
    // popover open: a colour picked in a viewer, say.
    void setLetsPressesThrough(bool through) { letsPressesThrough_ = through; }

    static constexpr int kArrowHeight = 7;
    static constexpr int kCornerRadius = 10;

signals:
    // The popover was closed, by the user or by code.
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Whether a press in `window` stays inside the popover: the popover itself, a companion, or a
    // window (a menu, a dialog) opened from either of them.
    bool holds(const QWidget* window) const;
    void watchApplication(bool watching);

    // Sizes the popover to its content and puts it beside the anchor.
    void place();

    Behaviour behaviour_;
    QWidget* content_ = nullptr;
    QPointer<QWidget> anchor_;
    bool placing_ = false;
    ArrowEdge edge_ = ArrowEdge::top;
    int arrowCentre_ = 0;  // along the edge that carries the arrow
    std::optional<QPoint> closingPress_;
    std::vector<QPointer<QWidget>> companions_;
    // The rest of the press that closed a modeless popover (moves, the release) goes no further either.
    bool swallowingPress_ = false;
    bool watching_ = false;
    bool letsPressesThrough_ = false;
    // Clicks beyond the program's windows, while a modeless popover shows.
    ScreenClickWatcher* screenClicks_ = nullptr;
};

}  // namespace vantrel
