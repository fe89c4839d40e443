#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "VantrelKit/QVMiniViewerCanvas.hpp"

class QWidget;

namespace vantrel {

// A side panel the kit attaches beside an inspector popover (a lane's values or a keypose): a
// frameless tool window of a fixed width and the popover card's height (or a least height of its
// own), placed to the right of the card, level with its top, or to its left when the screen has no
// room there; a floating panel (QVFloatingPanel) standing there moves beside it. Its content is
// built once, on first need, and kept while the panel is hidden, so its state survives between
// openings. Main thread.
class QVCompanionPanelController {
public:
    QVCompanionPanelController(double panelWidth, std::string logTag);
    ~QVCompanionPanelController();
    QVCompanionPanelController(const QVCompanionPanelController&) = delete;
    QVCompanionPanelController& operator=(const QVCompanionPanelController&) = delete;

    // Gives the panel's content; null leaves the panel empty. Called once, at the first opening.
    std::function<QWidget*()> contentBuilder;
    // After each opening beside a card.
    std::function<void()> onDidAttach;
    // Before and after the panel is hidden.
    std::function<void()> onPrepareHide;
    std::function<void()> onDidHide;
    // The least height the panel takes beside a shorter card (0: the card's height), as far as the
    // card's screen has room; a panel that would reach below the screen moves up.
    double minimumHeight = 0;

    // Shows the panel beside `card` (global coordinates, y down; an empty card stands the panel at
    // the popover window's right edge). The popover's window and content view are remembered for
    // returnKeyFocusToPopover.
    void openBesideCard(const QVRect& card, QWidget* popoverWindow, QWidget* popoverContentView);
    void hide();
    bool visible() const;
    // Gives keyboard focus back to the popover the panel was opened beside (after a click in the
    // panel took it).
    void returnKeyFocusToPopover();

    // The panel window, once built (tests, screenshots).
    QWidget* panel() const { return panel_.get(); }
    QWidget* content() const { return content_; }

private:
    void ensurePanel();

    double panelWidth_;
    std::string logTag_;
    std::unique_ptr<QWidget> panel_;
    QWidget* content_ = nullptr;
    QPointer<QWidget> popoverWindow_;
    QPointer<QWidget> popoverContentView_;
};

}  // namespace vantrel
