/*
 * Looks an installed face up by name through FontManager and turns the result into a Qt font or a
 * readable name. The sizes count as pixels, so they do not grow with the screen's DPI.
 */
#include "Vantrel_Quen_FCP/SharedControls/FontFaceFonts.hpp"

#include "Platform/Fonts/FontManager.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel::FontFaceFonts {

QFont face(const QString& postScriptName, double sizePoints) {
    QFont font;
    if (const auto found = FontManager::fontNamed(postScriptName.toStdString())) {
        font = QFont(QString::fromStdString(found->familyName));
        font.setStyleName(QString::fromStdString(found->styleName));
    }
    // Rounded to a whole pixel and held at 1 or more, since Qt takes no pixel size of zero: 11.5
    // gives 12, 0.3 gives 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizePoints))));
    return font;
}

QFont family(const QString& familyName, double sizePoints) {
    QFont font(familyName);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizePoints))));
    return font;
}

QString displayName(const QString& postScriptName) {
    if (const auto found = FontManager::fontNamed(postScriptName.toStdString()); found && !found->fullName.empty()) {
        return QString::fromStdString(found->fullName);
    }
    return postScriptName;
}

}  // namespace vantrel::FontFaceFonts
