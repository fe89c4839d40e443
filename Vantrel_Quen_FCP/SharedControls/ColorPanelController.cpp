/*
 * Routes the colours of one dialog to the swatch presented last. present() sets the target, makes
 * the dialog if there is none, loads the swatch's colour into it, attaches it to a window and
 * shows it. Both pointers are QPointers and turn null when their widget is deleted.
 */
#include "Vantrel_Quen_FCP/SharedControls/ColorPanelController.hpp"

#include "Vantrel_Quen_FCP/SharedControls/ColorSwatch.hpp"

#include <QApplication>
#include <QColorDialog>
#include <QSignalBlocker>

namespace vantrel {

ColorPanelController& ColorPanelController::shared() {
    // Owned by the application; made on the first click of any swatch.
    static ColorPanelController* controller = new ColorPanelController();
    return *controller;
}

ColorPanelController::ColorPanelController() : QObject(qApp) {}

void ColorPanelController::present(ColorSwatch& swatch) {
    target_ = &swatch;
    // Once attached, the panel is deleted along with its parent window; the next click then makes
    // a new one.
    if (!panel_) {
        panel_ = new QColorDialog();
        // With no buttons there is nothing to accept or cancel, so each change of colour takes
        // effect at once.
        panel_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons |
                           QColorDialog::DontUseNativeDialog);
        panel_->setWindowTitle(tr("Colors"));
        // Connected once per panel; target_ is read when the signal arrives, so changing swatches
        // needs no reconnecting.
        connect(panel_, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) {
            if (target_) {
                target_->applyPanelColour(colour);
            }
        });
    }
    const ColorSwatch::Components current = swatch.colour();
    {
        // Showing the swatch's own colour is not a pick.
        const QSignalBlocker quiet(panel_);
        panel_->setCurrentColor(QColor::fromRgbF(static_cast<float>(current.red), static_cast<float>(current.green),
                                                 static_cast<float>(current.blue), static_cast<float>(current.alpha)));
    }
    attachToFrontWindow();
    panel_->show();
    panel_->raise();
}

void ColorPanelController::attachToFrontWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The panel must not become its own parent, and a popup is too short-lived to carry it. If
        // no window qualifies, the panel keeps the parent it has.
        if (window == panel_ || qobject_cast<QColorDialog*>(window) != nullptr || !window->isVisible() ||
            window->windowType() == Qt::Popup) {
            continue;
        }
        if (panel_->parentWidget() != window) {
            // A tool window stays above its parent and moves with it.
            const bool wasVisible = panel_->isVisible();
            panel_->setParent(window, Qt::Tool);
            // setParent hides a widget, so the visibility read beforehand is restored.
            panel_->setVisible(wasVisible);
        }
        return;
    }
}

}  // namespace vantrel
