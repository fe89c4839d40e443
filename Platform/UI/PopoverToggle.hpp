#pragma once

#include "Platform/UI/Popover.hpp"

#include <QPointer>

#include <functional>

namespace vantrel {

// Opens a popover from a button and closes it from the same button. A press on the button while
// its popover is open is taken by the popover, which closes and does not pass the press on, so that
// click opens nothing anew. Main thread.
class PopoverToggle {
public:
    PopoverToggle() = default;
    PopoverToggle(const PopoverToggle&) = delete;
    PopoverToggle& operator=(const PopoverToggle&) = delete;

    // Closes the open popover, or opens the one `make` builds (the popover deletes itself when
    // closed).
    void toggle(const std::function<Popover*()>& make);
    Popover* current() const { return current_; }

private:
    QPointer<Popover> current_;
};

}  // namespace vantrel
