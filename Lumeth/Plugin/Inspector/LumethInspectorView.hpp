#pragma once

#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVHelpContent.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVHelpPopover.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

class QCheckBox;
class QShowEvent;
class QHBoxLayout;
class QToolButton;
class QWidget;

namespace vantrel {

class LumethColorPanelController;
class LumethInspectorLibrary;
class LumethInspectorThumbnails;
class LumethMiniViewerRenderer;
class Popover;
class QVCodeEditorView;
class QVHelpPanel;

// The shader plug-in's inspector: the kit's timeline inspector with the rack strip (one chip per
// rack entry, shown when the rack holds two or more) that picks the entry whose lanes, code and
// preview the inspector shows, the motion-blur switch, and the state the plug-in wires it with.
// Every timeline it shows goes through applyTimeline, which keeps the preview, the colour panel,
// the strip, the thumbnails and the curve-defaults scope in step and notices when the selected
// entry's shader changed. The plug-in installs the callbacks (LumethCustomUI); the view itself
// writes nothing to the host except through them. Main thread.
class LumethInspectorView : public QVTimelineInspectorView {
public:
    static constexpr int kMotionBlurDefaultSamples = 6;
    static constexpr double kMotionBlurDefaultShutterAngle = 180.0;

    LumethInspectorView(FxAPIManager* apiManager, bool loopEnabled, bool maintainTimingEnabled, int activeTab,
                        std::vector<QVLane> availableLanes, QVTimeline timeline, QWidget* parent = nullptr);
    ~LumethInspectorView() override;

    // The shader library: the browser beside the values popover and what its entries do.
    LumethInspectorLibrary& library() { return *library_; }

    // The colour-grading panel beside the values popover, shown while the selected entry's shader declares a
    // colour surface. Its timelines go through onTimelineMutated and are then shown; its write
    // groups through onDragBegin and onDragEnd.
    LumethColorPanelController* colorPanel() const { return colorPanel_.get(); }
    // The plug-in calls this after the on-screen controls were shown or hidden.
    void refreshColorReferencePickerAvailability();

    FxAPIManager* apiManager() const { return apiManager_; }
    bool loopEnabled() const { return loopEnabled_; }
    void setLoopEnabled(bool enabled) { loopEnabled_ = enabled; }
    bool maintainTimingEnabled() const { return maintainTimingEnabled_; }
    const std::vector<QVLane>& availableLanes() const { return availableLanes_; }
    // The lane schema: its lanes show (with the timeline's keyposes where it has them), in schema
    // order, before the timeline's other lanes.
    void setAvailableLanes(std::vector<QVLane> lanes);

    // Shows the timeline. When the selected entry's shader (its Image code, the built-in default
    // without one) changed since the last call, the lane schema is rebuilt for it, onCodeCommitted
    // hears of it, and lanes that the shader now moves along a path lose their link (a timeline
    // reported through onTimelineMutated, not shown here). Otherwise a change of the slot instances
    // rebuilds the schema.
    void applyTimeline(QVTimeline timeline) override;

    // The preview's renderer and the inspector's thumbnails.
    LumethMiniViewerRenderer& miniViewerRenderer() const;
    LumethInspectorThumbnails& thumbnails() const { return *thumbnails_; }

    // --- rack ---------------------------------------------------------------------------------
    const std::string& selectedRackEntryID() const { return selectedRackEntryID_; }
    // Selects the entry (strip, preview) and reports it through onRackSelectionChanged; nothing is
    // stored. An ID the rack does not hold is kept as given.
    void setSelectedRackEntryID(std::string entryID);
    // A click on the strip: selects the entry, then asks for it to be stored.
    void chooseRackEntry(const std::string& entryID);
    // The selection the UI state stores (none or empty: the first entry), selected without being
    // stored again. The timeline and the UI state reach the view in either order, so an entry the
    // shown rack lacks waits until a timeline that holds it is shown.
    void applyPersistedRackSelection(const std::optional<std::string>& entryID);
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
    // Puts the Image code (and, when given, the other sections) into the selected entry's code lane.
    void commitCode(const std::string& code, std::optional<std::vector<QVCodeTab>> tabs = std::nullopt);
    // The kit's code editor for the selected entry's code lane, in a popover under the code button.
    QVCodeEditorView* openCodeEditor();
    QToolButton* codeButton() const { return codeButton_; }

    // --- what the kit feeds the preview -----------------------------------------------------------
    // The playhead and the clip's place on the project timeline give the preview its audio and link
    // time (-1 while the clip's start is unknown); the motion blur switch and shutter its blur.
    void setPlayheadFraction(double fraction) override;
    void setClipProjectStartSec(double seconds) override;
    // The clip's start as the plug-in's render cache last saw it; setting it pushes nothing.
    double clipTimelineStartSec() const { return clipTimelineStartSec_; }
    void setClipTimelineStartSec(double seconds) { clipTimelineStartSec_ = seconds; }

    // --- motion blur ----------------------------------------------------------------------------
    // Sets the switch without reporting it.
    void setMotionBlurEnabled(bool enabled) override;
    void setMotionBlurShutterAngle(double degrees, std::int64_t samples) override;
    int motionBlurDefaultSamples() const { return kMotionBlurDefaultSamples; }
    // (enabled, samples, technique, shutter angle in degrees). The view starts with a handler that
    // writes the kit's motion-blur parameter in one undoable action.
    std::function<void(bool enabled, int samples, int technique, double shutterAngle)> onMotionBlurChanged;
    QCheckBox* motionBlurToggle() const { return motionBlurToggle_; }

    // --- what the plug-in sets --------------------------------------------------------------------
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
    using HelpContent = QVHelpPanelContent;
    std::function<HelpContent()> helpContentProvider;
    // Opens the help panel under the help button; null without content.
    QVHelpPanel* openHelpPanel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRackStrip();
    // The schema as it stands, without showing the timeline again.
    void installAvailableLanes(std::vector<QVLane> lanes);
    // The merge of schema and timeline, shown by the base.
    void showMergedTimeline(QVTimeline timeline);
    // A slot instance added since the last rebuild (rack entries do not count), after rebuilding the
    // schema for it; nothing when the slots are as they were.
    std::optional<std::string> slotInstanceAddedBy(const QVTimeline& timeline, const std::string& source);
    // Lanes that `source` moves along a path keep no link; reported, not shown.
    void releasePathDrivenLinks();
    void pushAudioTime();
    void pushMotionBlur();
    // The schema of the selected entry for `source`, through the plug-in's provider.
    void refreshAvailableLanes(const std::string& source);

    FxAPIManager* apiManager_;
    bool loopEnabled_;
    bool maintainTimingEnabled_;
    std::vector<QVLane> availableLanes_;
    std::string selectedRackEntryID_;
    std::optional<std::string> guideSavedRackEntryID_;
    std::string pendingRackSelectionID_;
    QWidget* rackStrip_ = nullptr;
    QHBoxLayout* rackLayout_ = nullptr;
    std::vector<std::pair<std::string, QToolButton*>> rackChips_;
    QCheckBox* motionBlurToggle_ = nullptr;
    QHBoxLayout* optionsRow_ = nullptr;
    QWidget* aiAccessory_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    QToolButton* codeButton_ = nullptr;
    Popover* codePopover_ = nullptr;
    QVHelpPopover helpPopover_{*this, "LumethHelpPopover"};
    int renderMode_ = 0;
    bool hidesLanesWithoutTemplate_ = false;
    std::function<QRect()> helpButtonRect_;
    std::unique_ptr<LumethColorPanelController> colorPanel_;
    std::unique_ptr<LumethInspectorThumbnails> thumbnails_;
    std::unique_ptr<LumethInspectorLibrary> library_;
    std::shared_ptr<LumethMiniViewerRenderer> renderer_;
    // The selected entry's shader at the last change; none before the first timeline.
    std::optional<std::string> lastEffectiveShaderSource_;
    std::string lastSlotSignature_;
    double clipTimelineStartSec_ = -1;
    double playheadFraction_ = 0;
};

}  // namespace vantrel
