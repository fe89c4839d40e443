/*
 * Stores the tip on the widget and, if a tooltip is showing, replaces it at the pointer or hides
 * it.
 */
#include "Platform/UI/FollowingToolTip.hpp"

#include <QCursor>
#include <QString>
#include <QToolTip>
#include <QWidget>

namespace vantrel {

void setFollowingToolTip(QWidget& widget, const QString& tip) {
    // An unchanged tip leaves the shown one alone.
    if (tip == widget.toolTip()) return;
    widget.setToolTip(tip);
    if (!QToolTip::isVisible()) return;
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(QCursor::pos(), tip, &widget);
    }
}

}  // namespace vantrel
