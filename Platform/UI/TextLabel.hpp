#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class QLabel;
class QWidget;

namespace vantrel {

// Texts from the models come as UTF-8.
inline QString toQString(const std::string& utf8) { return QString::fromStdString(utf8); }

// Gives a label's text a colour (its palette's window-text role), keeping the rest of its palette.
// Main thread.
void setTextColour(QLabel* label, const QColor& colour);

// A plain label in a font and colour. Main thread.
QLabel* makeTextLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
// The same, wrapping over as many lines as it needs and selectable, for messages the user may copy.
QLabel* makeWrappingTextLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

}  // namespace vantrel
