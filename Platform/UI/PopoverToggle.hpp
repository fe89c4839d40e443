#pragma once

#include "Platform/UI/Popover.hpp"

#include <QElapsedTimer>
#include <QPointer>

#include <functional>

namespace vantrel {

// Opens a popover from a button and closes it from the same button. A click on the button while
// its popover is open first closes the popover (any click outside does), and then reaches the
// button: that click must not open the popover anew. Main thread.
class PopoverToggle {
public:
    PopoverToggle() = default;
    PopoverToggle(const PopoverToggle&) = delete;
    PopoverToggle& operator=(const PopoverToggle&) = delete;
    ~PopoverToggle();

    // Closes the open popover, or, unless one closed a moment ago, opens the one `make` builds
    // (the popover deletes itself when closed).
    void toggle(const std::function<Popover*()>& make);
    Popover* current() const { return current_; }

private:
    QPointer<Popover> current_;
    QMetaObject::Connection dismissal_;
    QElapsedTimer closedAt_;
};

}  // namespace vantrel
