#pragma once

#include <QColor>

namespace vantrel {

// The colours the AI panel's views share. Main thread.
namespace AIPanelColors {

// Labels and secondary lines: the primary text colour at 75 %.
QColor secondaryText();
// Section headings, close symbols and hints: the primary text colour at 55 %.
QColor tertiaryText();
// The popover's backing grey, 22/255 in each component.
QColor popoverBackground();
// The green of a finished run.
QColor doneGreen();
// Actions that remove something (deleting a key, uninstalling a model): the system red.
QColor destructive();

}  // namespace AIPanelColors

}  // namespace vantrel
