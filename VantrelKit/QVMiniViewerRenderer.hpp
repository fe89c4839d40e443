#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "VantrelKit/QVMiniViewerCanvas.hpp"
#include "VantrelKit/QVMiniViewerHandleSets.hpp"
#include "VantrelKit/QVMiniViewerHandles.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "VantrelKit/QVRenderEncoding.hpp"

namespace vantrel {

class DispatchQueue;

// The serial queue previews render on off the main thread (the mini viewers' frames, an inspector's
// link thumbnail), with render copies of their renderers (QVMiniViewerRenderer::makeRenderCopy).
DispatchQueue& QVMiniViewerRenderQueue();

// The base of a plug-in's mini viewer renderer: what the kit's mini viewer view asks to render a
// preview frame and to lay out, hit and drag the handles over it. A plug-in subclasses it and
// overrides the hooks it needs; the base renders the source unchanged and offers three handles of
// its own, each shown only while the timeline has its lane:
// - a point handle for `pointLabel()` (lane values [x, y] are the object point),
// - a crop box for `cropLabel()` (lane values are the crop model of QVCropModelFromRect),
// - a rotation gizmo for `rotationLabel()` round the point handle (degrees, see QVRotationOSCSet).
//
// Values: a label's values are its live values while a push set them (setLiveValues), else the
// timeline lane's values at the edit fraction, else its default values. A drag writes into the
// timeline's keypose nearest the edit fraction (commitValues) and reports the new timeline through
// onTimelineMutated on every step and through onTimelinePersist once at its end.
//
// Handle delegate methods take the view first and the content rectangle in view points; every
// routing method answers true when it handled the event. A subclass that overrides one usually
// tries its own handles and then calls the base. Main thread, like the view that drives it.
class QVMiniViewerRenderer {
public:
    QVMiniViewerRenderer();
    virtual ~QVMiniViewerRenderer();
    QVMiniViewerRenderer(const QVMiniViewerRenderer&) = delete;
    QVMiniViewerRenderer& operator=(const QVMiniViewerRenderer&) = delete;

    // The view of the current call (set by the view before it calls in); may be null.
    QVMiniViewerCanvas* canvas() const { return canvas_; }
    void setCanvas(QVMiniViewerCanvas* canvas) { canvas_ = canvas; }

    const QVTimeline& timeline() const { return timeline_; }
    void setTimeline(QVTimeline timeline);
    double editFraction() const { return editFraction_; }
    void setEditFraction(double fraction);
    double clipDurationSeconds() const { return clipDurationSeconds_; }
    void setClipDurationSeconds(double seconds) { clipDurationSeconds_ = seconds; }
    double clipTimelineStartSec() const { return clipTimelineStartSec_; }
    void setClipTimelineStartSec(double seconds) { clipTimelineStartSec_ = seconds; }
    // The UUID of the effect instance this preview belongs to; empty while unknown.
    const std::string& linkSelfUUID() const { return linkSelfUUID_; }
    void setLinkSelfUUID(std::string uuid) { linkSelfUUID_ = std::move(uuid); }
    // The project time (seconds) linked sources are read at; -1 while the clip's place is unset.
    double linkTimelineSec() const { return linkTimelineSec_; }
    void setLinkTimelineSec(double seconds) { linkTimelineSec_ = seconds; }

    // Preview motion blur: `samples` frames spread over `shutterFraction` of the clip before the
    // edit fraction, averaged. previewMotionBlurSampling() is true while those frames render.
    bool previewMotionBlurEnabled() const { return previewMotionBlurEnabled_; }
    void setPreviewMotionBlurEnabled(bool enabled) { previewMotionBlurEnabled_ = enabled; }
    std::int32_t previewMotionBlurSamples() const { return previewMotionBlurSamples_; }
    void setPreviewMotionBlurSamples(std::int32_t samples);
    double previewMotionBlurShutterFraction() const { return previewMotionBlurShutterFraction_; }
    void setPreviewMotionBlurShutterFraction(double fraction);
    bool previewMotionBlurSampling() const { return previewMotionBlurSampling_; }
    // How the samples are averaged on a display-encoded view (QVMotionBlurApplyToDestinationImage's
    // rule); as they were written unless the plug-in's render averages in linear light.
    QVMotionBlurAverage previewMotionBlurAverage() const { return previewMotionBlurAverage_; }
    void setPreviewMotionBlurAverage(QVMotionBlurAverage average) { previewMotionBlurAverage_ = average; }

    // --- values -----------------------------------------------------------------------------
    std::vector<double> valuesForLabel(const std::string& label) const;
    // The same for a lane key taken as it stands (a rack- or slot-scoped key).
    std::vector<double> rootValuesForLabel(const std::string& label) const;
    // Shows `values` for the label in place of the timeline's until cleared; `fraction` is the edit
    // fraction they were made for.
    void setLiveValues(std::vector<double> values, const std::string& label, double fraction);
    void clearLiveValues();
    // Writes the values into the timeline's keypose of the label nearest the edit fraction (a lane
    // without keyposes gets one), drops any live values of the label, reports the new timeline and
    // asks the view to redraw. False when the timeline has no lane of that key.
    bool commitValues(const std::vector<double>& values, const std::string& label, QVMiniViewerCanvas* canvas);
    // Takes an edited timeline (a step of a drag that edits keyposes itself), reports it through
    // onTimelineMutated and asks the view to redraw.
    void commitTimeline(QVTimeline timeline, QVMiniViewerCanvas* canvas);
    // Reports the timeline as one finished edit (onTimelinePersist).
    void persistTimeline();

    // --- handle visibility ------------------------------------------------------------------
    // Marks a guided tour shows in the picture (object points); drawn while handles are hidden too.
    void setGuideTargets(std::vector<FxOSCPoint> targets) { guideTargets_ = std::move(targets); }
    const std::vector<FxOSCPoint>& guideTargets() const { return guideTargets_; }

    bool handlesHidden() const { return handlesHidden_; }
    void setHandlesHidden(bool hidden) { handlesHidden_ = hidden; }
    // While true (the shown layer is locked, say) the handles still show but do not move: no
    // handle drag starts and no values are committed.
    bool handlesLocked() const { return handlesLocked_; }
    void setHandlesLocked(bool locked) { handlesLocked_ = locked; }
    // While true (the user holds Option), hidden handles show as ghosts and can be toggled back.
    bool revealHidden() const { return revealHidden_; }
    void setRevealHidden(bool reveal) { revealHidden_ = reveal; }
    const std::set<std::string>& suppressedHandleLabels() const { return suppressedLabels_; }
    void setSuppressedHandleLabels(std::set<std::string> labels) { suppressedLabels_ = std::move(labels); }
    const std::set<std::string>& hiddenHandleLabels() const { return hiddenLabels_; }
    void setHiddenHandleLabels(std::set<std::string> labels) { hiddenLabels_ = std::move(labels); }
    // Hides a shown handle or shows a hidden one, and tells onHandleVisibilityToggled.
    void toggleHandleVisibility(const std::string& label);
    // Whether the label's lane holds one value over the whole clip (no lane, at most one keypose,
    // or keyposes that all hold the same values): such a label is edited directly in the picture.
    bool isConstantLabel(const std::string& label) const;
    bool labelVisibleOrRevealing(const std::string& label) const;
    // 1 for a shown handle; kGhostAlpha for a hidden one that is being revealed.
    double ghostAlphaForLabel(const std::string& label) const;
    static constexpr double kGhostAlpha = 0.35;

    // --- callbacks --------------------------------------------------------------------------
    std::function<void(const QVTimeline&)> onTimelineMutated;
    std::function<void(const QVTimeline&)> onTimelinePersist;
    std::function<void(const std::string& label)> onHandleVisibilityToggled;

    // --- hooks a plug-in overrides ----------------------------------------------------------
    virtual std::string pointLabel() const { return "Position"; }
    virtual std::string cropLabel() const { return "Crop"; }
    virtual std::string rotationLabel() const { return "Rotation"; }
    // True to process at the view's display resolution rather than the source's render size.
    virtual bool prefersDisplayResolutionProcessing() const { return false; }
    // Style of the base's point knob (QVMiniPointGlyph styles).
    virtual int pointHandleStyle() const { return 0; }
    // The lane that describes a label: the timeline's lane of that key, if any.
    virtual std::optional<QVLane> templateLaneForLabel(const std::string& label) const;
    // The template lane's first keypose values; nothing known gives an empty list.
    virtual std::vector<double> defaultValuesForLabel(const std::string& label) const;
    virtual int valueTypeForLabel(const std::string& label) const;
    // The view point of a value-space position (object x, y) in the content rectangle.
    virtual FxOSCPoint handlePointForContentRect(const QVRect& contentRect, FxOSCPoint position) const;
    // Where the rotation gizmo turns, as fractions of the content rectangle; nothing (the default)
    // centres it on the point handle's values. A renderer that places it answers for any rectangle.
    virtual std::optional<std::array<double, 2>> rotationCenterFraction(const QVRect&) const { return std::nullopt; }

    // --- rendering --------------------------------------------------------------------------
    // Renders one preview frame of `source` into `destination` on the command buffer (the caller
    // commits). The base draws the source scaled to the destination. False when a texture or the
    // pipeline is missing.
    virtual bool encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source,
                                        const std::shared_ptr<GPUTexture>& destination, GPUCommandBuffer& commandBuffer);
    // What the view calls per frame: encodeEffectFromSource once, or, with preview motion blur on,
    // once per sample at the sample's edit fraction, averaged into the destination.
    virtual bool processSourceTexture(QVMiniViewerCanvas& view, const std::shared_ptr<GPUTexture>& source,
                                      const std::shared_ptr<GPUTexture>& destination, GPUCommandBuffer& commandBuffer);
    // A renderer whose frames may take long (a user's shader on a software driver) answers a new
    // renderer holding what its frames read: the timeline, the times, the motion blur settings, the
    // live values and its own render settings. The view renders that copy on a thread of its own,
    // with a stand-in for itself, and never touches it again. Nothing (the default) renders in place
    // on the main thread.
    virtual std::unique_ptr<QVMiniViewerRenderer> makeRenderCopy() const { return nullptr; }

    // --- handle delegate --------------------------------------------------------------------
    virtual std::vector<QVMiniPointGlyph> extraPointHandleGlyphs(QVMiniViewerCanvas& view, const QVRect& contentRect);
    virtual std::vector<QVMiniRing> extraRings(QVMiniViewerCanvas& view, const QVRect& contentRect);
    virtual std::vector<QVMiniAnchorMark> anchorMarks(QVMiniViewerCanvas&, const QVRect&) { return {}; }
    virtual std::vector<QVMiniBox> boxes(QVMiniViewerCanvas& view, const QVRect& contentRect);
    virtual std::vector<QVMiniRotation> rotationOSCs(QVMiniViewerCanvas& view, const QVRect& contentRect);
    virtual std::vector<QVMiniMotionPath> extraMotionPaths(QVMiniViewerCanvas& view, const QVRect& contentRect);
    // The grid cell as fractions of the content rectangle; nothing for no grid.
    virtual std::optional<std::array<double, 2>> gridSpacing(QVMiniViewerCanvas& view, const QVRect& contentRect);
    virtual QVMiniSnapGuide snapGuide(QVMiniViewerCanvas& view);

    virtual bool handleHitAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect);
    virtual std::optional<FxCursor> cursorAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect);
    virtual bool beginHandleDragAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect);
    virtual bool dragHandleToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                                   std::uint64_t modifierFlags);
    virtual void endHandleDrag(QVMiniViewerCanvas& view);
    virtual bool doubleClickAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect);
    virtual bool optClickHandleAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect);
    // A click that hit no handle; true when it changed something (a selection).
    virtual bool backgroundClickAtPoint(QVMiniViewerCanvas&, FxOSCPoint, const QVRect&) { return false; }
    // The scale of the point knobs and the plug-in's own overlay marks.
    virtual double pointHandleSizeScale() const { return 1; }
    // The pointer shown over a handle while Option arms its visibility toggle; nothing otherwise.
    std::optional<FxCursor> visibilityCursorForLabel(const std::string& label) const;

    // --- editing tools ----------------------------------------------------------------------
    // A plug-in with drawing tools of its own draws their overlay after the handles, through the
    // view's tool drawing calls. While toolDrawingActive, the view sends the mouse and the keys to
    // the tool methods instead of the handles. Keys are character codes (Delete 127, Backspace 8,
    // Return 13, Escape 27).
    virtual void drawToolOverlay(QVMiniViewerCanvas&, const QVRect&) {}
    virtual bool toolDrawingActive(QVMiniViewerCanvas&) { return false; }
    virtual void toolDownAtPoint(QVMiniViewerCanvas&, FxOSCPoint, const QVRect&, std::uint64_t) {}
    virtual void toolDraggedToPoint(QVMiniViewerCanvas&, FxOSCPoint, const QVRect&, std::uint64_t) {}
    virtual void toolUpAtPoint(QVMiniViewerCanvas&, FxOSCPoint, const QVRect&) {}
    virtual void toolMovedToPoint(QVMiniViewerCanvas&, FxOSCPoint, const QVRect&) {}
    // Every key the view gets, in tool mode or not; true when used.
    virtual bool toolKeyDown(QVMiniViewerCanvas&, char16_t) { return false; }
    virtual std::optional<FxCursor> toolCursorAtPoint(QVMiniViewerCanvas&, FxOSCPoint, const QVRect&) {
        return std::nullopt;
    }
    // A picture pointer of the tool's own, shown in place of toolCursorAtPoint's shape; nothing
    // for the shape.
    virtual std::optional<FxCursorPicture> toolCursorPictureAtPoint(QVMiniViewerCanvas&, FxOSCPoint, const QVRect&) {
        return std::nullopt;
    }
    // What guided tours read of a drawing tool: how many points the path being drawn has, and the
    // view point of its last one.
    virtual std::size_t guidePenPointCount(QVMiniViewerCanvas&) { return 0; }
    virtual FxOSCPoint guideLastPenPointView(QVMiniViewerCanvas&) { return {}; }

    // --- toolbar ----------------------------------------------------------------------------
    // A toolbar the renderer draws over the picture. Toolbar points are the view's drawable pixels
    // with y down (QVMiniViewerCanvas::drawableSize); the destination of drawToolbar counts in the
    // same pixels. Tag 0 means no button.
    virtual void drawToolbar(QVMiniViewerCanvas&, FxOSCDrawing&, double, double) {}
    virtual std::int32_t toolbarTagAtPoint(QVMiniViewerCanvas&, FxOSCPoint) { return 0; }
    virtual QVRect toolbarButtonViewRectForTag(QVMiniViewerCanvas&, std::int32_t) { return {}; }
    // The whole toolbar in view points (y up); empty without one.
    virtual QVRect toolbarViewRect(QVMiniViewerCanvas&) { return {}; }
    // A press on the toolbar; true when it starts a drag of the toolbar.
    virtual bool toolbarMouseDownAtPoint(QVMiniViewerCanvas&, FxOSCPoint) { return false; }
    virtual void toolbarDraggedToPoint(QVMiniViewerCanvas&, FxOSCPoint) {}
    virtual void toolbarMouseUp(QVMiniViewerCanvas&) {}
    virtual void toolbarHoverTag(QVMiniViewerCanvas&, std::int32_t) {}
    virtual std::optional<FxCursor> toolbarCursorForTag(QVMiniViewerCanvas&, std::int32_t) { return std::nullopt; }
    // The tooltip of the toolbar button with that tag; empty for none.
    virtual std::string toolbarTooltipForTag(QVMiniViewerCanvas&, std::int32_t) { return {}; }
    // A key with its characters (as typed, without modifiers applied) and modifier flags.
    virtual bool toolbarKeyDownChars(QVMiniViewerCanvas&, const std::string&, std::uint64_t) { return false; }

    // Everything to draw over the picture, gathered from the delegate methods above (only the
    // tour targets while handles are hidden).
    QVMiniViewerHandleScene handleScene(QVMiniViewerCanvas& view, const QVRect& contentRect);

protected:
    // Copies what the base's rendering reads into `copy` (for makeRenderCopy).
    void copyRenderStateTo(QVMiniViewerRenderer& copy) const;
    // The base's own handles, for subclasses that route to them in an order of their own.
    QVPointOSCSet& basePointSet();
    QVRotationOSCSet& baseRotationSet();
    QVMiniViewerCropEditor& baseCropEditor() { return cropEditor_; }

private:
    bool hasLane(const std::string& label) const;
    void syncBaseHandles();
    std::optional<std::vector<double>> liveValues(const std::string& label) const;
    bool cropShown() const;

    QVMiniViewerCanvas* canvas_ = nullptr;
    QVTimeline timeline_;
    double editFraction_ = 0;
    double clipDurationSeconds_ = 0;
    double clipTimelineStartSec_ = 0;
    double linkTimelineSec_ = -1;
    std::string linkSelfUUID_;
    bool previewMotionBlurEnabled_ = false;
    std::int32_t previewMotionBlurSamples_ = 8;
    QVMotionBlurAverage previewMotionBlurAverage_ = QVMotionBlurAverage::asWritten;
    double previewMotionBlurShutterFraction_ = 0;
    bool previewMotionBlurSampling_ = false;
    bool handlesHidden_ = false;
    bool handlesLocked_ = false;
    std::vector<FxOSCPoint> guideTargets_;
    bool revealHidden_ = false;
    std::set<std::string> suppressedLabels_;
    std::set<std::string> hiddenLabels_;
    struct LiveValues {
        std::vector<double> values;
        double fraction = 0;
    };
    std::map<std::string, LiveValues> liveValues_;

    QVPointOSCSet pointSet_;
    QVRotationOSCSet rotationSet_;
    QVMiniViewerCropEditor cropEditor_;
    std::string syncedPointLabel_, syncedRotationLabel_;
    bool syncedRotationLinked_ = false;
    std::uint32_t syncedRotationAxes_ = 0;
};

}  // namespace vantrel
