#pragma once

#include <QFont>
#include <QString>

namespace vantrel {

// Qt fonts for the font picker's names. Main thread.
namespace FontFaceFonts {

// The face with that PostScript (or full) name at the size in points; Qt's fallback font when no
// such face is installed.
QFont face(const QString& postScriptName, double sizePoints);

// The family's regular face at the size; the fallback font for a name that is not a family.
QFont family(const QString& familyName, double sizePoints);

// The name users know the face by ("DejaVu Sans Bold"); the text itself when no face has that name.
QString displayName(const QString& postScriptName);

}  // namespace FontFaceFonts

}  // namespace vantrel
