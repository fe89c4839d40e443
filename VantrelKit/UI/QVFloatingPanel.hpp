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

// Where a panel of `size` goes beside a card when a companion panel already stands beside it: on
// the companion's far side, level with the card's top, or on the card's other side when the screen
// (its available area, when known) has no room there.
QPoint QVPanelOriginBesideCompanion(const QRect& card, const QRect& companion, QSize size,
                                    const std::optional<QRect>& available);

// Marks the window of a kit companion panel (QVCompanionPanelController): floating panels keep
// clear of such a window while it is shown.
inline constexpr char kQVCompanionPanelProperty[] = "qvCompanionPanel";

// A floating tool panel of a given content size that opens beside an inspector popover and that the
// user may move by its drag handle. Where the user put it is kept in the user defaults under the
// panel's position key and used again at the next opening (while it still lies on a screen). A
// panel placed beside the card stands clear of a companion panel shown beside the same card. Main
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
    // A companion panel was just shown: the floating panels standing beside a card (not where the
    // user put them) that it covers move beside it.
    static void companionPanelDidOpen(const QWidget& companion);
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
    // The card the panel stands beside, while it is not where the user put it.
    std::optional<QRect> besideCard_;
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
