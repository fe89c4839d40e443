#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "Skorra/Plugin/Core/SkorraGuideBridge.hpp"
#include "Skorra/Plugin/Tools/SkorraOSCGizmo.hpp"
#include "Skorra/Plugin/Tools/SkorraOverlayBitmap.hpp"
#include "Skorra/Plugin/Tools/SkorraPathEditController.hpp"
#include "Skorra/Plugin/Tools/SkorraPenController.hpp"
#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"
#include "Skorra/Plugin/Tools/SkorraShapeController.hpp"
#include "VantrelKit/QVOSCGuideBridge.hpp"
#include "VantrelKit/QVOSCSpace.hpp"
#include "VantrelKit/QVToolbar.hpp"

namespace vantrel {

// The drawing plug-in's on-screen control in the host viewer: a click-to-select, drag-to-move layer
// picker, the shared editing tools (path edit, pen, shape) on the selected layer, a grid with
// snapping, the path operations on the selection (union, subtract, intersect, exclude, stroke to
// path, delete) with a preview while their button is hovered, and its own floating toolbar.
//
// It reads and writes only its own instance: the layers (parameter 211) and the UI state
// (parameter 201: tool, selection, grid, toolbar position) come from the host's parameters, never
// from the process-wide snapshots, which it only keeps up to date for the render and the inspector.
// Every change is one undoable host action; a drag is one undo step.
//
// It is the tools' surface (SkorraPenSurface): surface space is the viewer's canvas (pixels, y up),
// object space the frame with y down. Main thread, like every on-screen control.
//
// Its code is kept by concern: host state, selection and hit testing (SkorraOSC.cpp), the tools'
// surface (SkorraOSCPenSurface.cpp), drawing and the grid (SkorraOSCDrawing.cpp), the toolbar and
// path operations (SkorraOSCToolbar.cpp), pointer and key events (SkorraOSCInput.cpp).
class SkorraOSC final : public FxOnScreenControl, public SkorraPenSurface {
public:
    // Active parts of the hit test.
    enum Part : std::int32_t {
        pick = 5,
        pen = 7,
        pathEdit = 8,
        shape = 9,
        move = 10,
        corner = 11,
        toolbarBackground = 99,
        // Toolbar buttons are their tags, 100 and up.
    };

    explicit SkorraOSC(FxAPIManager& apiManager);
    ~SkorraOSC() override;

    FxDrawingCoordinates drawingCoordinates() const override { return FxDrawingCoordinates::canvas; }
    void drawOSC(FxOSCDrawing& destination, std::int32_t activePart, FxTime time) override;
    std::int32_t hitTestOSC(double x, double y, FxTime time) override;
    void mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                   FxTime time) override;
    void mouseDragged(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                      FxTime time) override;
    void mouseUp(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                 FxTime time) override;
    void mouseMoved(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                    FxTime time) override;
    bool keyDown(std::uint32_t key, FxModifierKeys modifiers, bool& forceUpdate, FxTime time) override;

    // SkorraPenSurface
    simd::float2 penObjFromSurface(double x, double y) const override;
    simd::float2 penSnappedObjFromSurface(double x, double y) const override;
    SkorraSurfacePoint penSurfacePointFromObj(simd::float2 objectPoint) const override;
    bool penGridSnapping() const override;
    double penCanvasAspect() const override;
    bool penToolActive() const override;
    std::optional<QVBezierPath> penLayerWithID(const std::string& layerID) const override;
    std::string penSelectedLayerID() const override;
    std::vector<std::string> penSelectedLayerIDs() const override;
    void penDeselectAll() override;
    std::string penSurfaceTag() const override { return "osc"; }
    std::string penInstanceUUID() const override;
    std::vector<QVBezierPath> penAllLayers() const override;
    double penEditFraction() const override { return fraction_; }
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

    // What tests and the host's scenes look at.
    const SkorraPathEditController& pathEditController() const { return *pathEdit_; }
    const QVToolbar& toolbar() const { return toolbar_; }
    double drawnGridObjSpacingX() const { return drawnGridSpacingX_; }
    double drawnGridObjSpacingY() const { return drawnGridSpacingY_; }
    // The element keys a layer's visibility map holds, in order.
    static const std::vector<std::string>& elementKeys();
    // The canvas point snapped to the grid as last drawn (unchanged without snapping).
    FxOSCPoint snapCanvasPointToGrid(FxOSCPoint canvas) const;

private:
    struct LayerCache {
        std::string text;
        std::vector<QVBezierPath> layers;
    };

    QVOSCSpace space() const;
    // Tell the guided tours where the viewer shows the frame, where the position handle is and,
    // while a tour asks for a drag, where it should go.
    double guideCanvasScale(double fallbackZoom) const;
    void ingestGuideDrawTick() const;
    void ingestGuideHitTest(double x, double y) const;
    void setTime(FxTime time);
    nlohmann::json uiState() const;
    bool writeUIStateMerging(const std::function<void(nlohmann::json&)>& change);
    const std::vector<QVBezierPath>& storedLayers() const;
    bool writeLayers(const std::vector<QVBezierPath>& layers, const std::optional<std::vector<std::string>>& selection);
    std::int64_t activeTool() const;
    bool shapeToolActive() const;
    std::optional<QVBezierPath> selectedLayer() const;
    bool selectedLayerLocked() const;
    bool elementShown(const std::string& key) const;
    bool elementChosen(const std::string& key) const;
    // Option-click on a part hides its element for the selected layer, or shows it again when it
    // was only revealed; the choice goes into the UI state.
    void toggleElementHidden(const std::string& key);
    void setCursor(FxCursor cursor);
    void beginDragUndo();
    void endDragUndo();

    // The transform gizmo of the one selected layer: placed when it shows.
    std::optional<QVBezierPath> loneSelectedLayer() const;
    bool placeGizmo();
    void writeSelectedLayerLanes(const std::vector<SkorraOSCGizmo::LaneValues>& lanes);

    // Selection and moves.
    std::optional<std::string> pickLayerIDAt(double x, double y) const;
    void commitPickSelection(FxModifierKeys modifiers);

    // Toolbar.
    void syncToolbar(double width, double height);
    void toolbarPress(std::int32_t tag, double x, double y);
    bool handleToolbarKey(std::uint32_t key, FxModifierKeys modifiers);

    // Path operations.
    void runPathOp(const std::function<std::optional<std::vector<std::string>>(std::vector<QVBezierPath>&,
                                                                               const std::set<std::string>&)>& op);
    bool deleteSelectedLayers();
    void outlineReferenceSize(float& width, float& height) const;
    void drawPathOpHoverPreview(FxOSCDrawing& destination);

    // Grid.
    bool gridObjSpacing(double& spacingX, double& spacingY) const;
    void drawGrid(FxOSCDrawing& destination);

    // Overlays.
    void drawSelectedPathEdit();
    void drawMultiSelectHighlight();
    void drawAnchorSnapGuides();
    double halfFrameFraction() const;

    FxAPIManager& api_;
    std::unique_ptr<SkorraPenController> pen_;
    std::unique_ptr<SkorraPathEditController> pathEdit_;
    std::unique_ptr<SkorraShapeController> shape_;
    SkorraOSCGizmo gizmo_;
    QVToolbar toolbar_;
    bool toolbarShowsOutline_ = false;
    bool toolbarShowsBooleans_ = false;
    bool toolbarShowsCenterline_ = false;
    bool toolbarDragging_ = false;
    FxOSCPoint toolbarPressMouse_{};
    FxOSCPoint toolbarPressCenter_{};
    double toolbarWidth_ = 0;
    double toolbarHeight_ = 0;

    mutable LayerCache layerCache_;
    std::optional<std::vector<QVBezierPath>> previewLayers_;
    bool liveParamWritten_ = false;
    bool undoGroupOpen_ = false;
    double fraction_ = 0;
    FxOSCDrawing* drawDestination_ = nullptr;
    bool pointCursorSet_ = false;
    std::int64_t lastDrawnTool_ = 0;
    FxModifierKeys lastModifiers_ = FxModifierKeys::none;

    std::string pendingPickLayerID_;
    std::string layerMoveHitID_;
    simd::float2 layerMoveStartObj_{};
    std::vector<QVBezierPath> layerMoveStartLayers_;
    bool layerMoveDidMove_ = false;

    double drawnGridSpacingX_ = 0;
    double drawnGridSpacingY_ = 0;
    std::string pathOpPreviewSignature_;
    std::optional<SkorraOverlayBitmap> pathOpPreviewImage_;
};

}  // namespace vantrel
