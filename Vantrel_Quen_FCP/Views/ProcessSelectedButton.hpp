#pragma once

#include <QPushButton>
#include <QWidget>

namespace vantrel {

class Popover;

// "Process Selected": a bordered button that transcribes only the selected clips, with an info
// symbol over its bottom-trailing corner. Hovering the symbol explains the button in a popover;
// the symbol lies outside the button, so it explains even while the button is disabled.
// Main thread.
class ProcessSelectedButton : public QWidget {
public:
    explicit ProcessSelectedButton(QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }
    QWidget* infoSymbol() const { return info_; }
    // The explanation while the pointer is on the symbol, else null.
    Popover* infoPopover() const { return popover_; }

    void setShowInfo(bool show);

private:
    QPushButton* button_;
    QWidget* info_;
    Popover* popover_ = nullptr;
};

}  // namespace vantrel
