#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Grading/LumethGradingDeclarations.hpp"
#include "Lumeth/Plugin/Grading/LumethPuckMapping.hpp"
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethScopeSampler.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

class QLabel;
class QObject;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;


namespace vantrel {

class FxAPIManager;
class LumethReadoutRowView;
class LumethSurfaceCircleView;
class QVFloatingPanel;
class QVMiniViewerRenderer;
class QVMiniViewerView;
class QVTimelineLanesView;

// One row of the readout under the rings: a header (name only), a control and its value, or a
// colour control and its swatch (red, green, blue, alpha; sRGB-encoded).
struct LumethReadoutRow {
    std::string name;
    std::optional<std::string> value;
    std::optional<std::array<double, 4>> swatch;
    bool operator==(const LumethReadoutRow&) const = default;
};

// The colour-grading panel of the shader inspector: a floating panel beside the values popover,
// shown while the selected rack entry's shader declares a usable colour surface, with one or two
// circles (hue and light) whose pucks drive the shader's lanes, the scope clouds of the mini
// viewer's frames, a readout of the controls the active pucks drive, the declaration pick (what a
// spot of the frame should be) and the "Set from screen" pick, and the buttons that add and remove
// slot instances.
//
// Every write goes to the owner as a new timeline (onTimelineMutated) inside a write group
// (onDragBegin/onDragEnd); during a drag the mini viewer shows the dragged values live. The
// controller keeps no model of the shader: it reads the declarations again from the entry's source
// whenever it needs them, and never changes the lanes view's timeline in place. Main thread.
class LumethColorPanelController {
public:
    LumethColorPanelController(QVTimelineLanesView* lanesView, FxAPIManager* apiManager);
    ~LumethColorPanelController();
    LumethColorPanelController(const LumethColorPanelController&) = delete;
    LumethColorPanelController& operator=(const LumethColorPanelController&) = delete;

    // --- what the owner sets and forwards ----------------------------------------------------
    bool surfaceEnabled() const { return surfaceEnabled_; }
    void setSurfaceEnabled(bool enabled);
    std::function<void(bool)> onSurfaceAvailabilityChanged;
    bool isUserVisible() const { return userVisible_; }
    void setUserVisible(bool visible);
    const std::string& selectedRackEntryID() const { return selectedRackEntryID_; }
    void setSelectedRackEntryID(std::string entryID);
    bool showSelectionActive() const { return showSelectionActive_; }
    void setShowSelectionActive(bool active);
    void reassertPreviewOverrides() { pushPreviewOverrides(); }
    // A puck drag or a write group is open.
    bool gestureInFlight() const { return puckDragActive_ || writeGroupOpen_; }

    std::function<void(const QVTimeline&)> onTimelineMutated;
    std::function<void()> onDragBegin;
    std::function<void()> onDragEnd;
    // The set of slot instances changed: the lanes' templates are to be rebuilt for the source.
    std::function<void(const std::string& source)> onCodeCommitted;

    // The inspector's mini viewer, measured for the scopes and clicked for picks.
    void setMiniViewer(QVMiniViewerView* viewer);
    void timelineDidChange();
    void presentationContextDidChange();
    void selectSlotInstance(const std::string& instanceID);
    void invalidate();

    // --- the panel (built on the first show) ---------------------------------------------------
    QVFloatingPanel* panel() const { return panel_.get(); }
    bool panelVisible() const;
    LumethSurfaceCircleView* circle(std::size_t ring) const;
    QToolButton* pickButton() const { return pickButton_; }
    QToolButton* pickSourceButton() const { return pickSourceButton_; }
    QToolButton* addSlotButton() const { return addSlotButton_; }
    QToolButton* removeSlotButton() const { return removeSlotButton_; }
    QLabel* readoutHint() const { return readoutHint_; }
    std::vector<LumethReadoutRow> readoutRows() const { return readoutRows_; }
    std::size_t readoutRowViewCount() const;
    std::int64_t pickDeclaration() const { return pickDeclaration_; }
    bool picking() const { return picking_; }
    LumethScopeSampler* sampler() const { return sampler_.get(); }

    // --- the panel's actions (its buttons and menus call them) --------------------------------
    void choosePickDeclaration(std::int64_t declaration);
    void addSlotInstance();
    void removeSlotInstance();
    // "Set from screen": the next click on the mini viewer's picture gives the colour that the
    // active puck's picked controls take.
    void togglePickFromClip();
    // Writes a picked colour (sRGB-encoded) into the picked controls at the keypose nearest the
    // edit point, as one write group; one write may wait at a time.
    void schedulePickWrite(std::array<double, 3> rgb, bool activePuckOnly);
    void applyPickedRGB(std::array<double, 3> rgb, bool activePuckOnly);
    bool screenPickArmed() const { return screenPickArmed_; }
    // A press at a global point while a pick is armed; true when it was taken as a pick (it lies on
    // the mini viewer's picture, off its chrome).
    bool handlePickPress(QPointF globalPoint);
    void disarmPicking();
    // Ends a drag under way, for the reason given (logged only).
    void endPuckDrag(const char* reason) { endPuckDragKeepingRing(reason, std::nullopt); }
    // Places every puck from the lanes' values at the edit point and rebuilds the readout.
    void refreshPuck();
    // Applies a scope reading, as a measurement of the mini viewer does.
    void applyScopeReading(const std::optional<LumethScopeReading>& reading);
    // One measurement of the mini viewer's current frame.
    void sampleOnce();

    // The panel's size for a ring count and well-row height.
    static QSize panelSize(std::size_t rings, int wellRowHeight);
    static constexpr int kPanelWidth = 320;
    static constexpr int kCircleHeight = 288;

private:
    friend class LumethColorPanelControllerTestAccess;

    // state and values
    const QVTimeline* currentTimeline() const;
    std::string entrySource(const QVTimeline* timeline) const;
    std::optional<QVTimeline> registry(const QVTimeline* timeline) const;
    LumethGradingDeclarations declarations(const std::string& source, const std::optional<QVTimeline>& registry) const;
    double editFraction() const;
    std::set<std::string> drivableKeys(const QVTimeline& timeline) const;
    std::vector<double> valuesForLane(const QVLane& lane, double fraction) const;
    QVMiniViewerRenderer* renderer() const;
    QVMiniViewerView* miniViewer() const;
    bool resolveSurfaceEnabled() const;
    void resolveRings(const std::string& source);
    std::size_t ringCount() const;
    LumethRingKind ringAtIndex(std::size_t ring) const;
    void logWarning(const char* file, const char* function, int line, const std::string& message) const;

    // popover and showing
    void popoverDidOpen(const Notification& notification);
    void popoverDidClose(const Notification& notification);
    void oscViewerAvailabilityChanged(const Notification& notification);
    void showIfPopoverOpen(int attempt = 0);
    void hideAll(const char* reason);
    void startSampling();
    void stopSampling();
    void frameReady();

    // layout
    QVFloatingPanel& ensurePanel();
    void applyPanelLayout();
    void pushSurfaceSpec();
    LumethSurfaceCircleView* hueCircle() const;
    void layoutHeaderButtons();
    int wellRowHeight() const;
    void layoutWellRow(const QRect& rect);

    // slots
    std::optional<std::string> addableSlotGroup(const QVTimeline& timeline, const std::string& source) const;
    std::optional<LumethPuckEntry> activeSlotPuck(const QVTimeline& timeline, const std::string& source) const;
    void selectSlotPuck(const std::string& instanceID, const QVTimeline& timeline, const std::string& source);
    void refreshSlotButtons(const QVTimeline* timeline, const std::string& source);

    // picking
    std::size_t pickRingIndex() const;
    std::map<std::string, LumethPickKind> picksForActivePuck(const QVTimeline& timeline, const std::string& source) const;
    bool hasDrivablePicks(const QVTimeline& timeline, const std::string& source) const;
    void refreshHeaderButtons(const QVTimeline& timeline, const std::string& source);
    void showPickMenu();
    void armPicking();
    void installPickMonitors();
    void mainViewerPickRequested(const Notification& notification);
    void tintPickButtons();

    // readout
    void refreshReadout();
    void setReadoutRows(std::vector<LumethReadoutRow> rows);
    void setDeclarationSentence(std::optional<std::string> sentence);

    // puck writes
    LumethPuckMapContext contextFor(std::size_t ring, std::size_t puck, const QVTimeline& timeline,
                                    const LumethGradingDeclarations& declarations,
                                    const LumethGradingDeclarations::Responses& responses) const;
    std::string puckNameAt(std::size_t puck, std::size_t ring, const LumethGradingDeclarations& declarations) const;
    void beginPuckDrag(std::size_t puck, std::size_t ring);
    void applyPuckTo(LumethPuckPoint position, std::size_t puck, std::size_t ring);
    void resetMappedControls(std::size_t puck, std::size_t ring);
    void endPuckDragKeepingRing(const char* reason, std::optional<std::size_t> keepRing);
    void beginWriteGroup(const std::string& label);
    void endWriteGroup(const std::string& reason);
    void publish(const QVTimeline& timeline);
    void pushLivePreviewValues(const std::map<std::string, std::vector<double>>& values);
    void clearLivePreviewValues();
    void redrawPreview();
    void pushPreviewOverrides();
    std::int64_t activeKeyNumber() const;

    QVTimelineLanesView* lanesView_;
    FxAPIManager* apiManager_;
    // Deferred work and timers are children of this object: it goes first, so none of them runs
    // after the controller.
    std::unique_ptr<QObject> context_;
    std::vector<NotificationObservation> observations_;
    QPointer<QVMiniViewerView> miniViewer_;

    std::string selectedRackEntryID_ = "0";
    bool surfaceEnabled_ = false;
    bool userVisible_ = true;
    bool showSelectionActive_ = false;
    bool invalidated_ = false;

    // the open popover
    QPointer<QWidget> popoverWindow_;
    QPointer<QWidget> popoverContentView_;
    QRect openCard_;
    double openFraction_ = 0;

    // the panel
    std::unique_ptr<QVFloatingPanel> panel_;
    QWidget* body_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* well_ = nullptr;
    QScrollArea* readoutScroll_ = nullptr;
    QWidget* readoutStack_ = nullptr;
    QVBoxLayout* readoutLayout_ = nullptr;
    std::vector<LumethReadoutRowView*> readoutRowViews_;
    std::vector<LumethReadoutRow> readoutRows_;
    QLabel* readoutHint_ = nullptr;
    std::vector<LumethSurfaceCircleView*> circles_;
    QToolButton* pickButton_ = nullptr;
    QToolButton* pickSourceButton_ = nullptr;
    QToolButton* addSlotButton_ = nullptr;
    QToolButton* removeSlotButton_ = nullptr;
    int wellRowMask_ = -1;

    // declarations last read
    std::optional<std::string> lastSpecSource_;
    std::vector<LumethRingKind> ringKinds_;

    // picking
    bool picking_ = false;
    std::int64_t pickDeclaration_ = 0;
    std::optional<std::string> declarationSentence_;
    bool pickWriteInFlight_ = false;
    bool screenPickArmed_ = false;
    std::vector<std::unique_ptr<QObject>> pickMonitors_;

    // sampling
    std::unique_ptr<LumethScopeSampler> sampler_;
    QPointer<QVMiniViewerView> measuredMini_;
    QTimer* refreshTimer_ = nullptr;
    double lastSampleTime_ = -1;
    bool samplePending_ = false;

    // drags and write groups
    std::optional<LumethLaneValues> dragStartValues_;
    bool writeGroupOpen_ = false;
    bool puckDragActive_ = false;
    std::optional<LumethLaneValues> liveDragValues_;
    std::optional<std::int64_t> pushedActiveKey_;
    bool pushedSelection_ = false;
    double pushedActiveKeyFraction_ = 0;
};

// The sentence that judges a declaration pick's cast (skin, foliage, sky); nothing for grey.
std::optional<std::string> LumethDeclarationSentence(std::int64_t declaration, double castX, double castY);
// "The controls this puck drives are listed here."
std::string LumethReadoutPlaceholder();
// The title and tooltip of a pick declaration (grey for any value outside 1 to 3).
std::string LumethPickDeclarationTitle(std::int64_t declaration);
std::string LumethPickDeclarationTooltip(std::int64_t declaration);
// A readout value: by the span of the response's range, "%.0f", "%.1f" or "%.2f".
std::string LumethReadoutValueText(const LumethSurfaceResponse& response, double value);
// The two labels of a colour-surface line's quoted "xaxis" or "yaxis" attribute, or none.
std::vector<std::string> LumethSurfaceAxisLabels(std::string_view source, std::size_t ring, std::u16string_view key);
// The uniform a shader marks for the mini viewer with preview= (role 1 "selection" on a bool line,
// role 2 "active-key" on a choice line) when it has that type; none otherwise.
std::optional<std::string> LumethPreviewRoleUniform(std::string_view source, int role, std::string_view kind,
                                                    std::string_view type);

}  // namespace vantrel
