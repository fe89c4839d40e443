#pragma once

#include <QRect>

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Inspector/LumethRackModel.hpp"
#include "Lumeth/Plugin/Inspector/LumethShaderRackView.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVHelpContent.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVCodeEditorView.hpp"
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
class LumethMiniCompareControls;
class LumethMiniViewerRenderer;
class Popover;
class QVHelpPanel;

// The shader plug-in's inspector: the kit's timeline inspector with the shader rack (a strip above
// the lanes that picks the entry whose lanes, code and preview the inspector shows, adds, removes,
// reorders, enables and previews entries), the compare chip on the mini viewer, the motion-blur
// switch, and the state the plug-in wires it with.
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
    // The compare chip on the mini viewer (Before, Split, Show Selection).
    LumethMiniCompareControls* compareControls() const { return compareControls_.get(); }

    FxAPIManager* apiManager() const { return apiManager_; }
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
    // The strip the lanes view shows above its rows, and the values popover above its own; the kit
    // asks for a new one whenever it needs one.
    LumethShaderRackView* buildRackStrip();
    // The lanes view's strip (the first still shown), or null.
    LumethShaderRackView* rackView() const;
    // Rebuilds the strips' rows from the shown timeline (nothing without a strip).
    void refreshRack();
    double playheadFractionForRack() const;
    // The rack's rows for the entries, in their order.
    std::vector<LumethRackEntry> rackRowsForTimeline(const QVTimeline& timeline,
                                                     const std::vector<std::string>& entryIDs) const;
    // The strip's edits: each works on a copy of the shown timeline and commits it at once.
    void rackAdd();
    void rackRemoveEntry(const std::string& entryID);
    void rackMoveEntry(const std::string& entryID, long targetIndex);
    void rackSetEntryEnabled(const std::string& entryID, bool enabled);
    // Publishes a changed rack: the lanes of the new timeline, then the timeline (with the entry to
    // select, when given, stored with it in one host action), shown at once.
    void commitRackTimeline(const QVTimeline& timeline, const std::optional<std::string>& selecting = std::nullopt);
    // Whether the lanes view lists the lane: with a stored rack only the selected entry's lanes.
    bool rackShowsLaneInConstants(const QVLane& lane) const;

    // The selected entry: empty until the first selection (the first entry is shown selected).
    const std::string& selectedRackEntryID() const { return selectedRackEntryID_; }
    // Sets the selection as the plug-in restores it at creation, with no other effect.
    void setSelectedRackEntryID(std::string entryID) { selectedRackEntryID_ = std::move(entryID); }
    // Selects an entry. `persist` (user selections only) stores it with the effect, and is refused
    // for an entry the open keypose popover does not cover.
    void rackSelectEntry(const std::string& entryID, bool persist);
    // The stored selection changed (another view, undo): selects it, or waits for its entry.
    void applyPersistedRackSelection(const std::optional<std::string>& entryID);
    const std::optional<std::string>& pendingRackSelectionID() const { return pendingRackSelectionID_; }
    // Requests a preview of the chain (0 whole, 1 up to the entry, 2 the entry alone); asking for
    // the current preview again ends it.
    void rackSetPreviewMode(long mode, const std::optional<std::string>& entryID);
    const LumethRackPreview& rackPreview() const { return rackPreview_; }
    // The entries the strip refuses while the keypose popover is open; none while it is closed.
    std::optional<std::set<std::string>> nonSelectableRackEntries(const std::vector<std::string>& entryIDs,
                                                                  const std::string& selected) const;
    std::function<void(const std::string& entryID)> onRackSelectionChanged;
    std::function<void(const std::optional<std::string>& entryID)> onRackSelectionPersist;
    std::function<void(const QVTimeline& timeline, const std::string& entryID)> onRackTimelineMutatedSelecting;

    // A guide run shows the first entry: the selection is saved and entry "0" selected, without
    // storing either; afterwards the saved entry ("0" when none) comes back, again unstored.
    void guidePrepareDefaultRackSelection();
    void guideRestoreRackSelection();
    // What the kit's timing tours drive: the default shader's centre point and scale.
    QVTimingGuideConfig timingGuideConfig();

    // --- code -----------------------------------------------------------------------------------
    // The code editor committed new code for the selected entry.
    std::function<void(const std::string& code)> onCodeCommitted;
    // Puts the Image code (and, when given, the other sections) into the selected entry's code lane.
    void commitCode(const std::string& code, std::optional<std::vector<QVCodeTab>> tabs = std::nullopt);
    // The kit's code editor for the selected entry's code lane, in a popover under the code button.
    // What the user typed there and did not apply comes back when it opens again.
    QVCodeEditorView* openCodeEditor();
    // The code editor open now; null when none is.
    QVCodeEditorView* codeEditor() const { return codeEditor_; }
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
protected:
    void showEvent(QShowEvent* event) override;

private:
    void rackSelectionDidChange();
    void reconcileRackSelection(const std::vector<std::string>& entryIDs);
    void observeKeyposePopoverLifecycle();
    void redrawMiniViewer();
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
    bool maintainTimingEnabled_;
    std::vector<QVLane> availableLanes_;
    std::string selectedRackEntryID_;
    std::optional<std::string> pendingRackSelectionID_;
    LumethRackPreview rackPreview_;
    std::string guideSavedRackSelectionID_;
    bool guideRackSelectionActive_ = false;
    std::vector<QPointer<LumethShaderRackView>> rackViews_;  // oldest first; gone ones are dropped
    std::vector<NotificationObservation> popoverObservations_;
    QCheckBox* motionBlurToggle_ = nullptr;
    QHBoxLayout* optionsRow_ = nullptr;
    QToolButton* codeButton_ = nullptr;
    Popover* codePopover_ = nullptr;
    QPointer<QVCodeEditorView> codeEditor_;
    std::string codeEditorKey_;
    // By code lane key: what the code editor held when it closed.
    std::map<std::string, QVCodeDraft> codeDrafts_;
    int renderMode_ = 0;
    bool hidesLanesWithoutTemplate_ = false;
    std::unique_ptr<LumethColorPanelController> colorPanel_;
    std::unique_ptr<LumethMiniCompareControls> compareControls_;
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
