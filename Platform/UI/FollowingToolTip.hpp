#pragma once

class QString;
class QWidget;

namespace vantrel {

// Sets the tooltip of a widget that draws several buttons itself (a viewer's toolbar): Qt shows it
// when the pointer rests, and one shown already follows at once when the pointer moves onto another
// button, or goes when the text is empty. Main thread.
void setFollowingToolTip(QWidget& widget, const QString& tip);

}  // namespace vantrel
