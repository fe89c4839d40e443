#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QAbstractScrollArea;
class QApplication;
class QPainter;

namespace vantrel {

// The look every view shares: a dark application in the Fusion style, the Inter font and the
// system's named colours. A point in a view's layout is one device-independent pixel here, so
// sizes and font sizes carry over from the layouts unchanged. Main thread.
namespace Palette {

// The platform's standard control font size.
constexpr double kSystemFontSize = 13;
// The text styles the views name, in points.
constexpr double kCaptionFontSize = 10;
constexpr double kCaption2FontSize = 10;

// The Fusion style, a dark palette whose highlight is the accent colour, and Inter at the system
// size as the application font.
void applyDarkAppearance(QApplication& application);

// Gives a list's vertical scroll bar the thin, arrowless look of the platform's overlay bars.
void useThinScrollBars(QAbstractScrollArea& area);

// The user's accent colour (the platform's control accent).
QColor accent();
// Text and symbol colours on the dark background.
QColor primary();
QColor secondary();
QColor tertiary();
QColor windowBackground();
QColor popoverBackground();

// The platform's status colours: orange for warnings (and marked favourites), red for errors.
QColor warning();
QColor error();

QColor white(double opacity);
QColor withOpacity(QColor color, double opacity);

// The system font at a size in points; Inter, falling back to the platform's sans-serif.
QFont systemFont(double sizePoints, QFont::Weight weight = QFont::Normal);
// The same with digits of one width, for numbers that change while shown.
QFont monospacedDigitFont(double sizePoints, QFont::Weight weight = QFont::Normal);

// A short note in a dark pill at the top-left corner of a picture, over what the picture shows
// (that its next frame is being prepared, say). Leaves the painter as it found it.
void drawNotePill(QPainter& painter, const QRectF& picture, const QString& text);

}  // namespace Palette

}  // namespace vantrel
