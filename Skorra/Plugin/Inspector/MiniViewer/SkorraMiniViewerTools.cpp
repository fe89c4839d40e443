// The mini viewer as the tools' surface: tool mode, the toolbar and the path operations.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Skorra/Plugin/Core/SkorraCenterline.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathOperations.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "Skorra/Plugin/Tools/SkorraPenCursor.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"

namespace vantrel {
namespace {

using simd::float2;

// Both characters count as the same delete command in toolKeyDown.
constexpr char16_t kDeleteKey = 127;
constexpr char16_t kBackspaceKey = 8;

// The event flags are converted twice, first to modifier keys and then to the pen's own bits. The
// result is for pen_, shape_ and pathEdit_; a test against a kQVEventModifier constant needs the
// raw flags instead.
std::uint64_t penMods(std::uint64_t eventFlags) {
    return SkorraPenModsFromFxModifiers(static_cast<std::uint64_t>(QVModifierKeysFromEventFlags(eventFlags)));
}


// The view's pixels per point for toolbar coordinates (2 when the view is in no window).
double toolbarPixelScale(const QVMiniViewerCanvas& view) {
    // A scale of zero or less would break the divisions by this value, so it is replaced by 2.
    const double scale = view.backingScaleFactor();
    return scale > 0 ? scale : 2;
}

// A rectangle of the toolbar (drawable pixels, y down) in view points, y up; empty for an empty one.
QVRect viewRectFromToolbar(const QVMiniViewerCanvas& view, const QVToolbar::Rect& r) {
    // The negated comparisons also reject NaN, which a plain "<= 0" test would let through.
    if (!(r.width > 0) || !(r.height > 0))
        return {};
    // The bottom edge is measured from the view's top and then flipped. With a view 200 points
    // high and k = 2, a rectangle at y 20 with height 40 gets y = 200 - 60 / 2 = 170 and height
    // 20, so its top edge lies 10 points below the view's top.
    const double k = toolbarPixelScale(view);
    return {r.x / k, view.bounds().height - (r.y + r.height) / k, r.width / k, r.height / k};
}

}  // namespace

// ---- Pen surface -----------------------------------------------------------------------------

float2 SkorraMiniViewerRenderer::penObjFromSurface(double x, double y) const {
    // An empty content rectangle has no scale to divide by, so each point then maps to the centre
    // of the picture.
    const QVRect& r = penContentRect_;
    if (r.isEmpty())
        return {0.5f, 0.5f};
    // Object space runs y down, the view y up. For a rectangle at (10, 20) sized 200 x 100, the
    // point (60, 95) gives x = 50 / 200 = 0.25 and y = 1 - 75 / 100 = 0.25. Nothing is clamped:
    // points outside the rectangle give values below 0 or above 1.
    return {static_cast<float>((x - r.x) / r.width), static_cast<float>(1.0 - (y - r.y) / r.height)};
}

// Snapping here counts from the drawing area's bottom-left corner in plain value space.
float2 SkorraMiniViewerRenderer::penSnappedObjFromSurface(double x, double y) const {
    // The y value is turned to count from the bottom before rounding and turned back after it,
    // which matters when the step does not divide the height evenly. With a step of 0.3, object y
    // 0.28 becomes 0.72, rounds to 0.6 and returns as 0.4; rounding from the top would have given
    // 0.3.
    const float2 object = penObjFromSurface(x, y);
    double vx = object.x, vy = 1.0 - object.y;
    // The steps are fractions of the content size and serve as divisors, so both must be above
    // zero. Otherwise the point goes through unsnapped.
    if (penGridSnapping() && drawnGridNX_ > 0 && drawnGridNY_ > 0) {
        vx = std::round(vx / drawnGridNX_) * drawnGridNX_;
        vy = std::round(vy / drawnGridNY_) * drawnGridNY_;
    }
    return {static_cast<float>(vx), static_cast<float>(1.0 - vy)};
}

// The inverse of penObjFromSurface for a rectangle that is not empty: with the rectangle at (10,
// 20) sized 200 x 100, object (0.25, 0.25) goes back to (60, 95).
SkorraSurfacePoint SkorraMiniViewerRenderer::penSurfacePointFromObj(float2 objectPoint) const {
    const QVRect& r = penContentRect_;
    return {r.x + objectPoint.x * r.width, r.y + (1.0 - objectPoint.y) * r.height};
}

// Before the first frame the picture's place in the view gives the shape the handles use too.
double SkorraMiniViewerRenderer::penCanvasAspect() const {
    // The rendered size wins once it is known. With neither a frame nor a content rectangle the
    // shape counts as square.
    if (renderHeight_ > 0)
        return renderWidth_ / renderHeight_;
    return penContentRect_.isEmpty() ? 1.0 : penContentRect_.width / penContentRect_.height;
}

bool SkorraMiniViewerRenderer::penToolActive() const {
    return toolbarTool_ == SkorraToolTag::pen;
}

// Searches the layers as shown rather than the stored ones, and returns a copy, so changing the
// result changes no layer.
std::optional<QVBezierPath> SkorraMiniViewerRenderer::penLayerWithID(const std::string& layerID) const {
    for (const QVBezierPath& layer : layersAsShown()) {
        if (layer.layerID == layerID)
            return layer;
    }
    return std::nullopt;
}

// Clears the list and the primary layer together, then reports the empty selection, so that the
// listener does not keep an old one.
void SkorraMiniViewerRenderer::penDeselectAll() {
    selectedLayerIDs.clear();
    setSelectedLayerID({});
    if (onSelectLayers)
        onSelectLayers({}, "");
}

// The change is made on a copy and assigned when mutate returns, so mutate can read the old layers
// meanwhile and an exception from it leaves them as they were. The ID goes to the persist handler;
// the selection here is not touched.
void SkorraMiniViewerRenderer::penMutateBlob(const std::function<void(std::vector<QVBezierPath>&)>& mutate,
                                             const std::string& selectLayerID) {
    std::vector<QVBezierPath> next = layers;
    mutate(next);
    layers = next;
    if (onPersistLayers)
        onPersistLayers(layers, selectLayerID);
}

// Replaces the layers in memory without telling the persist handler. The change is handed on for
// storage when penCommitLiveLayers runs.
void SkorraMiniViewerRenderer::penSetLiveLayers(std::vector<QVBezierPath> live) {
    layers = std::move(live);
}

void SkorraMiniViewerRenderer::penPreviewLayers(std::vector<QVBezierPath> live) {
    layers = std::move(live);
}

// Hands over whatever layers hold now, with an empty ID because no particular layer is to be
// selected.
void SkorraMiniViewerRenderer::penCommitLiveLayers() {
    if (onPersistLayers)
        onPersistLayers(layers, {});
}

// An empty list changes nothing, even when not additive; clearing the selection is the job of
// penDeselectAll.
void SkorraMiniViewerRenderer::penSelectLayerIDs(const std::vector<std::string>& layerIDs, bool additive) {
    if (layerIDs.empty())
        return;
    std::vector<std::string> list;
    // Adding keeps the present order and appends the new IDs once each, so the primary layer stays
    // the first one. A selection of A, B with B, C added becomes A, B, C with A as primary.
    if (additive) {
        list = miniSelectedIDs();
        for (const std::string& id : layerIDs) {
            if (std::find(list.begin(), list.end(), id) == list.end())
                list.push_back(id);
        }
    } else {
        list = layerIDs;
    }
    const std::string primary = list.front();
    selectedLayerIDs = list;
    setSelectedLayerID(primary);
    reportSelection(list, primary);
}

// ---- Tool setter -------------------------------------------------------------------------------

void SkorraMiniViewerRenderer::setToolbarTool(std::int64_t tool) {
    // Entering the pen from another tool drops the selected anchors; choosing the pen while it is
    // already active keeps them.
    if (tool == SkorraToolTag::pen && toolbarTool_ != SkorraToolTag::pen)
        pathEdit_.clearSelection();
    toolbarTool_ = tool;
    // The list is replaced on each call, so going back to a tool that does not draw brings the
    // Rotation handle back. applyHandleSuppression has to come after the assignment to see the new
    // list.
    const bool drawing =
        tool == SkorraToolTag::pen || tool == SkorraToolTag::rectangle || tool == SkorraToolTag::ellipse;
    toolSuppressedLabels_ = drawing ? std::vector<std::string>{"Rotation"} : std::vector<std::string>{};
    applyHandleSuppression();
}

// Without a handler the value is dropped; callers have already changed their own member by then.
void SkorraMiniViewerRenderer::patchUIState(const std::string& key, const nlohmann::json& value) {
    if (onPatchUIState)
        onPatchUIState(key, value);
}

// ---- Tool mode -----------------------------------------------------------------------------

bool SkorraMiniViewerRenderer::toolDrawingActive(QVMiniViewerCanvas&) {
    return toolbarTool_ == SkorraToolTag::pen || shapeToolActive();
}

void SkorraMiniViewerRenderer::toolDownAtPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                                               std::uint64_t modifierFlags) {
    // The canvas and the content rectangle are stored before any tool sees the point, because the
    // pen surface methods above convert points with that rectangle.
    setCanvas(&view);
    setPenContentRect(contentRect);
    const std::uint64_t mods = penMods(modifierFlags);
    if (shapeToolActive()) {
        // The kind is taken from the toolbar at the press, before the shape begins.
        shape_.setKind(toolbarTool_ == SkorraToolTag::ellipse ? SkorraShapeKind::ellipse : SkorraShapeKind::rectangle);
        shape_.mouseDown(point.x, point.y, mods);
    } else if (toolbarTool_ == SkorraToolTag::pen) {
        // An idle pen edits the selected path first: Option-click removes an anchor, a click on a
        // segment inserts one and drags it.
        if (!pen_.active()) {
            // A false result lets the press go on: an Option-click that removes no anchor is still
            // offered to penInsert, and after that to pen_. The raw flags are tested here because
            // mods has been converted.
            if ((modifierFlags & kQVEventModifierOption) && pathEdit_.removeAnchor(point.x, point.y))
                return;
            if (pathEdit_.penInsert(point.x, point.y))
                return;
        }
        pen_.mouseDown(point.x, point.y, mods);
    }
    view.setNeedsDisplay();
}

void SkorraMiniViewerRenderer::toolDraggedToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect,
                                                  std::uint64_t modifierFlags) {
    setCanvas(&view);
    setPenContentRect(contentRect);
    const std::uint64_t mods = penMods(modifierFlags);
    if (shapeToolActive()) {
        // The press is routed by state, not by a stored target. A segment insertion in
        // toolDownAtPoint can leave pathEdit_ dragging, and then it must get the moves before pen_
        // does.
        shape_.mouseDragged(point.x, point.y, mods);
    } else if (pathEdit_.dragging()) {
        pathEdit_.mouseDragged(point.x, point.y, mods);
    } else {
        pen_.mouseDragged(point.x, point.y, mods);
    }
    view.setNeedsDisplay();
}

void SkorraMiniViewerRenderer::toolUpAtPoint(QVMiniViewerCanvas& view, FxOSCPoint, const QVRect& contentRect) {
    setCanvas(&view);
    setPenContentRect(contentRect);
    // The same order of tests as in toolDraggedToPoint, so the release reaches the object that
    // received the drag.
    if (shapeToolActive()) {
        shape_.mouseUp();
    } else if (pathEdit_.dragging()) {
        pathEdit_.mouseUp();
    } else {
        pen_.mouseUp();
    }
    view.setNeedsDisplay();
}

// Hovering concerns the pen alone. It asks for the handles to be redrawn, not the whole view as a
// press or drag does.
void SkorraMiniViewerRenderer::toolMovedToPoint(QVMiniViewerCanvas& view, FxOSCPoint point, const QVRect& contentRect) {
    setPenContentRect(contentRect);
    if (shapeToolActive())
        return;
    pen_.mouseMoved(point.x, point.y);
    view.setHandlesNeedDisplay();
}

bool SkorraMiniViewerRenderer::toolKeyDown(QVMiniViewerCanvas& view, char16_t key) {
    setCanvas(&view);
    // With the select tool, delete works from the smallest target up: selected anchors first, then
    // whole layers, and a key that finds neither goes on to the pen.
    if ((key == kDeleteKey || key == kBackspaceKey) && selectTool()) {
        // A locked layer keeps its anchors.
        if (!pathEdit_.selectedAnchors().empty()) {
            // Returning true uses up the key. Falling through instead would reach
            // deleteSelectedLayers and remove the whole layer.
            if (handlesLocked())
                return true;
            // The set is copied first, so the indexes passed on stay the same while the path
            // editor changes its own selection.
            const SkorraAnchorIndexSet anchors = pathEdit_.selectedAnchors();
            const bool removed = pathEdit_.removeAnchorsAtIndexes(anchors, true);
            view.setNeedsDisplay();
            return removed;
        }
        if (deleteSelectedLayers()) {
            view.setNeedsDisplay();
            return true;
        }
    }
    // Reached by other keys, by delete outside the select tool, and by delete when there was
    // nothing to remove.
    const bool used = pen_.keyDown(key);
    if (used)
        view.setNeedsDisplay();
    return used;
}

// The shape tool and a pen whose picture is missing show the crosshair.
std::optional<FxCursor> SkorraMiniViewerRenderer::toolCursorAtPoint(QVMiniViewerCanvas&, FxOSCPoint, const QVRect&) {
    return FxCursor::crosshair;
}

std::optional<FxCursorPicture> SkorraMiniViewerRenderer::toolCursorPictureAtPoint(QVMiniViewerCanvas& view,
                                                                                  FxOSCPoint point,
                                                                                  const QVRect& contentRect) {
    setPenContentRect(contentRect);
    if (shapeToolActive())
        return std::nullopt;
    // Hovering passes no event flags, so the Option state is read from the view at this moment.
    const bool option = (view.currentModifierFlags() & kQVEventModifierOption) != 0;
    return SkorraPenCursorForRole(SkorraPenCursorRoleAt(pen_, pathEdit_, point.x, point.y, option)).picture();
}

std::size_t SkorraMiniViewerRenderer::guidePenPointCount(QVMiniViewerCanvas&) {
    return pen_.inProgressPointCount();
}

FxOSCPoint SkorraMiniViewerRenderer::guideLastPenPointView(QVMiniViewerCanvas&) {
    // Without a path in progress the result is a default point that looks like a real position;
    // guidePenPointCount tells the two apart.
    const auto last = pen_.lastInProgressPointObj();
    if (!last)
        return {};
    const SkorraSurfacePoint p = penSurfacePointFromObj(*last);
    return {p.x, p.y};
}

bool SkorraMiniViewerRenderer::deleteSelectedLayers() {
    const auto ids = miniSelectedIDs();
    if (ids.empty())
        return false;
    // Works on a copy and compares the sizes to see whether an ID matched. On false, layers and
    // selection are untouched and toolKeyDown can offer the key elsewhere.
    std::vector<QVBezierPath> remaining = layers;
    const std::size_t before = remaining.size();
    SkorraDeleteLayersByID(remaining, std::set<std::string>(ids.begin(), ids.end()));
    if (remaining.size() == before)
        return false;
    layers = remaining;
    selectedLayerIDs.clear();
    setSelectedLayerID({});
    // Deletion has its own handler, which gets the remaining layers; onPersistLayers is not
    // called.
    if (onDeleteLayers)
        onDeleteLayers(remaining);
    return true;
}

// ---- Toolbar -----------------------------------------------------------------------------

double SkorraMiniViewerRenderer::toolbarScale() const {
    // The scale grows with the canvas: a sizing height of 230 gives 0.75 and 460 gives 1.5.
    // Without a canvas, or with a height under 23, it falls back to 0.75 so the buttons do not
    // vanish.
    const QVMiniViewerCanvas* view = canvas();
    const double k = view ? view->oscSizingHeight() / 230.0 : 0;
    return k > 0.1 ? 0.75 * k : 0.75;
}

void SkorraMiniViewerRenderer::drawToolbar(QVMiniViewerCanvas& view, FxOSCDrawing& destination, double viewportWidth,
                                           double viewportHeight) {
    // Must come before toolbarScale, which reads the stored canvas.
    setCanvas(&view);
    const SkorraPathOpFlags flags = SkorraPathOpFlagsForSelection(layers, miniSelectedIDs());
    // The operations on offer depend on the selection. The toolbar is rebuilt when one of the
    // three flags changes, not on each draw.
    if (flags.booleans != toolbarShowsBooleans_ || flags.outline != toolbarShowsOutline_ ||
        flags.centerline != toolbarShowsCenterline_) {
        // A rebuilt toolbar starts without a hovered button, so the old tag is carried over and
        // the highlight does not flicker off.
        const std::int32_t hovered = toolbar_.hoveredTag();
        toolbar_ = SkorraMakeToolbar(flags.outline, flags.booleans, flags.centerline);
        toolbar_.setHoveredTag(hovered);
        toolbarShowsBooleans_ = flags.booleans;
        toolbarShowsOutline_ = flags.outline;
        toolbarShowsCenterline_ = flags.centerline;
    }
    // Flip, scale and state are set on each draw, so a toolbar that was just rebuilt gets them as
    // well.
    toolbar_.setFlipVertical(true);
    toolbar_.setUiScale(toolbarScale());
    SkorraToolbarApplyState(&toolbar_, toolbarTool_ == 0 ? SkorraToolTag::select : toolbarTool_, gridEnabled,
                            gridAdaptive, gridSnap, gridSpacingPixels);
    // A negative coordinate means no place has been chosen. Otherwise the position is a fraction
    // of the viewport and marks the toolbar's centre: (0.5, 0.1) in 800 x 600 is (400, 60).
    if (toolbarNormPos.x >= 0 && toolbarNormPos.y >= 0) {
        toolbar_.setUsesAnchorCenter(true);
        toolbar_.setAnchorCenter({toolbarNormPos.x * viewportWidth, toolbarNormPos.y * viewportHeight});
    } else {
        // The default place: centred near the top of the view.
        toolbar_.setUsesAnchorCenter(true);
        // The distance is 24 points times both scales: with 2 pixels per point and a toolbar scale
        // of 0.75, the centre lies 36 pixels below the top.
        toolbar_.setAnchorCenter({viewportWidth / 2, 24 * toolbarPixelScale(view) * toolbarScale()});
    }
    toolbar_.draw(destination);
}

std::int32_t SkorraMiniViewerRenderer::toolbarTagAtPoint(QVMiniViewerCanvas&, FxOSCPoint toolbarPoint) {
    // -1 (on the toolbar between buttons) keeps the click off the picture without acting.
    return toolbar_.hitTestAtX(toolbarPoint.x, toolbarPoint.y);
}

QVRect SkorraMiniViewerRenderer::toolbarButtonViewRectForTag(QVMiniViewerCanvas& view, std::int32_t tag) {
    const auto& items = toolbar_.items();
    // Rectangles are looked up by position in the list, so the tag is first turned into an index.
    // A tag the current toolbar does not contain gives an empty rectangle.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].tag == tag)
            return viewRectFromToolbar(view, toolbar_.buttonRectAtIndex(i));
    }
    return {};
}

QVRect SkorraMiniViewerRenderer::toolbarViewRect(QVMiniViewerCanvas& view) {
    return viewRectFromToolbar(view, toolbar_.toolbarFrame());
}

// Returns true when the press starts a drag of the toolbar. Buttons act at once on the press and
// return false.
bool SkorraMiniViewerRenderer::toolbarMouseDownAtPoint(QVMiniViewerCanvas& view, FxOSCPoint toolbarPoint) {
    namespace Tag = SkorraToolTag;
    setCanvas(&view);
    const std::int32_t tag = toolbarTagAtPoint(view, toolbarPoint);
    if (tag == Tag::grip) {
        const QVToolbar::Rect frame = toolbar_.toolbarFrame();
        toolbarDragging_ = true;
        toolbarPressMouse_ = toolbarPoint;
        // The frame's centre is kept because drawToolbar places the toolbar by its centre.
        toolbarPressAnchor_ = {frame.x + frame.width / 2, frame.y + frame.height / 2};
        return true;
    }
    // The range test relies on the tool tags running without a gap from select to ellipse. A tag
    // put in between would be treated as a tool.
    if (tag >= Tag::select && tag <= Tag::ellipse) {
        setToolbarTool(tag);
        patchUIState("tool", tag);
    } else if (tag == Tag::gridShow) {
        // The member is flipped first, so the value handed on is the new one.
        gridEnabled = !gridEnabled;
        patchUIState("gridEnabled", gridEnabled);
    } else if (tag == Tag::gridAdaptive) {
        gridAdaptive = !gridAdaptive;
        patchUIState("gridAdaptive", gridAdaptive);
    } else if (tag == Tag::gridSpacing) {
        gridSpacingPixels = SkorraToolbarNextGridSpacing(gridSpacingPixels);
        patchUIState("gridSpacing", gridSpacingPixels);
    } else if (tag == Tag::gridSnap) {
        gridSnap = !gridSnap;
        patchUIState("gridSnap", gridSnap);
    } else {
        // The remaining tags end up here, including -1 for a press between buttons; runPathOp
        // returns without acting when the tag is no path operation.
        runPathOp(tag);
    }
    view.setNeedsDisplay();
    return false;
}

void SkorraMiniViewerRenderer::toolbarDraggedToPoint(QVMiniViewerCanvas& view, FxOSCPoint toolbarPoint) {
    const QVSize drawable = view.drawableSize();
    if (!toolbarDragging_ || !(drawable.width > 0) || !(drawable.height > 0))
        return;
    // The centre moves by as much as the pointer did since the press, so the toolbar does not jump
    // to the pointer. Pressed at x 110 with the centre at 200 and dragged to 310, the centre goes
    // to 400, which is 0.5 of a drawable 800 wide.
    const double x = (toolbarPoint.x - toolbarPressMouse_.x + toolbarPressAnchor_.x) / drawable.width;
    const double y = (toolbarPoint.y - toolbarPressMouse_.y + toolbarPressAnchor_.y) / drawable.height;
    // Clamping keeps the centre inside the view and the values from going negative, which
    // drawToolbar would read as the default place.
    toolbarNormPos = {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
    view.setNeedsDisplay();
}

void SkorraMiniViewerRenderer::toolbarMouseUp(QVMiniViewerCanvas&) {
    if (!toolbarDragging_)
        return;
    // A grip press without a move from the default place leaves the position negative, and then
    // nothing is stored.
    toolbarDragging_ = false;
    // Stored once per drag, at its end.
    if (toolbarNormPos.x >= 0)
        patchUIState("miniToolbarPos", nlohmann::json::array({toolbarNormPos.x, toolbarNormPos.y}));
}

void SkorraMiniViewerRenderer::toolbarHoverTag(QVMiniViewerCanvas& view, std::int32_t tag) {
    // Leaves early when the tag is unchanged, so moving within one button causes no redraw.
    if (tag == toolbar_.hoveredTag())
        return;
    toolbar_.setHoveredTag(tag);
    view.setNeedsDisplay();
}

std::optional<FxCursor> SkorraMiniViewerRenderer::toolbarCursorForTag(QVMiniViewerCanvas&, std::int32_t tag) {
    if (tag == SkorraToolTag::grip)
        return FxCursor::move;
    return std::nullopt;
}

bool SkorraMiniViewerRenderer::toolbarKeyDownChars(QVMiniViewerCanvas& view, const std::string& characters,
                                                   std::uint64_t modifierFlags) {
    if (!(modifierFlags & kQVEventModifierControl) || characters.empty())
        return false;
    // Case is ignored and one byte is looked at. The cast to unsigned char is needed because
    // std::tolower is undefined for negative values, which a char above 127 can have.
    const auto letter = static_cast<char32_t>(std::tolower(static_cast<unsigned char>(characters.front())));
    const std::int32_t tag = SkorraToolbarToolTagForLetter(letter);
    // Zero means no tool has this letter; returning false leaves the key to others.
    if (tag == 0)
        return false;
    setToolbarTool(tag);
    patchUIState("tool", tag);
    view.setNeedsDisplay();
    return true;
}

// ---- Path operations ---------------------------------------------------------------------------

void SkorraMiniViewerRenderer::referenceSize(double& width, double& height) const {
    // Both output sides must be known. A single one is ignored, since mixing it with a fallback
    // would distort the shape.
    if (outputWidth_ > 0 && outputHeight_ > 0) {
        width = outputWidth_;
        height = outputHeight_;
        return;
    }
    height = 1080;
    // The height is fixed at 1080 and the width follows the rendered shape: a 640 x 480 render
    // gives 1440 x 1080. Before the first frame it is 1920 x 1080.
    width = renderWidth_ > 0 && renderHeight_ > 0 ? renderWidth_ / renderHeight_ * 1080 : 1920;
}

void SkorraMiniViewerRenderer::runPathOp(std::int32_t tag) {
    bool isOutline = false;
    bool isCenterline = false;
    std::int32_t booleanOp = 0;
    if (!SkorraToolbarTagToPathOp(tag, isOutline, booleanOp, isCenterline))
        return;
    double width = 0, height = 0;
    referenceSize(width, height);
    // The operation changes a copy, so one that does not apply leaves the real layers as they
    // were.
    std::vector<QVBezierPath> next = layers;
    const auto ids = miniSelectedIDs();
    const std::set<std::string> selected(ids.begin(), ids.end());
    std::optional<std::vector<std::string>> result;
    // Outline and centerline need a size in pixels; the boolean operations take the canvas shape
    // and the edit fraction instead.
    if (isOutline) {
        result = SkorraApplyOutlineOp(next, selected, static_cast<float>(width), static_cast<float>(height));
    } else if (isCenterline) {
        result = SkorraApplyCenterlineOp(next, selected, width, height);
    } else {
        result = SkorraApplyBooleanOp(next, selected, booleanOp, static_cast<float>(penCanvasAspect()), editFraction());
    }
    // No result means nothing was done. An empty list is different: the operation ran and left
    // nothing to select.
    if (!result)
        return;
    layers = next;
    // The layers from the operation become the selection, the first of them primary.
    const std::string primary = result->empty() ? std::string() : result->front();
    selectedLayerIDs = *result;
    setSelectedLayerID(primary);
    if (onPersistLayers)
        onPersistLayers(layers, primary);
}

}  // namespace vantrel
