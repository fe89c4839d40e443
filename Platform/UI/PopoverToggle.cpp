#include "Platform/UI/PopoverToggle.hpp"

#include <QGuiApplication>

namespace vantrel {

PopoverToggle::~PopoverToggle() {
    // The popover may outlive this (it is its owner widget's child): it must not call back.
    QObject::disconnect(dismissal_);
}

void PopoverToggle::toggle(const std::function<Popover*()>& make) {
    if (current_ && current_->isVisible()) {
        current_->close();
        return;
    }
    // The press that closed the popover comes on to the button; it only closed it.
    if (closedAt_.isValid() && closedAt_.elapsed() < 250) {
        closedAt_.invalidate();
        return;
    }
    current_ = make();
    current_->setAttribute(Qt::WA_DeleteOnClose);
    QObject::disconnect(dismissal_);
    dismissal_ = QObject::connect(current_, &Popover::dismissed, current_, [this] {
        // Only a press closes it on its way to the button; Escape or code leave the button alone.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            closedAt_.start();
        } else {
            closedAt_.invalidate();
        }
    });
}

}  // namespace vantrel
