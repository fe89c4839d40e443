/*
 * Each toggle either closes the popover still showing or has make() supply another, which is
 * deleted once closed.
 */
#include "Platform/UI/PopoverToggle.hpp"

namespace vantrel {

void PopoverToggle::toggle(const std::function<Popover*()>& make) {
    if (current_ && current_->isVisible()) {
        current_->close();
        return;
    }
    current_ = make();
    current_->setAttribute(Qt::WA_DeleteOnClose);
}

}  // namespace vantrel
