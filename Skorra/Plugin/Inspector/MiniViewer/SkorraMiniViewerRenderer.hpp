#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"
#include "Skorra/Plugin/Core/SkorraVelocityBlur.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "Skorra/Plugin/Tools/SkorraOverlayBitmap.hpp"
#include "Skorra/Plugin/Tools/SkorraPathEditController.hpp"
#include "Skorra/Plugin/Tools/SkorraPenController.hpp"
#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"
#include "Skorra/Plugin/Tools/SkorraShapeController.hpp"
#include "VantrelKit/QVAnchorOSC.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "VantrelKit/QVPositionMiniController.hpp"
#include "VantrelKit/QVScaleMiniController.hpp"
#include "VantrelKit/QVToolbar.hpp"

namespace vantrel {

// The drawing plug-in's mini viewer in its inspector: a live preview of the layers over the clip,
// drawn with the plug-in's own render code, on which the layers are edited as in the host viewer.
//
// - Rendering: the source, then every visible layer back to front; the selected layer is animated
//   by `timeline()` (the inspector's unsaved edits), links into this instance see those edits too.
// - Handles: the Position handle with its motion path (anchors and curve handles), the Anchor mark,
//   the Scale box and the Rotation ring of the one selected layer, placed through its enclosing
//   groups; a grid with snapping.
// - Selection and moves: clicks select layers (auto-select), a drag on a selected layer's body moves
//   the selection, a drag elsewhere draws a marquee.
// - Tools (the shared SkorraPenSurface tools): path editing of the selected layer, pen, rectangle and
//   ellipse, and a toolbar with the tools, the grid buttons and the path operations.
// - Overlays: anchors and handles, selection ghosts, the marquee, the hover highlight of the layer
//   list and the preview of a path operation.
//
// The renderer writes no parameter: changes leave it through the inspector's callbacks. The view
// and the inspector drive it on the main thread.
class SkorraMiniViewerRenderer final : public QVMiniViewerRenderer, public SkorraPenSurface {
public:
    SkorraMiniViewerRenderer();
    ~SkorraMiniViewerRenderer() override;

    // --- what the inspector keeps current ---------------------------------------------------
    // The layers shown and edited, in list order; the tools and layer moves replace them.
    std::vector<QVBezierPath> layers;
    std::string instanceUUID;
    // All selected layers (may be empty while a primary is set).
    std::vector<std::string> selectedLayerIDs;
    // The plug-in's lane schema, for layer timelines.
    std::vector<QVLane> laneTemplates;
    // Stroke width multiplier; 0 or less means 1.
    float strokeScaleOverride = 0;
    // A click on a layer selects it.
    bool autoSelectEnabled = false;
    // Layers clicks must not select; the marquee set, when given, stands in for the tools and moves.
    std::set<std::string> nonSelectableLayerIDs;
    std::optional<std::set<std::string>> marqueeNonSelectableLayerIDs;
    bool gridEnabled = false;
    bool gridAdaptive = false;
    std::int64_t gridSpacingPixels = 0;  // the grid cell in render pixels; 0 or less means 10
    bool gridSnap = false;
    // The toolbar's centre as a fraction of the drawable, y down; (-1, -1) for its default place.
    FxOSCPoint toolbarNormPos{-1, -1};

    const std::string& selectedLayerID() const { return selectedLayerID_; }
    // Redraws the picture and its handles when the primary changes.
    void setSelectedLayerID(std::string layerID);
    const std::string& hoveredLayerID() const { return hoveredLayerID_; }
    void setHoveredLayerID(std::string layerID);
    // 0 none (acts as select), 101 select, 102 pen, 103 rectangle, 104 ellipse. Switching to the pen
    // empties the anchor selection on both surfaces; the pen and shapes hide the rotation ring.
    std::int64_t toolbarTool() const { return toolbarTool_; }
    void setToolbarTool(std::int64_t tool);
    // Handle labels a guided tour hides ("Position.x" hides "Position").
    void setPhaseSuppressedHandleLabels(std::vector<std::string> labels);

    // --- callbacks set by the inspector -----------------------------------------------------
    std::function<void(const std::string& layerID)> onSelectLayer;
    // Preferred over onSelectLayer when set: (all selected IDs, primary).
    std::function<void(const std::vector<std::string>& layerIDs, const std::string& primaryID)> onSelectLayers;
    // One key of the UI state.
    std::function<void(const std::string& key, const nlohmann::json& value)> onPatchUIState;
    // Stores layers with undo; a non-empty ID becomes the selection.
    std::function<void(const std::vector<QVBezierPath>& layers, const std::string& selectLayerID)> onPersistLayers;
    // Stores the layers left after a deletion and clears the selection.
    std::function<void(const std::vector<QVBezierPath>& remaining)> onDeleteLayers;

    // --- what the latest frame and events left --------------------------------------------
    double renderWidth() const { return renderWidth_; }
    double renderHeight() const { return renderHeight_; }
    double outputWidth() const { return outputWidth_; }
    double outputHeight() const { return outputHeight_; }
    double drawnGridNX() const { return drawnGridNX_; }
    double drawnGridNY() const { return drawnGridNY_; }
    const QVRect& penContentRect() const { return penContentRect_; }
    void setPenContentRect(const QVRect& rect) { penContentRect_ = rect; }
    const QVToolbar& toolbar() const { return toolbar_; }
    SkorraPathEditController& pathEditController() { return pathEdit_; }
    SkorraPenController& penController() { return pen_; }
    SkorraShapeController& shapeController() { return shape_; }
    SkorraImageTextureCache& imageTextureCache() { return imageTextures_; }
    bool layerMoveActive() const { return layerMoveActive_; }
    // The instance's clip start and duration in seconds from its own link manifest; nothing while
    // unknown. The manifest is read off the main thread, at most every 2 seconds; a read that
    // changes the timing asks the view to draw again.
    std::optional<std::pair<double, double>> linkTiming();

    // --- rendering ------------------------------------------------------------------------
    bool encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source,
                                const std::shared_ptr<GPUTexture>& destination,
                                GPUCommandBuffer& commandBuffer) override;
    // The frame blurred along each layer's motion over `shutterFraction` of the clip before the
    // edit fraction; false when it cannot be drawn that way (the caller then renders otherwise).
    bool encodeFastMotionBlurFromSource(const std::shared_ptr<GPUTexture>& source,
                                        const std::shared_ptr<GPUTexture>& destination, double shutterFraction,
                                        GPUCommandBuffer& commandBuffer);
    // Preview motion blur takes the fast path first.
    bool processSourceTexture(QVMiniViewerCanvas& view, const std::shared_ptr<GPUTexture>& source,
                              const std::shared_ptr<GPUTexture>& destination, GPUCommandBuffer& commandBuffer) override;

    // --- handles (interaction) ----------------------------------------------------------------
    std::string pointLabel() const override { return "Position"; }
    std::string cropLabel() const override { return {}; }
    std::string rotationLabel() const override;
    int pointHandleStyle() const override { return 1; }
    std::optional<QVLane> templateLaneForLabel(const std::string& label) const override;
    std::vector<double> defaultValuesForLabel(const std::string& label) const override;
    int valueTypeForLabel(const std::string& label) const override;
    FxOSCPoint handlePointForContentRect(const QVRect& contentRect, FxOSCPoint position) const override;
    // The rotation ring turns about the layer's anchor pivot: its position plus its anchor offset.
    std::optional<std::array<double, 2>> rotationCenterFraction(const QVRect& contentRect) const override;
    // Where the pivot sits in the Scale box round the selected layer's content, as fractions from the
    // box's bottom-left corner; (0, 0) without a layer.
    FxOSCPoint scaleAnchorFrac() const;

    std::vector<QVMiniPointGlyph> extraPointHandleGlyphs(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::vector<QVMiniRotation> rotationOSCs(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::vector<QVMiniMotionPath> extraMotionPaths(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::vector<QVMiniBox> boxes(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::vector<QVMiniAnchorMark> anchorMarks(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    std::optional<std::array<double, 2>> gridSpacing(QVMiniViewerCanvas& view, const QVRect& contentRect) override;
    bool handleHitAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    std::optional<FxCursor> cursorAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                          const QVRect& contentRect) override;
    bool beginHandleDragAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    bool dragHandleToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                           std::uint64_t modifierFlags) override;
    void endHandleDrag(QVMiniViewerCanvas& view) override;
    bool doubleClickAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    bool optClickHandleAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    bool backgroundClickAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;

    // The grid cell as fractions of the content size (adaptive: doubled until 24 points wide).
    std::optional<std::array<double, 2>> effectiveGridCell(const QVRect& contentRect) const;
    // A value-space point (0..1, y up) snapped to the grid as last drawn, through the selected
    // layer's handle mapping; unchanged without grid snapping.
    FxOSCPoint snapValueToGrid(FxOSCPoint value, const QVRect& contentRect) const;
    // The value-space point under a view point, through the selected layer's handle mapping.
    FxOSCPoint valueForViewPoint(FxOSCPoint viewPoint, const QVRect& contentRect) const;
    // Selection as the tools and handles see it.
    std::vector<std::string> miniSelectedIDs() const;
    std::vector<std::string> miniMovableSelectedIDs() const;
    bool transformHandlesActive() const;
    bool pathEditContext() const;
    // The layers as the frame draws them: the selected layer carries `timeline()`, the inspector's
    // edits not stored yet. The path-edit tool, the overlays and the layer hit tests read these, so
    // during a handle drag they stay on the layer as drawn.
    std::vector<QVBezierPath> layersAsShown() const;

    // --- tools and toolbar --------------------------------------------------------------------
    bool toolDrawingActive(QVMiniViewerCanvas& view) override;
    void toolDownAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                         std::uint64_t modifierFlags) override;
    void toolDraggedToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                            std::uint64_t modifierFlags) override;
    void toolUpAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    void toolMovedToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) override;
    bool toolKeyDown(QVMiniViewerCanvas& view, char16_t key) override;
    std::optional<FxCursor> toolCursorAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                              const QVRect& contentRect) override;
    // The pen's pointer for what a click would do there (SkorraPenCursorRoleAt).
    std::optional<FxCursorPicture> toolCursorPictureAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                            const QVRect& contentRect) override;
    std::size_t guidePenPointCount(QVMiniViewerCanvas& view) override;
    FxOSCPoint guideLastPenPointView(QVMiniViewerCanvas& view) override;

    void drawToolbar(QVMiniViewerCanvas& view, FxOSCDrawing& destination, double viewportWidth,
                     double viewportHeight) override;
    std::int32_t toolbarTagAtPoint(QVMiniViewerCanvas& view, FxOSCPoint toolbarPoint) override;
    QVRect toolbarButtonViewRectForTag(QVMiniViewerCanvas& view, std::int32_t tag) override;
    QVRect toolbarViewRect(QVMiniViewerCanvas& view) override;
    bool toolbarMouseDownAtPoint(QVMiniViewerCanvas& view, FxOSCPoint toolbarPoint) override;
    void toolbarDraggedToPoint(QVMiniViewerCanvas& view, FxOSCPoint toolbarPoint) override;
    void toolbarMouseUp(QVMiniViewerCanvas& view) override;
    void toolbarHoverTag(QVMiniViewerCanvas& view, std::int32_t tag) override;
    std::optional<FxCursor> toolbarCursorForTag(QVMiniViewerCanvas& view, std::int32_t tag) override;
    std::string toolbarTooltipForTag(QVMiniViewerCanvas&, std::int32_t tag) override {
        return toolbar_.tooltipForTag(tag);
    }
    bool toolbarKeyDownChars(QVMiniViewerCanvas& view, const std::string& characters,
                             std::uint64_t modifierFlags) override;

    // --- overlays -------------------------------------------------------------------------------
    void drawToolOverlay(QVMiniViewerCanvas& view, const QVRect& contentRect) override;

    // --- SkorraPenSurface ---------------------------------------------------------------------
    simd::float2 penObjFromSurface(double x, double y) const override;
    simd::float2 penSnappedObjFromSurface(double x, double y) const override;
    SkorraSurfacePoint penSurfacePointFromObj(simd::float2 objectPoint) const override;
    bool penGridSnapping() const override { return gridEnabled && gridSnap; }
    double penCanvasAspect() const override;
    bool penToolActive() const override;
    std::optional<QVBezierPath> penLayerWithID(const std::string& layerID) const override;
    std::string penSelectedLayerID() const override { return selectedLayerID_; }
    std::vector<std::string> penSelectedLayerIDs() const override { return miniSelectedIDs(); }
    void penDeselectAll() override;
    std::optional<std::set<std::string>> penNonSelectableLayerIDs() const override;
    std::string penSurfaceTag() const override { return "mini"; }
    std::string penInstanceUUID() const override { return instanceUUID; }
    std::vector<QVBezierPath> penAllLayers() const override { return layersAsShown(); }
    double penEditFraction() const override { return editFraction(); }
    void penMutateBlob(const std::function<void(std::vector<QVBezierPath>&)>& mutate,
                       const std::string& selectLayerID) override;
    void penSetLiveLayers(std::vector<QVBezierPath> layers) override;
    void penPreviewLayers(std::vector<QVBezierPath> layers) override;
    void penCommitLiveLayers() override;
    void penDrawDot(simd::float2 objectPoint, bool ghost, bool hovered, bool active) override;
    void penDrawWarnDot(simd::float2 objectPoint) override;
    void penDrawRing(simd::float2 objectPoint, bool maxed) override;
    void penDrawCurve(std::span<const simd::float2> objectPoints) override;
    void penDrawColoredCurve(std::span<const simd::float2> objectPoints, SkorraPenColor color) override;
    void penDrawSnappedLoop(std::span<const simd::float2> objectPoints, SkorraPenColor color) override;
    void penDrawHandle(simd::float2 fromObject, simd::float2 toObject) override;
    void penDrawMarqueeRect(SkorraSurfaceRect rect) override;
    void penSelectLayerIDs(const std::vector<std::string>& layerIDs, bool additive) override;

    // The selected layer's live timeline, the one the frame animates it by; empty without a
    // selected layer.
    SkorraTimelineOverride shownTimelineOverride() const;

private:
    // Rendering.
    bool renderFrame(const std::shared_ptr<GPUTexture>& source, const std::shared_ptr<GPUTexture>& destination,
                     GPUCommandBuffer& commandBuffer, double previousFraction);
    std::shared_ptr<GPUTexture> workTexture(std::shared_ptr<GPUTexture>& slot, GPUDevice& device,
                                            const GPUTexture& like);
    double clipDurationForTime() const;

    // Interaction.
    const QVBezierPath* loneSelectedLayer() const;
    void syncPositionHandle();
    // A point lane's first two values (0.5 for missing ones).
    std::array<double, 2> pointValues(const std::string& label) const;
    std::array<double, 2> anchorReferenceCenter() const;
    // The selected layer's pivot in Position units: Position + Anchor - the reference centre.
    FxOSCPoint anchorPivotValue() const;
    // The Anchor mark of the selected layer on its pivot, and the Scale box round its content.
    enum class PivotHandle { none, anchor, scale };
    std::optional<std::array<FxOSCPoint, 4>> scaleBoxCorners(const QVRect& contentRect) const;
    // An anchor or a curve handle of the selected layer's motion path is under the point.
    bool motionPathHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    bool pivotHandleShown(const std::string& label) const;
    void syncPivotHandles(const QVRect& contentRect);
    PivotHandle pivotHandleAtPoint(FxOSCPoint point, const QVRect& contentRect);
    bool beginPivotHandleDrag(PivotHandle handle, FxOSCPoint point, const QVRect& contentRect);
    void dragPivotHandle(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                         std::uint64_t modifierFlags);
    std::optional<simd::float3x3> handleHomography(const QVRect& contentRect) const;
    std::optional<std::string> anyLayerAtPoint(FxOSCPoint point, const QVRect& contentRect,
                                               const std::set<std::string>* skipped) const;
    std::optional<std::string> autoSelectLayerAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    std::optional<std::string> selectedLayerUnderPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                       const QVRect& contentRect) const;
    bool layerMarqueeAllowedAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) const;
    void applyHandleSuppression();
    void reportSelection(const std::vector<std::string>& ids, const std::string& primary);

    // Tools.
    bool shapeToolActive() const { return toolbarTool_ == 103 || toolbarTool_ == 104; }
    bool selectTool() const { return toolbarTool_ == 0 || toolbarTool_ == 101; }
    void patchUIState(const std::string& key, const nlohmann::json& value);
    bool deleteSelectedLayers();
    void runPathOp(std::int32_t tag);
    void referenceSize(double& width, double& height) const;
    double toolbarScale() const;

    // Overlays.
    void drawSelectedPathEdit();
    void drawMultiSelectHighlight();
    // A CPU picture the size of the drawable, laid over the view (nothing when it cannot be made).
    using BitmapRender = std::function<std::optional<SkorraOverlayBitmap>(
        std::int64_t width, std::int64_t height, const SkorraOverlayMapper& mapper, double referenceWidth)>;
    void drawBitmapOverlay(const BitmapRender& render);
    void drawLayerHoverHighlight();
    void drawPathOpHoverPreview();
    double handleScale() const;

    std::string selectedLayerID_;
    std::string hoveredLayerID_;
    std::int64_t toolbarTool_ = 0;
    std::vector<std::string> phaseSuppressedLabels_;
    std::vector<std::string> toolSuppressedLabels_;

    SkorraPenController pen_;
    SkorraPathEditController pathEdit_;
    SkorraShapeController shape_;
    SkorraImageTextureCache imageTextures_;
    SkorraVelocityBlurTextures velocityBlur_;

    QVRect penContentRect_;
    QVMiniViewerCanvas* penDrawCanvas_ = nullptr;  // the view of the overlay pass under way
    double renderWidth_ = 0, renderHeight_ = 0;
    double outputWidth_ = 0, outputHeight_ = 0;
    double drawnGridNX_ = 0, drawnGridNY_ = 0;

    QVToolbar toolbar_;
    bool toolbarShowsBooleans_ = false;
    bool toolbarShowsOutline_ = false;
    bool toolbarShowsCenterline_ = false;
    FxOSCPoint toolbarPressMouse_{};
    FxOSCPoint toolbarPressAnchor_{};
    bool toolbarDragging_ = false;
    QVAnchorOSC anchorHandle_;
    QVScaleMiniController scaleMini_{"Scale"};
    QVPositionMiniController positionMini_{*this, "Position", "Path"};
    PivotHandle pivotDrag_ = PivotHandle::none;
    // What an Anchor or Scale drag starts from.
    struct PivotPress {
        SkorraLayerTransform transform;
        std::array<double, 2> position{0.5, 0.5}, anchor{0.5, 0.5};
        FxOSCPoint pivot{0.5, 0.5};
        std::vector<double> scale;
    };
    PivotPress pivotPress_;

    bool layerMoveActive_ = false;
    std::string layerMoveHitID_;
    simd::float2 layerMoveStartObj_{};
    std::vector<QVBezierPath> layerMoveStartLayers_;
    bool layerMoveDidMove_ = false;

    std::shared_ptr<GPUTexture> turnedSource_, workFrame_;
    // Shared with the reads of the link manifest, which may end after the renderer has gone.
    struct LinkTimingReads;
    std::shared_ptr<LinkTimingReads> linkTiming_;
};

}  // namespace vantrel
