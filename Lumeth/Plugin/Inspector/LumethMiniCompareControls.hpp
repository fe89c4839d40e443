#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

class QKeyEvent;
class QWidget;

namespace vantrel {

class LumethFirstMouseButton;
class LumethMiniChromeChip;
class QVMiniViewerView;
class QVTimelineLanesView;

// The compare chip in the top-left corner of the inspector's mini viewer: Before (hold to see the
// frame without the effect), Split (graded and original side by side, with a divider to drag) and
// Show Selection (the selected shader's selection matte). The switches live in the instance's
// shared state, so the host render, the viewer's compare toolbar and every view of the instance
// show one state; each change is announced with kLumethCompareStateDidChangeNotification. While the
// chip's surface is on screen the keys B, S and M work the buttons, inside this application only.
// One object per inspector. Main thread.
class LumethMiniCompareControls : public QObject {
public:
    LumethMiniCompareControls(QVTimelineLanesView* lanesView, FxAPIManager* apiManager);
    ~LumethMiniCompareControls() override;

    // Stops observing and takes the chip down.
    void invalidate();
    // The timeline or the rack selection changed: the buttons follow.
    void timelineDidChange();
    // Puts the chip on a mini viewer; `surface` is the view whose being on screen enables the keys
    // (the popover content holding the mini viewer, or the inspector around it).
    void installInMini(QVMiniViewerView* mini, QWidget* surface);
    // Takes the chip down; the shared switches stay as they are.
    void teardown();

    bool showSelectionActive() const { return showSelectionActive_; }
    // Show-selection changed.
    std::function<void(bool active)> onSelectionChanged;
    // True while the keys must be ignored (a gesture of another panel is running).
    std::function<bool()> shortcutsSuppressed;

    QVMiniViewerView* miniViewer() const { return mini_.data(); }
    LumethMiniChromeChip* chip() const { return chip_; }
    LumethFirstMouseButton* beforeButton() const { return beforeButton_; }
    LumethFirstMouseButton* splitButton() const { return splitButton_; }
    LumethFirstMouseButton* selectionButton() const { return selectionButton_; }
    // Whether a key event works a button (and is consumed).
    bool handleShortcutEvent(const QKeyEvent& event);

private:
    void popoverDidOpen(const Notification& notification);
    void popoverDidClose(const Notification& notification);
    void sharedCompareStateChanged();
    void refreshControls();
    std::string source() const;
    bool declaresSelectionToggle() const;
    bool compareAvailable() const;
    void toggleCompareSplit();
    void setCompareBypass(bool bypassing);
    void toggleShowSelection();
    void installShortcutMonitor();
    void dropShortcutMonitor();
    void releaseKeyBypass();
    bool editorSurfaceIsVisible() const;
    void announce();

    QPointer<QVTimelineLanesView> lanesView_;
    FxAPIManager* apiManager_;
    QPointer<QVMiniViewerView> mini_;
    QPointer<QWidget> popoverContentView_;
    LumethMiniChromeChip* chip_ = nullptr;
    LumethFirstMouseButton* beforeButton_ = nullptr;
    LumethFirstMouseButton* splitButton_ = nullptr;
    LumethFirstMouseButton* selectionButton_ = nullptr;
    bool showSelectionActive_ = false;
    std::unique_ptr<QObject> shortcutMonitor_;
    bool bypassHeldByKey_ = false;
    std::vector<NotificationObservation> observations_;
    QMetaObject::Connection focusConnection_;
};

}  // namespace vantrel
