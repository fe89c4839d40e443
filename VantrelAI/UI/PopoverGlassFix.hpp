#pragma once

class QWidget;

namespace vantrel {

// Gives popover content the panel's uniform backing: the popover grey at half opacity behind the
// content. The platform popover's own glass layers have no counterpart in our popover, which
// draws a plain dark panel, so the backing is all there is to fix. Main thread.
void applyPopoverGlassFix(QWidget& content);

}  // namespace vantrel
