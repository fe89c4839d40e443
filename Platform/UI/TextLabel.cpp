/*
 * Builds labels by layering: the wrapping label starts as the plain one, and the plain one takes
 * its colour through its palette; a parent passed in owns the result.
 */
#include "Platform/UI/TextLabel.hpp"

#include <QLabel>

namespace vantrel {

void setTextColour(QLabel* label, const QColor& colour) {
    // A widget hands out its palette read-only, so a copy is changed and set back.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

QLabel* makeTextLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

QLabel* makeWrappingTextLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = makeTextLabel(text, font, colour, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace vantrel
