#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "VantrelKit/QVPreset.hpp"

class QMenu;
class QToolButton;

namespace vantrel {

// The kit's row of inspector controls above the tabs: the on-screen-control menu (the master switch
// and one row per group of controls the plug-in names), the presets menu, the switch for the side
// panel beside the editor popovers and the button that opens the inspector in a window of its own. Each button shows once the plug-in gives it something to
// offer, and the row hides while none does. It reports the user's choices and writes nothing
// itself. Main thread.
class QVInspectorHeader : public QWidget {
public:
    // One row of the on-screen-control menu: the element keys it switches together.
    struct VisibilityRow {
        std::string title;
        std::vector<std::string> elementKeys;
        bool visible = true;
        friend bool operator==(const VisibilityRow&, const VisibilityRow&) = default;
    };

    explicit QVInspectorHeader(QWidget* parent = nullptr);

    // --- on-screen controls ----------------------------------------------------------------------
    // Offers the menu (with the master switch alone until rows are given).
    void setOSCMenuAvailable(bool available);
    void setOSCMasterVisible(bool visible);
    bool oscMasterVisible() const { return oscMasterVisible_; }
    void setOSCVisibilityRows(std::vector<VisibilityRow> rows);
    const std::vector<VisibilityRow>& oscVisibilityRows() const { return oscRows_; }
    // The user switched all controls, or one row, on or off (the header shows the new state).
    std::function<void(bool visible)> onOSCMasterToggled;
    std::function<void(const std::vector<std::string>& elementKeys, bool visible)> onOSCRowToggled;

    // --- presets -----------------------------------------------------------------------------------
    void setPresets(std::vector<QVPreset> presets);
    const std::vector<QVPreset>& presets() const { return presets_; }
    std::function<void(const QVPreset& preset)> onPresetChosen;

    // --- side panel ------------------------------------------------------------------------------
    // The panels beside the values and keypose popovers (off: the compact editor).
    void setSidebarToggleAvailable(bool available);
    void setSidebarVisible(bool visible);
    bool sidebarVisible() const { return sidebarVisible_; }
    // The user switched the side panel on or off (the header shows the new state).
    std::function<void(bool visible)> onSidebarToggled;

    // --- detached window -------------------------------------------------------------------------
    void setDetachAvailable(bool available);
    std::function<void()> onDetach;

    QToolButton* oscButton() const { return oscButton_; }
    QMenu* oscMenu() const { return oscMenu_; }
    QToolButton* presetsButton() const { return presetsButton_; }
    QMenu* presetsMenu() const { return presetsMenu_; }
    QToolButton* sidebarButton() const { return sidebarButton_; }
    QToolButton* detachButton() const { return detachButton_; }

private:
    void rebuildOSCMenu();
    void rebuildPresetsMenu();
    void updateVisibility();
    void showSidebarState();

    QToolButton* oscButton_ = nullptr;
    QMenu* oscMenu_ = nullptr;
    QToolButton* presetsButton_ = nullptr;
    QMenu* presetsMenu_ = nullptr;
    QToolButton* sidebarButton_ = nullptr;
    QToolButton* detachButton_ = nullptr;
    bool oscMenuAvailable_ = false;
    bool oscMasterVisible_ = true;
    std::vector<VisibilityRow> oscRows_;
    std::vector<QVPreset> presets_;
    bool sidebarToggleAvailable_ = false;
    bool sidebarVisible_ = true;
    bool detachAvailable_ = false;
};

}  // namespace vantrel
