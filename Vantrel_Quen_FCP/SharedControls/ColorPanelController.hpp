#pragma once

#include <QColorDialog>
#include <QObject>
#include <QPointer>

namespace vantrel {

class ColorSwatch;

// The one colour panel all swatches share. The swatch clicked last receives the panel's colours,
// and only while it exists: a swatch that was closed leaves the panel writing nowhere. The panel
// rides above the first visible window of the application. Main thread.
class ColorPanelController : public QObject {
public:
    static ColorPanelController& shared();

    // Shows the panel on the swatch's colour and makes the swatch the one that follows it.
    void present(ColorSwatch& swatch);

    QColorDialog* panel() const { return panel_; }
    ColorSwatch* target() const { return target_; }

private:
    ColorPanelController();
    void attachToFrontWindow();

    QPointer<QColorDialog> panel_;
    QPointer<ColorSwatch> target_;
};

}  // namespace vantrel
