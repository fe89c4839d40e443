#pragma once

#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVHelpContent.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

class QCheckBox;
class QHBoxLayout;
class QToolButton;
class QWidget;

namespace vantrel {

class LumethColorPanelController;
class LumethInspectorLibrary;
class Popover;
class QVHelpPanel;

// The shader plug-in's inspector: the kit's timeline inspector with the rack strip (one chip per
// rack entry, shown when the rack holds two or more) that picks the entry whose lanes, code and
// preview the inspector shows, the motion-blur switch, and the state the plug-in wires it with.
// The plug-in installs the callbacks (LumethCustomUI); the view itself writes nothing to the host
// except through them. Main thread.
class LumethInspectorView : public QVTimelineInspectorView {
public:
    static constexpr int kMotionBlurDefaultSamples = 6;
    static constexpr double kMotionBlurDefaultShutterAngle = 180.0;

    LumethInspectorView(FxAPIManager* apiManager, bool loopEnabled, bool maintainTimingEnabled, int activeTab,
                        std::vector<QVLane> availableLanes, QVTimeline timeline, QWidget* parent = nullptr);
    ~LumethInspectorView() override;

    // The shader library: the browser beside the values popover and what its entries do.
    LumethInspectorLibrary& library() { return *library_; }

    // The colour-grading panel under the lanes, shown while the selected entry's shader declares a
    // colour surface. Its timelines go through onTimelineMutated and are then shown; its write
    // groups through onDragBegin and onDragEnd.
    LumethColorPanelController* colorPanel() const { return colorPanel_.get(); }

    FxAPIManager* apiManager() const { return apiManager_; }
    bool loopEnabled() const { return loopEnabled_; }
    bool maintainTimingEnabled() const { return maintainTimingEnabled_; }
    const std::vector<QVLane>& availableLanes() const { return availableLanes_; }
    // The lane schema: its lanes show (with the timeline's keyposes where it has them), in schema
    // order, before the timeline's other lanes.
    void setAvailableLanes(std::vector<QVLane> lanes);

    void applyTimeline(QVTimeline timeline) override;

    // --- rack ---------------------------------------------------------------------------------
    const std::string& selectedRackEntryID() const { return selectedRackEntryID_; }
    // Selects the entry (strip, preview) and reports it through onRackSelectionChanged; nothing is
    // stored. An ID the rack does not hold is kept as given.
    void setSelectedRackEntryID(std::string entryID);
    // A click on the strip: selects the entry, then asks for it to be stored.
    void chooseRackEntry(const std::string& entryID);
    std::function<void(const std::string& entryID)> onRackSelectionChanged;
    std::function<void(const std::optional<std::string>& entryID)> onRackSelectionPersist;
    std::function<void(const QVTimeline& timeline, const std::string& entryID)> onRackTimelineMutatedSelecting;
    // The strip's chip of an entry, or null.
    QToolButton* rackChip(const std::string& entryID) const;

    // A guide run shows the first entry: the selection is saved and entry "0" selected, without
    // storing either; afterwards the saved entry ("0" when none) comes back, again unstored.
    void guidePrepareDefaultRackSelection();
    void guideRestoreRackSelection();

    // --- code -----------------------------------------------------------------------------------
    // The code editor committed new code for the selected entry.
    std::function<void(const std::string& code)> onCodeCommitted;
    void commitCode(const std::string& code);

    // --- motion blur ----------------------------------------------------------------------------
    // Sets the switch without reporting it.
    void setMotionBlurEnabled(bool enabled);
    bool motionBlurEnabled() const;
    int motionBlurDefaultSamples() const { return kMotionBlurDefaultSamples; }
    // (enabled, samples, technique, shutter angle in degrees). The view starts with a handler that
    // writes the kit's motion-blur parameter in one undoable action.
    std::function<void(bool enabled, int samples, int technique, double shutterAngle)> onMotionBlurChanged;
    QCheckBox* motionBlurToggle() const { return motionBlurToggle_; }

    // --- what the plug-in sets --------------------------------------------------------------------
    bool OSCVisible() const { return oscVisible_; }
    void setOSCVisible(bool visible) { oscVisible_ = visible; }
    int renderMode() const { return renderMode_; }
    void setRenderMode(int mode) { renderMode_ = mode; }
    bool hidesLanesWithoutTemplate() const { return hidesLanesWithoutTemplate_; }
    // Shows only the schema's lanes as rows (the others, such as another rack entry's, stay in the
    // timeline).
    void setHidesLanesWithoutTemplate(bool hides);
    // The lane schema for a source and a timeline (none: the shown one).
    std::function<std::vector<QVLane>(const std::string& source, const QVTimeline* timeline)> availableLanesProvider;
    // Where the help button is on screen, for the guides that point at it.
    void setGuideHelpButtonScreenRectProvider(std::function<QRect()> provider) { helpButtonRect_ = std::move(provider); }
    QRect guideHelpButtonScreenRect() const { return helpButtonRect_ ? helpButtonRect_() : QRect(); }

    // --- header: AI button and help -------------------------------------------------------------
    // Places the AI button at the end of the options row (the view takes it).
    void setAIAccessoryView(QWidget* view);
    QWidget* aiAccessoryView() const { return aiAccessory_; }
    QToolButton* helpButton() const { return helpButton_; }
    // What the help button shows, asked afresh each time it opens.
    struct HelpContent {
        std::string title;
        std::string icon;
        std::vector<QVHelpGuide> guides;
        std::vector<QVHelpSection> sections;
        std::string refreshNotificationName;  // asks the open panel which guides can start
    };
    std::function<HelpContent()> helpContentProvider;
    // Opens the help panel under the help button; null without content.
    QVHelpPanel* openHelpPanel();

private:
    void rebuildRackStrip();
    // The schema of the selected entry for `source`, through the plug-in's provider.
    void refreshAvailableLanes(const std::string& source);

    FxAPIManager* apiManager_;
    bool loopEnabled_;
    bool maintainTimingEnabled_;
    std::vector<QVLane> availableLanes_;
    std::string selectedRackEntryID_;
    std::optional<std::string> guideSavedRackEntryID_;
    QWidget* rackStrip_ = nullptr;
    QHBoxLayout* rackLayout_ = nullptr;
    std::vector<std::pair<std::string, QToolButton*>> rackChips_;
    QCheckBox* motionBlurToggle_ = nullptr;
    QHBoxLayout* optionsRow_ = nullptr;
    QWidget* aiAccessory_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    Popover* helpPopover_ = nullptr;
    NotificationObservation helpRefresh_;
    bool oscVisible_ = true;
    int renderMode_ = 0;
    bool hidesLanesWithoutTemplate_ = false;
    std::function<QRect()> helpButtonRect_;
    std::unique_ptr<LumethColorPanelController> colorPanel_;
    std::unique_ptr<LumethInspectorLibrary> library_;
};

}  // namespace vantrel
