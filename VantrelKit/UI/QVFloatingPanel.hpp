#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// Where a panel of `size` goes beside a popover card (global coordinates, y down): to the right of
// the card, level with its top, or to its left when the card's screen has no room on the right.
QPoint QVPanelOriginBesideCard(const QRect& card, QSize size);

// A floating tool panel of a given content size that opens beside an inspector popover and that the
// user may move by its drag handle. Where the user put it is kept in the user defaults under the
// panel's position key and used again at the next opening (while it still lies on a screen). Main
// thread.
class QVFloatingPanel {
public:
    QVFloatingPanel(QSize contentSize, std::string positionKey);
    ~QVFloatingPanel();
    QVFloatingPanel(const QVFloatingPanel&) = delete;
    QVFloatingPanel& operator=(const QVFloatingPanel&) = delete;

    // The panel takes the view, which then fills it.
    void setPanelContentView(QWidget* view);
    // Dragging this view (one made by QVPanelDragHandleView) moves the panel.
    void setDragHandleView(QWidget* view);
    // Shows the panel beside the card (global coordinates, y down), or where the user last put it.
    void showBesideCard(const QRect& card, QWidget* window);
    void hidePanel();
    bool isVisible() const;
    QRect frame() const;
    // Resizes the content, keeping the panel's top edge at the global y given.
    void setContentSize(QSize size, int topEdge);
    const std::string& positionKey() const { return positionKey_; }
    QWidget* window() const { return window_.get(); }

    // The user finished moving the panel: its origin is stored under the position key.
    void rememberPosition();

private:
    std::unique_ptr<QWidget> window_;
    std::string positionKey_;
};

// A strip that moves its window while the user drags it. Main thread.
class QVPanelDragHandleView : public QWidget {
public:
    explicit QVPanelDragHandleView(QWidget* parent = nullptr);
    // Called when a drag of the window ends.
    std::function<void()> onDragEnded;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> grab_;  // the pointer's offset from the window's origin
};

}  // namespace vantrel
