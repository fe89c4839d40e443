#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/FontFamily.hpp"

#include <QWidget>

namespace vantrel {

// The styles of one family, each in its own face, the chosen one tinted; a click picks a style.
// 180 points wide, 26 points per style up to 200 points, then it scrolls. Main thread.
class FontVariantPopover : public QWidget {
    Q_OBJECT
public:
    FontVariantPopover(const FontFamily& family, const QString& selectedFont, QWidget* parent = nullptr);

    // The style rows, in the family's order.
    QList<QWidget*> rows() const;

signals:
    void faceChosen(const QString& postScriptName);
};

}  // namespace vantrel
