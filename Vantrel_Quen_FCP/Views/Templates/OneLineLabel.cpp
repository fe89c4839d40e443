/*
 * Shows text on one line, cut at the right with an ellipsis when space is short. The full text is
 * kept apart from the displayed one, and each resize or text change derives the display from it
 * again.
 */
#include "Vantrel_Quen_FCP/Views/Templates/OneLineLabel.hpp"

#include "Platform/UI/TextLabel.hpp"

namespace vantrel {

OneLineLabel::OneLineLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QLabel(parent), full_(text) {
    setFont(font);
    setTextColour(this, colour);
    // Text that looks like markup is shown literally.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(full_);
    elide();
}

void OneLineLabel::setFullText(const QString& text) {
    full_ = text;
    setToolTip(full_);
    elide();
}

// Measured on the full text; using the shortened one would make the label ask for less room after
// each cut.
QSize OneLineLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize OneLineLabel::minimumSizeHint() const {
    // A zero minimum width lets a layout squeeze the label.
    return {0, sizeHint().height()};
}

void OneLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void OneLineLabel::elide() {
    // Before the first layout the label has no width of its own yet: show it whole.
    const int width = testAttribute(Qt::WA_Resized) || isVisible() ? contentsRect().width() : 1 << 20;
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width));
}

}  // namespace vantrel
