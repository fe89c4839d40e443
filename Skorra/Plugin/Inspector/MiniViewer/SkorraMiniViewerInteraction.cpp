// The mini viewer's handles, grid, selection clicks and layer moves.

#include <algorithm>
#include <cmath>

#include "Skorra/Plugin/Core/SkorraHitTest.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"

namespace vantrel {
namespace {

using simd::float2;

// How far (object units) a press on a layer must travel before it moves the selection.
constexpr float kMoveDeadZone = 0.003f;
// The adaptive grid doubles its cell until it is this wide on screen (view points).
constexpr double kAdaptiveMinCellPoints = 24;
// Cell size in render pixels, used when gridSpacingPixels is zero or negative.
constexpr double kDefaultGridSpacing = 10;

// Both the flags of a press and those of each drag step go through this same conversion, so the
// path editor sees one form of modifier in mouseDown and mouseDragged.
std::uint64_t penMods(std::uint64_t eventFlags) {
    return SkorraPenModsFromFxModifiers(static_cast<std::uint64_t>(QVModifierKeysFromEventFlags(eventFlags)));
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// ---- Selection views ------------------------------------------------------------------------

std::vector<std::string> SkorraMiniViewerRenderer::miniSelectedIDs() const {
    // The list wins over the single id, which counts only while the list is empty. Callers
    // therefore get an ordered list of ids in either case, and an empty one when nothing is
    // selected.
    if (!selectedLayerIDs.empty())
        return selectedLayerIDs;
    if (!selectedLayerID_.empty())
        return {selectedLayerID_};
    return {};
}

// The selection with the blocked layers taken out, its order kept. A layer move uses this list, so
// a blocked layer that is part of the selection stays where it is while the others move.
std::vector<std::string> SkorraMiniViewerRenderer::miniMovableSelectedIDs() const {
    const std::set<std::string> blocked = penNonSelectableLayerIDs().value_or(std::set<std::string>{});
    std::vector<std::string> ids = miniSelectedIDs();
    std::erase_if(ids, [&](const std::string& id) { return blocked.contains(id); });
    return ids;
}

std::optional<std::set<std::string>> SkorraMiniViewerRenderer::penNonSelectableLayerIDs() const {
    // The marquee's own set replaces the general one when it is present; the two are not merged.
    // An empty marquee set therefore blocks nothing, whatever the general set holds.
    return marqueeNonSelectableLayerIDs ? *marqueeNonSelectableLayerIDs : nonSelectableLayerIDs;
}

// Returns null unless exactly one layer is selected and its id is found in `layers`. The pointer
// refers into that vector, so it must not be kept across an assignment to `layers`, such as the
// one each step of a layer move makes.
const QVBezierPath* SkorraMiniViewerRenderer::loneSelectedLayer() const {
    const auto ids = miniSelectedIDs();
    if (ids.size() != 1)
        return nullptr;
    const auto found = std::find_if(layers.begin(), layers.end(),
                                    [&](const QVBezierPath& layer) { return layer.layerID == ids.front(); });
    return found == layers.end() ? nullptr : &*found;
}

// The common gate for the Position, Scale, Anchor and Rotation handles and the motion path: they
// need the select tool and exactly one selected layer, since they edit the values of a single
// layer.
bool SkorraMiniViewerRenderer::transformHandlesActive() const {
    return selectTool() && loneSelectedLayer();
}

// Unlike the transform handles, this also holds with nothing selected; only two or more selected
// layers rule it out. The Points lane must also be constant and its label visible or being
// revealed.
bool SkorraMiniViewerRenderer::pathEditContext() const {
    return selectTool() && miniSelectedIDs().size() < 2 && isConstantLabel("Points") &&
           labelVisibleOrRevealing("Points");
}

// The list callback takes precedence. With only the single-layer callback set, the receiver learns
// just the primary id and the rest of the list is dropped.
void SkorraMiniViewerRenderer::reportSelection(const std::vector<std::string>& ids, const std::string& primary) {
    if (onSelectLayers) {
        onSelectLayers(ids, primary);
    } else if (onSelectLayer) {
        onSelectLayer(primary);
    }
}

// ---- Labels the kit asks for ----------------------------------------------------------------

std::string SkorraMiniViewerRenderer::rotationLabel() const {
    return transformHandlesActive() ? "Rotation" : std::string();
}

// The plug-in's own lane templates are searched first and the kit's answer is used only for a
// label they lack. The lane is returned as a copy, so changing it does not alter the template.
std::optional<QVLane> SkorraMiniViewerRenderer::templateLaneForLabel(const std::string& label) const {
    const auto found =
        std::find_if(laneTemplates.begin(), laneTemplates.end(), [&](const QVLane& lane) { return lane.key == label; });
    if (found != laneTemplates.end())
        return *found;
    return QVMiniViewerRenderer::templateLaneForLabel(label);
}

std::vector<double> SkorraMiniViewerRenderer::defaultValuesForLabel(const std::string& label) const {
    // 0.5 on both axes is the neutral Position: handlePointForContentRect adds nothing to the
    // layer's centre for it.
    if (label == "Position")
        return {0.5, 0.5};
    if (label == "Scale")
        return {100.0, 100.0};
    if (label == "Rotation")
        return {0.0, 0.0, 0.0};
    return QVMiniViewerRenderer::defaultValuesForLabel(label);
}

int SkorraMiniViewerRenderer::valueTypeForLabel(const std::string& label) const {
    if (label == "Position")
        return 0;
    if (label == "Rotation")
        return 6;
    return QVMiniViewerRenderer::valueTypeForLabel(label);
}

// ---- Handle placement ------------------------------------------------------------------------

// Position values are offsets from the layer's own centre (0.5 for none), carried through the
// transforms of its enclosing groups.
FxOSCPoint SkorraMiniViewerRenderer::handlePointForContentRect(const QVRect& contentRect, FxOSCPoint position) const {
    const QVBezierPath* layer = SkorraSelectedLayerForPaths(layers, selectedLayerID_);
    // Without a layer the value is placed as a plain picture point. The negated comparison also
    // rejects a NaN height, and the check has to come before the division for the aspect.
    if (!layer || !(contentRect.height > 0))
        return QVMiniViewerRenderer::handlePointForContentRect(contentRect, position);
    const float aspect = static_cast<float>(contentRect.width / contentRect.height);
    const float2 centre = SkorraLayerObjectCenter(layer);
    // Position counts y upwards, the layer's centre counts it downwards. For a centre of (0.7,
    // 0.4), the value (0.5, 0.5) gives x = 0.7 and y = -0.1 + 0.5 = 0.4, the centre itself; the
    // value (0.6, 0.7) gives (0.8, 0.2), to the right and up.
    const float x = static_cast<float>(position.x) + (centre.x - 0.5f);
    const float y = (centre.y - 0.5f) + (1.0f - static_cast<float>(position.y));
    const float2 placed = SkorraComposedGroupPointObj(layers, layer, editFraction(), aspect, x, y);
    // The groups' result still counts y downwards, so it is flipped back before the kit's own
    // placement, which takes y upwards like the Position value.
    return QVMiniViewerRenderer::handlePointForContentRect(contentRect, {placed.x, 1.0 - placed.y});
}

// Each missing component falls back to 0.5 on its own, so a lane with a single value still yields
// a usable pair.
std::array<double, 2> SkorraMiniViewerRenderer::pointValues(const std::string& label) const {
    const auto values = valuesForLabel(label);
    return {values.size() > 0 ? values[0] : 0.5, values.size() > 1 ? values[1] : 0.5};
}

// A group pivots about its rest translate, every other layer about (0.5, 0.5).
std::array<double, 2> SkorraMiniViewerRenderer::anchorReferenceCenter() const {
    const QVBezierPath* layer = SkorraSelectedLayerForPaths(layers, selectedLayerID_);
    const float2 rest = layer ? SkorraLayerGroupRest(*layer) : float2{0.5f, 0.5f};
    return {rest.x, rest.y};
}

// The pivot in Position units: the layer's offset plus how far the anchor lies from its rest. With
// Position (0.6, 0.5), Anchor (0.7, 0.5) and a rest of (0.5, 0.5) it is (0.8, 0.5); an anchor at
// rest leaves the pivot at Position.
FxOSCPoint SkorraMiniViewerRenderer::anchorPivotValue() const {
    const auto position = pointValues("Position");
    const auto anchor = pointValues("Anchor");
    const auto rest = anchorReferenceCenter();
    return {position[0] + anchor[0] - rest[0], position[1] + anchor[1] - rest[1]};
}

// Places the pivot like any Position value, then expresses the view point as a fraction of the
// content rectangle. The empty check guards both divisions.
std::optional<std::array<double, 2>> SkorraMiniViewerRenderer::rotationCenterFraction(const QVRect& contentRect) const {
    if (contentRect.isEmpty())
        return std::nullopt;
    const FxOSCPoint pivot = handlePointForContentRect(contentRect, anchorPivotValue());
    return std::array{(pivot.x - contentRect.x) / contentRect.width, (pivot.y - contentRect.y) / contentRect.height};
}

// Samples the forward placement at the corners of the unit square of Position values, so the way
// back can be had by inverting one matrix instead of undoing each enclosing group. It depends on
// the selected layer, the edit time and the rectangle, and is therefore built anew for each call.
std::optional<simd::float3x3> SkorraMiniViewerRenderer::handleHomography(const QVRect& contentRect) const {
    if (contentRect.isEmpty())
        return std::nullopt;
    // The corners go round the square, (0, 0), (1, 0), (1, 1), (0, 1), and are passed on in that
    // same order; swapping two of them would cross the quad's sides.
    const FxOSCPoint p0 = handlePointForContentRect(contentRect, {0, 0});
    const FxOSCPoint p1 = handlePointForContentRect(contentRect, {1, 0});
    const FxOSCPoint p2 = handlePointForContentRect(contentRect, {1, 1});
    const FxOSCPoint p3 = handlePointForContentRect(contentRect, {0, 1});
    return SkorraSquareToQuadHomography(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
}

// The inverse of handlePointForContentRect. The result is homogeneous and needs the division by z;
// a z close to zero means that the point has no finite value, and the neutral (0.5, 0.5) is
// returned then, as it is when there is no homography.
FxOSCPoint SkorraMiniViewerRenderer::valueForViewPoint(FxOSCPoint viewPoint, const QVRect& contentRect) const {
    const auto homography = handleHomography(contentRect);
    const auto value = homography ? SkorraHomographyInverseApply(*homography, viewPoint.x, viewPoint.y) : std::nullopt;
    if (!value || std::fabs(value->z) < 1e-6)
        return {0.5, 0.5};
    return {static_cast<float>(value->x / value->z), static_cast<float>(value->y / value->z)};
}

// A drag of the Position handle maps the pointer back through the layer's centre and groups (and
// onto the grid) instead of taking the picture point as the value.
void SkorraMiniViewerRenderer::syncPositionHandle() {
    // The warp back captures `this` and reads penContentRect_ when it runs, not when it is
    // installed. The rectangle must therefore be up to date during a drag, and the controllers
    // must not call the warp after the renderer is gone.
    for (QVPointOSCController& controller : basePointSet().controllers()) {
        controller.setLaneToObjectWarp([](FxOSCPoint point, double) { return point; });
        // The point goes from object units to view points, then to a Position value, and is
        // snapped last, so what reaches the lane is already on the grid.
        controller.setObjectToLaneWarp([this](FxOSCPoint object, double) {
            const FxOSCPoint view = QVSpaceForContentRect(penContentRect_).canvasFromObject(object);
            return snapValueToGrid(valueForViewPoint(view, penContentRect_), penContentRect_);
        });
    }
}

std::vector<QVMiniPointGlyph> SkorraMiniViewerRenderer::extraPointHandleGlyphs(QVMiniViewerCanvas& view,
                                                                               const QVRect& contentRect) {
    if (!transformHandlesActive())
        return {};
    // Stored on each request because the warp installed next reads the rectangle from this member.
    penContentRect_ = contentRect;
    syncPositionHandle();
    return QVMiniViewerRenderer::extraPointHandleGlyphs(view, contentRect);
}

std::vector<QVMiniRotation> SkorraMiniViewerRenderer::rotationOSCs(QVMiniViewerCanvas& view,
                                                                   const QVRect& contentRect) {
    if (!transformHandlesActive())
        return {};
    return QVMiniViewerRenderer::rotationOSCs(view, contentRect);
}

std::vector<QVMiniMotionPath> SkorraMiniViewerRenderer::extraMotionPaths(QVMiniViewerCanvas&,
                                                                         const QVRect& contentRect) {
    if (!transformHandlesActive())
        return {};
    QVMiniMotionPath path = positionMini_.motionPathForContentRect(contentRect);
    if (path.points.empty())
        return {};
    return {std::move(path)};
}

// A hit counts on the path's control handles as well as on its anchors. The hit test, the click
// that toggles visibility and the cursor all ask here, so they agree on what belongs to the path.
bool SkorraMiniViewerRenderer::motionPathHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const {
    return transformHandlesActive() && (positionMini_.pathHandleHitAtPoint(point, contentRect) ||
                                        positionMini_.pathAnchorHitAtPoint(point, contentRect));
}

// ---- Anchor and Scale ----------------------------------------------------------------------

FxOSCPoint SkorraMiniViewerRenderer::scaleAnchorFrac() const {
    // Hands over the anchor, its rest and the content's half extents, from which the kit derives
    // the anchor's place in the Scale box. If no content size is known, a half extent of 0.5
    // stands for the full 0..1 frame, the same fallback that scaleBoxCorners uses.
    const QVBezierPath* layer = SkorraSelectedLayerForPaths(layers, selectedLayerID_);
    const auto anchor = valuesForLabel("Anchor");
    if (!layer || anchor.size() < 2)
        return {0, 0};
    const auto rest = anchorReferenceCenter();
    const float2 half = SkorraLayerContentHalfExtentObj(layers, *layer).value_or(float2{0.5f, 0.5f});
    return QVScaleGizmoAnchorFrac(anchor[0], anchor[1], rest[0], rest[1], half.x, half.y);
}

// The corners of the selected layer's content box as it is drawn (through its own transform from
// the inspector's timeline and its groups), in view points: bottom-left, bottom-right, top-right,
// top-left of the content.
std::optional<std::array<FxOSCPoint, 4>> SkorraMiniViewerRenderer::scaleBoxCorners(const QVRect& contentRect) const {
    // The copy has to outlive `layer`, which points into it. It is used instead of `layers` so
    // that the box matches the layer as drawn.
    const std::vector<QVBezierPath> shown = layersAsShown();
    const QVBezierPath* layer = SkorraSelectedLayerForPaths(shown, selectedLayerID_);
    if (!layer || contentRect.isEmpty())
        return std::nullopt;
    const SkorraProjCtx projection =
        SkorraProjCtxMake(shown, layer, editFraction(), static_cast<float>(contentRect.width / contentRect.height));
    const float2 half = SkorraLayerContentHalfExtentObj(shown, *layer).value_or(float2{0.5f, 0.5f});
    const auto rest = anchorReferenceCenter();
    // A group's box is centred on its rest, which counts y upwards and is flipped here to the
    // downward y of the object coordinates; other layers supply their centre in that form already.
    const float2 centre = layer->isGroup ? float2{static_cast<float>(rest[0]), static_cast<float>(1.0 - rest[1])}
                                         : SkorraLayerObjectCenter(layer);
    std::array<FxOSCPoint, 4> corners;
    const float2 signs[4] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};  // y down: the bottom comes first
    // For a centre of (0.5, 0.5), half extents (0.2, 0.1) and a projection that changes nothing,
    // the first corner is (0.3, 0.6). In a 400 x 200 rectangle at the origin it lands at (120,
    // 80), as view points count y upwards.
    for (std::size_t i = 0; i < 4; ++i) {
        const float2 drawn = SkorraProjectWithCtx(&projection, centre + half * signs[i]);
        corners[i] = {contentRect.x + drawn.x * contentRect.width, contentRect.y + (1.0 - drawn.y) * contentRect.height};
    }
    return corners;
}

// The Anchor mark sits on the pivot; the Scale box round the content scales about it.
void SkorraMiniViewerRenderer::syncPivotHandles(const QVRect& contentRect) {
    // Both the hit tests and the drawing functions call this first, so neither relies on the other
    // having run since the layer, the time or the rectangle changed. Without a pivot the handles
    // keep their former state.
    const auto pivot = rotationCenterFraction(contentRect);
    if (!pivot)
        return;
    anchorHandle_.setPosition({(*pivot)[0], (*pivot)[1]});
    if (const auto corners = scaleBoxCorners(contentRect))
        scaleMini_.setBox(*corners, scaleAnchorFrac(), valuesForLabel("Scale"));
}

// Drawing and hit testing share this condition, so an Anchor mark or Scale box that is not shown
// cannot be grabbed either.
bool SkorraMiniViewerRenderer::pivotHandleShown(const std::string& label) const {
    return transformHandlesActive() && !handlesHidden() && !suppressedHandleLabels().contains(label) &&
           labelVisibleOrRevealing(label);
}

// The Anchor mark wins over the handles beneath it; the Scale box comes after the Position handle.
SkorraMiniViewerRenderer::PivotHandle SkorraMiniViewerRenderer::pivotHandleAtPoint(FxOSCPoint point,
                                                                                 const QVRect& contentRect) {
    if (contentRect.isEmpty())
        return PivotHandle::none;
    // The handles are placed afresh before they are tested, since the tests below work on their
    // stored positions.
    syncPivotHandles(contentRect);
    const QVOSCSpace space = QVSpaceForContentRect(contentRect);
    if (pivotHandleShown("Anchor") && anchorHandle_.hitTest(point, space))
        return PivotHandle::anchor;
    if (pivotHandleShown("Scale") && scaleMini_.handleHitAtPoint(point) >= 0)
        return PivotHandle::scale;
    return PivotHandle::none;
}

bool SkorraMiniViewerRenderer::beginPivotHandleDrag(PivotHandle handle, FxOSCPoint point, const QVRect& contentRect) {
    pivotDrag_ = handle;
    if (handle == PivotHandle::scale)
        return scaleMini_.beginDragAtPoint(point);
    // The values at the press are kept for the whole drag. Each step of dragPivotHandle starts
    // from them rather than from what the step before committed, so rounding and grid snapping do
    // not add up.
    pivotPress_.transform = SkorraLayerTransformFromTimeline(&timeline(), editFraction());
    pivotPress_.position = pointValues("Position");
    pivotPress_.anchor = pointValues("Anchor");
    pivotPress_.pivot = anchorPivotValue();
    anchorHandle_.beginDrag(point, QVSpaceForContentRect(contentRect));
    return true;
}

// An Anchor drag moves the pivot under the pointer (on the grid) and makes up for it in Position, so
// a scaled or turned layer stays where it is. A Scale drag scales both axes about the pivot.
void SkorraMiniViewerRenderer::dragPivotHandle(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                                               std::uint64_t modifierFlags) {
    if (pivotDrag_ == PivotHandle::anchor) {
        const QVOSCSpace space = QVSpaceForContentRect(contentRect);
        // The handle's drag result is turned into a view point and then into a Position value,
        // because the pivot is kept in Position units and the grid snap expects them.
        const FxOSCPoint viewPoint =
            space.canvasFromObject(anchorHandle_.dragTo(point, QVModifierKeysFromEventFlags(modifierFlags), space));
        const FxOSCPoint pivot = snapValueToGrid(valueForViewPoint(viewPoint, contentRect), contentRect);
        // The pivot's travel since the press, not since the last step.
        const double dx = pivot.x - pivotPress_.pivot.x;
        const double dy = pivot.y - pivotPress_.pivot.y;
        // The helper says how much of the travel goes into Anchor; Position takes the remainder.
        // For dx = 0.1 and an anchor share of 0.05, both move by 0.05 and the pivot, Position +
        // Anchor - rest, moves by exactly 0.1. That sum holds for any share, so the two commits
        // must be changed together.
        const auto anchor =
            SkorraAnchorDeltaKeepingContent(pivotPress_.transform, contentRect.width / contentRect.height, dx, dy);
        commitValues({pivotPress_.anchor[0] + anchor[0], pivotPress_.anchor[1] + anchor[1]}, "Anchor", &view);
        commitValues({pivotPress_.position[0] + dx - anchor[0], pivotPress_.position[1] + dy - anchor[1]}, "Position",
                     &view);
    } else {
        commitValues(scaleMini_.scaleForDragToPoint(point, modifierFlags), "Scale", &view);
    }
    view.setHandlesNeedDisplay();
}

std::vector<QVMiniBox> SkorraMiniViewerRenderer::boxes(QVMiniViewerCanvas& view, const QVRect& contentRect) {
    // The kit's own boxes are kept and come first; the Scale box is only appended.
    auto result = QVMiniViewerRenderer::boxes(view, contentRect);
    if (contentRect.isEmpty() || !pivotHandleShown("Scale"))
        return result;
    syncPivotHandles(contentRect);
    QVRect rect;
    if (!scaleMini_.boxRect(rect))
        return result;
    QVMiniBox box = QVMiniBox::boxWithRect(rect, scaleMini_.handleCenters(), scaleMini_.readoutText(),
                                           ghostAlphaForLabel("Scale"));
    // The outline takes the handle centres rather than the upright rectangle, so the box of a
    // turned or projected layer follows its corners.
    box.outline = scaleMini_.handleCenters();
    box.activeHandle = scaleMini_.dragIndex();
    result.push_back(std::move(box));
    return result;
}

std::vector<QVMiniAnchorMark> SkorraMiniViewerRenderer::anchorMarks(QVMiniViewerCanvas&, const QVRect& contentRect) {
    if (contentRect.isEmpty() || !pivotHandleShown("Anchor"))
        return {};
    syncPivotHandles(contentRect);
    return {{anchorHandle_.position(), pivotDrag_ == PivotHandle::anchor}};
}

// ---- Grid ----------------------------------------------------------------------------------

std::optional<std::array<double, 2>> SkorraMiniViewerRenderer::effectiveGridCell(const QVRect& contentRect) const {
    // Returns the cell as fractions of the frame's width and height. The render size is used for
    // the division, so the cell is square in render pixels whatever size the viewer has.
    if (!(renderWidth_ > 0) || !(renderHeight_ > 0) || !(contentRect.width > 0))
        return std::nullopt;
    double spacing = gridSpacingPixels > 0 ? static_cast<double>(gridSpacingPixels) : kDefaultGridSpacing;
    double nx = spacing / renderWidth_;
    double ny = spacing / renderHeight_;
    if (gridAdaptive) {
        // For a render width of 1920, a spacing of 10 and a view 480 points wide, a cell starts at
        // 2.5 points and doubles through 5, 10 and 20 to 40, which is a spacing of 160 pixels.
        // Only the width is tested, but both axes double together to keep the cell's shape. The
        // limit on `spacing` ends the loop for a very narrow view.
        while (contentRect.width * nx < kAdaptiveMinCellPoints && spacing < 100000) {
            nx *= 2;
            ny *= 2;
            spacing *= 2;
        }
    }
    if (!(nx > 0) || !(ny > 0))
        return std::nullopt;
    return std::array{nx, ny};
}

std::optional<std::array<double, 2>> SkorraMiniViewerRenderer::gridSpacing(QVMiniViewerCanvas&,
                                                                           const QVRect& contentRect) {
    if (!gridEnabled)
        return std::nullopt;
    const auto cell = effectiveGridCell(contentRect);
    if (!cell)
        return std::nullopt;
    // The cell is remembered so that snapValueToGrid rounds to the lines that were last handed out
    // for drawing, including any adaptive doubling. Until this has run once, there is no cell and
    // snapping leaves values alone.
    drawnGridNX_ = (*cell)[0];
    drawnGridNY_ = (*cell)[1];
    return cell;
}

// Rounds in view points rather than in Position values, because the lines are laid over the
// picture while the value is relative to the layer's centre and groups. Whenever a step cannot be
// done, the value comes back unsnapped.
FxOSCPoint SkorraMiniViewerRenderer::snapValueToGrid(FxOSCPoint value, const QVRect& contentRect) const {
    if (!gridEnabled || !gridSnap || !(drawnGridNX_ > 0) || !(drawnGridNY_ > 0) || contentRect.isEmpty())
        return value;
    const double gx = drawnGridNX_ * contentRect.width;
    const double gy = drawnGridNY_ * contentRect.height;
    if (!(gx > 0) || !(gy > 0))
        return value;
    const FxOSCPoint view = handlePointForContentRect(contentRect, value);
    // Lines are counted from the content rectangle's origin. With an origin of 0 and a cell of 40
    // points, a view x of 95 gives round(2.375) = 2 and snaps to 80.
    const double x = contentRect.x + gx * std::round((view.x - contentRect.x) / gx);
    const double y = contentRect.y + gy * std::round((view.y - contentRect.y) / gy);
    const auto homography = handleHomography(contentRect);
    const auto back = homography ? SkorraHomographyInverseApply(*homography, x, y) : std::nullopt;
    if (!back || std::fabs(back->z) < 1e-6)
        return value;
    return {back->x / back->z, back->y / back->z};
}

// ---- Handle suppression --------------------------------------------------------------------

void SkorraMiniViewerRenderer::setPhaseSuppressedHandleLabels(std::vector<std::string> labels) {
    phaseSuppressedLabels_ = std::move(labels);
    applyHandleSuppression();
}

// Builds the whole set again from the phase's and the tool's labels, so a label that either of
// them drops is released unless the other still holds it. It has to run after a change to either
// source.
void SkorraMiniViewerRenderer::applyHandleSuppression() {
    const std::string known[] = {"Position", "Scale", "Anchor", "Rotation", pointLabel(), cropLabel()};
    std::set<std::string> suppressed;
    for (const std::string& entry : phaseSuppressedLabels_) {
        for (const std::string& label : known) {
            // An entry matches by its beginning: "Position X" would suppress "Position". Each
            // entry suppresses at most the first label that fits. Empty labels are skipped because
            // every string starts with an empty one, which would end the search too early.
            if (!label.empty() && entry.starts_with(label)) {
                suppressed.insert(label);
                break;
            }
        }
    }
    // The tool's labels are taken as they are, without the match by beginning.
    suppressed.insert(toolSuppressedLabels_.begin(), toolSuppressedLabels_.end());
    setSuppressedHandleLabels(std::move(suppressed));
}

// ---- Layer hit tests -------------------------------------------------------------------------

std::optional<std::string> SkorraMiniViewerRenderer::anyLayerAtPoint(FxOSCPoint point, const QVRect& contentRect,
                                                                     const std::set<std::string>* skipped) const {
    if (contentRect.isEmpty())
        return std::nullopt;
    // View points become fractions of the picture with y flipped to count downwards: in a 400 x
    // 200 rectangle at the origin, (100, 50) becomes (0.25, 0.75). The rectangle was checked for
    // being empty first, which keeps the divisions valid.
    const double x = (point.x - contentRect.x) / contentRect.width;
    const double y = 1.0 - (point.y - contentRect.y) / contentRect.height;
    return SkorraHitTestLayerID(layersAsShown(), true, skipped, false, {}, editFraction(),
                                static_cast<float>(contentRect.width / contentRect.height), static_cast<float>(x),
                                static_cast<float>(y), static_cast<float>(renderHeight_));
}

std::optional<std::string> SkorraMiniViewerRenderer::autoSelectLayerAtPoint(FxOSCPoint point,
                                                                            const QVRect& contentRect) const {
    if (!autoSelectEnabled)
        return std::nullopt;
    return anyLayerAtPoint(point, contentRect, &nonSelectableLayerIDs);
}

// Only an already selected layer moves by its body.
std::optional<std::string> SkorraMiniViewerRenderer::selectedLayerUnderPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                                             const QVRect& contentRect) const {
    if (!selectTool())
        return std::nullopt;
    if (view.renderMode() == 1 && !contentRect.contains(point))
        return std::nullopt;
    // The hit test gets no set of layers to skip; blocked layers are turned away afterwards. A
    // blocked layer on top therefore ends the search here instead of letting the press through to
    // a layer beneath it.
    const auto hit = anyLayerAtPoint(point, contentRect, nullptr);
    if (!hit || hit->empty())
        return std::nullopt;
    if (const auto blocked = penNonSelectableLayerIDs(); blocked && blocked->contains(*hit))
        return std::nullopt;
    const QVBezierPath* layer = nullptr;
    for (const QVBezierPath& candidate : layers) {
        if (candidate.layerID == *hit) {
            layer = &candidate;
            break;
        }
    }
    // Images and groups are checked against their Position lane, other layers against Points. The
    // layer can be grabbed by its body only if that lane counts as constant and the layer is part
    // of the selection.
    const bool whole = layer && (layer->isImage || layer->isGroup);
    if (!isConstantLabel(whole ? "Position" : "Points") || !contains(miniSelectedIDs(), *hit))
        return std::nullopt;
    return hit;
}

// A marquee may start on empty ground. Over a layer it may start only with auto-select off, where
// a click would not pick the layer, and only if the press would not begin a move of an already
// selected one. The path editor can refuse in either case.
bool SkorraMiniViewerRenderer::layerMarqueeAllowedAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                          const QVRect& contentRect) const {
    if (!selectTool())
        return false;
    if (view.renderMode() == 1 && !contentRect.contains(point))
        return false;
    if (!pathEdit_.canMarquee(point.x, point.y))
        return false;
    if (!anyLayerAtPoint(point, contentRect, nullptr))
        return true;
    if (autoSelectEnabled)
        return false;
    return !selectedLayerUnderPoint(view, point, contentRect);
}

// ---- Hits and drags ------------------------------------------------------------------------

bool SkorraMiniViewerRenderer::handleHitAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) {
    // Tells whether a press here would be taken, which includes empty ground where a marquee can
    // start. Keep the tests in step with beginHandleDragAtPoint. Locking is not considered here,
    // so a press on a locked layer's handle still arrives there and is sorted out by it.
    setCanvas(&view);
    setPenContentRect(contentRect);
    if (pathEditContext() && (pathEdit_.hitTest(point.x, point.y) != SkorraPathEditHit::nothing ||
                              pathEdit_.cornerWidgetHit(point.x, point.y))) {
        return true;
    }
    if (pivotHandleAtPoint(point, contentRect) != PivotHandle::none)
        return true;
    if (transformHandlesActive()) {
        syncPositionHandle();
        if (motionPathHitAtPoint(point, contentRect) || QVMiniViewerRenderer::handleHitAtPoint(view, point, contentRect))
            return true;
    }
    if (selectedLayerUnderPoint(view, point, contentRect))
        return true;
    return layerMarqueeAllowedAtPoint(view, point, contentRect);
}

bool SkorraMiniViewerRenderer::beginHandleDragAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                      const QVRect& contentRect) {
    // The first target that accepts the press owns the drag: path points and corner widgets,
    // Anchor, the Position handle, the motion path, Scale, the kit's other handles, the body of a
    // selected layer and finally a marquee. Reordering these changes which of two overlapping
    // handles can be reached.
    setCanvas(&view);
    setPenContentRect(contentRect);
    const std::uint64_t mods = penMods(view.currentModifierFlags());
    // A locked layer's handles show but do not move; clicks still select and draw a marquee.
    const bool editable = !handlesLocked();
    if (editable && pathEditContext() &&
        (pathEdit_.hitTest(point.x, point.y) != SkorraPathEditHit::nothing ||
         pathEdit_.cornerWidgetHit(point.x, point.y))) {
        // A refusal by the path editor does not end the search; the press goes on to the targets
        // below.
        if (pathEdit_.mouseDown(point.x, point.y, mods))
            return true;
    }
    // Looked up once, but used in two places: Anchor is served at once, while a Scale hit waits
    // until the Position handle and the motion path have had their turn.
    const PivotHandle pivotHit = editable ? pivotHandleAtPoint(point, contentRect) : PivotHandle::none;
    if (pivotHit == PivotHandle::anchor)
        return beginPivotHandleDrag(pivotHit, point, contentRect);
    if (editable && transformHandlesActive()) {
        syncPositionHandle();
        if (basePointSet().handleHitAtPoint(point, contentRect))
            return QVMiniViewerRenderer::beginHandleDragAtPoint(view, point, contentRect);
        if (positionMini_.beginPathDragAtPoint(point, contentRect)) {
            view.setHandlesNeedDisplay();
            return true;
        }
        if (pivotHit == PivotHandle::scale)
            return beginPivotHandleDrag(pivotHit, point, contentRect);
        if (QVMiniViewerRenderer::handleHitAtPoint(view, point, contentRect))
            return QVMiniViewerRenderer::beginHandleDragAtPoint(view, point, contentRect);
    }
    if (const auto hit = selectedLayerUnderPoint(view, point, contentRect)) {
        // Only records the press. Nothing moves until a drag step leaves the dead zone, and if
        // none does, endHandleDrag treats the gesture as a click on layerMoveHitID_.
        layerMoveActive_ = true;
        layerMoveHitID_ = *hit;
        layerMoveStartObj_ = penObjFromSurface(point.x, point.y);
        layerMoveStartLayers_ = layers;
        layerMoveDidMove_ = false;
        return true;
    }
    // The marquee is run by the path editor too, so dragging() covers both a dragged point and a
    // marquee in the later drag and release steps.
    if (layerMarqueeAllowedAtPoint(view, point, contentRect) && pathEdit_.mouseDown(point.x, point.y, mods))
        return true;
    return transformHandlesActive() && QVMiniViewerRenderer::beginHandleDragAtPoint(view, point, contentRect);
}

bool SkorraMiniViewerRenderer::dragHandleToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                                                 std::uint64_t modifierFlags) {
    setCanvas(&view);
    setPenContentRect(contentRect);
    // The branches follow the state left by the press, and the order matches endHandleDrag. A new
    // kind of drag needs a branch in both.
    if (layerMoveActive_) {
        const float2 delta = penObjFromSurface(point.x, point.y) - layerMoveStartObj_;
        const auto movable = miniMovableSelectedIDs();
        // A travel of (0.002, 0.002) is about 0.0028 long and is still ignored; (0.002, 0.003) is
        // about 0.0036 and starts the move. Once it has started the dead zone no longer applies,
        // so the layers can be brought back exactly to where they were. The drag is reported as
        // handled even when nothing moves.
        if (movable.empty() || (!layerMoveDidMove_ && std::hypot(delta.x, delta.y) < kMoveDeadZone))
            return true;
        layerMoveDidMove_ = true;
        // Every step starts again from the layers as they were at the press.
        std::vector<QVBezierPath> moved = layerMoveStartLayers_;
        // `delta` is the full travel since the press, which is why it must be applied to the copy
        // from the press and not to `layers`.
        SkorraTranslateSelection(moved, std::set<std::string>(movable.begin(), movable.end()), laneTemplates, delta,
                                 editFraction(), static_cast<float>(penCanvasAspect()));
        layers = std::move(moved);
        // Looked up again after the assignment, since earlier pointers into `layers` are no longer
        // valid. The timeline is rebuilt from the moved layer so that the handles read its new
        // values.
        if (const QVBezierPath* selected = SkorraSelectedLayerForPaths(layers, selectedLayerID_)) {
            setTimeline(SkorraLayerTimelineForPath(selected, laneTemplates));
        }
        view.setNeedsDisplay();
        return true;
    }
    if (pathEdit_.dragging()) {
        pathEdit_.mouseDragged(point.x, point.y, penMods(modifierFlags));
        view.setNeedsDisplay();
        return true;
    }
    if (pivotDrag_ != PivotHandle::none) {
        dragPivotHandle(view, point, contentRect, modifierFlags);
        return true;
    }
    if (positionMini_.pathGrabbed()) {
        positionMini_.applyPathDragToPoint(point, contentRect, &view);
        view.setHandlesNeedDisplay();
        return true;
    }
    // The warps are set again before the kit turns the pointer into a Position value.
    if (transformHandlesActive())
        syncPositionHandle();
    return QVMiniViewerRenderer::dragHandleToPoint(view, point, contentRect, modifierFlags);
}

void SkorraMiniViewerRenderer::endHandleDrag(QVMiniViewerCanvas& view) {
    setCanvas(&view);
    // Closes whichever drag is active and hands its result on for saving. A layer move calls
    // onPersistLayers only here, once at the release, while the steps before it change just the
    // renderer's own `layers`.
    if (layerMoveActive_) {
        layerMoveActive_ = false;
        if (layerMoveDidMove_) {
            if (onPersistLayers)
                onPersistLayers(layers, selectedLayerID_);
        } else {
            // A click on the body of a selected layer makes it the only selection.
            reportSelection({layerMoveHitID_}, layerMoveHitID_);
        }
        // Frees the copy of the layers and resets the state, so the next press starts with its
        // dead zone in force.
        layerMoveStartLayers_.clear();
        layerMoveHitID_.clear();
        layerMoveDidMove_ = false;
    } else if (pathEdit_.dragging()) {
        pathEdit_.mouseUp();
    } else if (pivotDrag_ != PivotHandle::none) {
        // Both handles are ended whichever of the two was dragged, and the state returns to none
        // before the timeline is saved.
        anchorHandle_.endDrag();
        scaleMini_.endDrag();
        pivotDrag_ = PivotHandle::none;
        // The steps of the drag committed their values with commitValues; the finished timeline is
        // persisted here at the end.
        persistTimeline();
    } else if (positionMini_.endDrag()) {
        // The condition itself ends the motion path drag and tells whether there was one; only
        // then is the timeline saved, otherwise the release goes to the kit.
        persistTimeline();
    } else {
        QVMiniViewerRenderer::endHandleDrag(view);
    }
    view.setNeedsDisplay();
    view.setHandlesNeedDisplay();
}

// ---- Clicks ----------------------------------------------------------------------------------

bool SkorraMiniViewerRenderer::backgroundClickAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                      const QVRect& contentRect) {
    setCanvas(&view);
    const auto hit = autoSelectLayerAtPoint(point, contentRect);
    if (!hit || hit->empty())
        return false;
    const std::string& id = *hit;
    // With Shift or Command held, the click adds a layer or takes it out. From {A, B}, clicking C
    // gives {A, B, C} with C as primary, and clicking A gives {B} with B as primary.
    const bool additive = (view.currentModifierFlags() & (kQVEventModifierShift | kQVEventModifierCommand)) != 0;
    std::vector<std::string> selection = miniSelectedIDs();
    std::string primary = id;
    if (!additive) {
        // A plain click on the only selected layer changes nothing and is reported as not handled.
        // If several are selected, the same click reduces the selection to that layer.
        if (contains(selection, id) && selection.size() <= 1)
            return false;
        selection = {id};
    } else if (contains(selection, id)) {
        std::erase(selection, id);
        // The removed layer cannot stay primary, so the first of those left takes over, or none if
        // the selection is now empty.
        primary = selection.empty() ? std::string() : selection.front();
    } else {
        selection.push_back(id);
    }
    if (onSelectLayers) {
        onSelectLayers(selection, primary);
    } else if (onSelectLayer) {
        onSelectLayer(id);
    }
    return true;
}

bool SkorraMiniViewerRenderer::doubleClickAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                  const QVRect& contentRect) {
    setCanvas(&view);
    setPenContentRect(contentRect);
    // Smoothing changes the path, so a locked layer refuses it for its own points and for the
    // motion path alike.
    if (handlesLocked())
        return false;
    // A point of the shape comes first; the motion path is tried only if the path editor found
    // nothing to toggle.
    if (pathEditContext() && pathEdit_.toggleSmooth(point.x, point.y))
        return true;
    // An anchor of the motion path turns smooth or back into a corner.
    return transformHandlesActive() && positionMini_.toggleSmoothAtPoint(point, contentRect, &view);
}

bool SkorraMiniViewerRenderer::optClickHandleAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                     const QVRect& contentRect) {
    setCanvas(&view);
    setPenContentRect(contentRect);
    // Found once and used twice, as in beginHandleDragAtPoint: Anchor is handled before the kit's
    // handles, Scale after them and after the motion path. No lock is checked, as this changes
    // only what is shown and not the layer.
    const PivotHandle pivotHit = pivotHandleAtPoint(point, contentRect);
    if (onHandleVisibilityToggled && pivotHit == PivotHandle::anchor) {
        toggleHandleVisibility("Anchor");
        view.setHandlesNeedDisplay();
        return true;
    }
    if (transformHandlesActive()) {
        syncPositionHandle();
        if (QVMiniViewerRenderer::optClickHandleAtPoint(view, point, contentRect))
            return true;
    }
    if (onHandleVisibilityToggled && motionPathHitAtPoint(point, contentRect)) {
        toggleHandleVisibility("Path");
        view.setNeedsDisplay();
        view.setHandlesNeedDisplay();
        return true;
    }
    if (onHandleVisibilityToggled && pivotHit == PivotHandle::scale) {
        toggleHandleVisibility("Scale");
        view.setHandlesNeedDisplay();
        return true;
    }
    // Points and corner widgets come last here, after all the transform handles, whereas a press
    // tries them first.
    if (!onHandleVisibilityToggled || !pathEditContext())
        return false;
    std::string label;
    // A corner widget is tested before the points, so it decides the label where the two overlap.
    if (pathEdit_.cornerWidgetHit(point.x, point.y)) {
        label = "Corners";
    } else if (pathEdit_.hitTest(point.x, point.y) != SkorraPathEditHit::nothing) {
        label = "Points";
    } else {
        return false;
    }
    toggleHandleVisibility(label);
    view.setNeedsDisplay();
    view.setHandlesNeedDisplay();
    return true;
}

std::optional<FxCursor> SkorraMiniViewerRenderer::cursorAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point,
                                                                const QVRect& contentRect) {
    // Checks the targets in the same order as beginHandleDragAtPoint, so that the cursor announces
    // what a press would take hold of. A label's visibility cursor, when there is one, replaces
    // the usual one. An empty result means that nothing here asks for a cursor.
    if (contentRect.isEmpty())
        return std::nullopt;
    setCanvas(&view);
    setPenContentRect(contentRect);
    if (pathEditContext()) {
        if (pathEdit_.hitTest(point.x, point.y) != SkorraPathEditHit::nothing) {
            return visibilityCursorForLabel("Points").value_or(FxCursor::move);
        }
        if (pathEdit_.cornerWidgetHit(point.x, point.y)) {
            return visibilityCursorForLabel("Corners").value_or(FxCursor::move);
        }
    }
    const PivotHandle pivotHit = pivotHandleAtPoint(point, contentRect);
    if (pivotHit == PivotHandle::anchor)
        return visibilityCursorForLabel("Anchor").value_or(FxCursor::move);
    if (transformHandlesActive()) {
        syncPositionHandle();
        if (basePointSet().handleHitAtPoint(point, contentRect)) {
            return visibilityCursorForLabel(pointLabel()).value_or(FxCursor::move);
        }
        if (motionPathHitAtPoint(point, contentRect))
            return visibilityCursorForLabel("Path").value_or(FxCursor::move);
        if (pivotHit == PivotHandle::scale) {
            // The box's corners are every other handle of a crop box's.
            const std::int32_t corner = scaleMini_.handleHitAtPoint(point);
            // The corners 0 to 3 become the crop box handles 0, 2, 4 and 6. The index cannot be
            // negative here, because pivotHandleAtPoint has just found a hit on the same box.
            return visibilityCursorForLabel("Scale").value_or(QVResizeCursorForBoxHandle(2 * corner));
        }
        if (auto cursor = QVMiniViewerRenderer::cursorAtPoint(view, point, contentRect))
            return cursor;
    }
    if (selectedLayerUnderPoint(view, point, contentRect))
        return FxCursor::openHand;
    // The hand appears only over a layer other than the current primary one. It ranks below the
    // open hand, so a selected layer that can be moved shows that instead.
    if (const auto hit = autoSelectLayerAtPoint(point, contentRect); hit && *hit != selectedLayerID_) {
        return FxCursor::pointingHand;
    }
    if (layerMarqueeAllowedAtPoint(view, point, contentRect))
        return FxCursor::crosshair;
    return std::nullopt;
}

}  // namespace vantrel
