/*
 * Turns the point, ring and box blocks of one inspector entry into handles to draw, hit tests,
 * cursors and drags. syncWithSource builds the runtimes; later calls read lane values from the
 * renderer, let a runtime turn them into object-space geometry and map that into the content
 * rectangle. A drag runs the other way: beginDragAtPoint records the active block and its press
 * state, dragToPoint turns the pointer into a bound and commits lane values, and endDragOnCanvas
 * clears the state. The sync has to come first, since an empty runtime list draws and hits
 * nothing. One crop editor serves all boxes, so its body-move setting is rewritten before each hit
 * test.
 */
#include "Lumeth/Plugin/MiniViewer/LumethExprMiniSet.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Lumeth/Plugin/OSC/LumethOSCBlockTables.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCExpressionValues.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "VantrelKit/QVBoxOSC.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "VantrelKit/QVProcessState.hpp"

namespace vantrel {

namespace {

constexpr double kRingReach = 6;       // view units either side of a ring's ellipse
constexpr double kPointReach = 5;      // a point handle's radius
constexpr double kHollowReach = 6;     // a hollow point's
constexpr double kSnapThreshold = 6;   // view units

// A rectangle of no height counts as square, which avoids a division by zero; 1920 by 1080 gives
// about 1.78.
double aspectOf(const QVRect& rect) { return rect.height > 0 ? rect.width / rect.height : 1.0; }

// The object point of a view point inside the content rectangle (0 on a side of no size).
LumethOSCPoint objectPointIn(const QVRect& rect, FxOSCPoint point) {
    // The result is not clamped, so a pointer outside the picture gives values below 0 or above 1
    // and a drag can go past the edge. In a rectangle 400 wide that starts at x 100, view x 300
    // gives (300 - 100) / 400 = 0.5.
    return {static_cast<float>(rect.width > 0 ? (point.x - rect.x) / rect.width : 0),
            static_cast<float>(rect.height > 0 ? (point.y - rect.y) / rect.height : 0)};
}

// A name that is not listed gets style 0, so the block still yields a glyph.
int glyphStyle(const std::string& style) {
    if (style == "hollow") return 3;
    if (style == "square") return 4;
    if (style == "arc") return 1;
    return 0;
}

// The resize cursor that points along `radians` (0 to the right, counter-clockwise).
FxCursor resizeCursorForAngle(double radians) {
    // Box handles count from the bottom-left corner (225 degrees) round in 45-degree steps.
    const double degrees = radians * 180.0 / std::numbers::pi;
    // For example 0 degrees gives (0 - 225) / 45 = -5, which wraps to handle 3, the right edge; 90
    // degrees gives -3, which wraps to handle 5, the top edge.
    const long step = std::lround((degrees - 225.0) / 45.0);
    // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
    // again. Angles from atan2 give steps from -9 to -1; both ends wrap to 7, the left edge, as
    // they should for -180 and 180 degrees.
    return QVResizeCursorForBoxHandle(static_cast<std::int32_t>(((step % 8) + 8) % 8));
}

// Exact comparison works here because quarters have an exact binary form; a value a hair away
// counts as some other line.
bool isQuarterLine(float value) {
    return value == 0.0f || value == 0.25f || value == 0.5f || value == 0.75f || value == 1.0f;
}

QVObjectRect objectRectOf(const LumethOSCBound& rect) { return {rect.v[0], rect.v[1], rect.v[2], rect.v[3]}; }

// The component order has to mirror objectRectOf (min x, min y, max x, max y), because a box drag
// hands the editor's rectangle back to the runtime in this form.
LumethOSCBound boundOf(const QVObjectRect& rect) {
    LumethOSCBound bound{};
    bound.v[0] = rect.minX, bound.v[1] = rect.minY, bound.v[2] = rect.maxX, bound.v[3] = rect.maxY;
    bound.n = 4;
    return bound;
}

}  // namespace

LumethExprMiniSet::LumethExprMiniSet(QVMiniViewerRenderer& renderer) : renderer_(renderer) {
    snap_.setThreshold(kSnapThreshold);
}

// A call with the same entry and source returns before anything is parsed and keeps the runtimes,
// so callers can sync on every event. A rebuild replaces them all, which ends the life of raw
// pointers taken from the old list unless someone else shares them.
void LumethExprMiniSet::syncWithSource(std::string_view source, const std::vector<QVLane>& lanes,
                                       std::string_view rackEntryID) {
    const std::string entry = rackEntryID.empty() ? std::string("0") : std::string(rackEntryID);
    // The entry is part of the signature so that two rack entries with the same source still count
    // as different; entry "0" gives "0", a line break, then the source.
    std::string signature = entry + "\n" + std::string(source);
    if (signature == syncedSource_) return;
    syncedSource_ = std::move(signature);
    rackEntryID_ = entry;
    runtimes_ = LumethOSCBlockRuntime::runtimesForSource(source, lanes, entry);
    for (const auto& runtime : runtimes_) {
        // The provider captures this set, so a runtime obtained through runtimes() must not be
        // asked for values once the set is gone. The entry is read when the provider is called,
        // not when it is installed.
        runtime->laneValueProvider = [this](const std::string& label) {
            return renderer_.rootValuesForLabel(LumethRackLaneKey(rackEntryID_, label));
        };
        // The canvas is looked up at call time because there may be none yet; the size is then
        // empty.
        runtime->mediaSizeProvider = [this] {
            const QVMiniViewerCanvas* canvas = renderer_.canvas();
            return canvas ? canvas->sourceMediaSize() : QVSize{};
        };
    }
}

// Labels that a runtime passes to a callback are bare and need the entry added; a runtime's own
// laneKey goes to the renderer as it is.
std::string LumethExprMiniSet::rackScoped(const std::string& label) const { return LumethRackLaneKey(rackEntryID_, label); }

std::optional<QVLane> LumethExprMiniSet::laneForRuntime(const LumethOSCBlockRuntime& runtime) const {
    return LumethOSCLaneForBlock(&renderer_.timeline(), runtime);
}

// The shared gate for drawing and hit testing, so a handle that is not drawn cannot be grabbed. An
// empty picture, a block without a key, a suppressed handle, a label that is not constant and a
// hidden one all fail here.
bool LumethExprMiniSet::isActive(const LumethOSCBlockRuntime& runtime, const QVRect& contentRect) const {
    if (contentRect.isEmpty() || runtime.elementKey.empty()) return false;
    if (renderer_.suppressedHandleLabels().contains(runtime.elementKey)) return false;
    if (!renderer_.isConstantLabel(runtime.laneKey)) return false;
    if (!renderer_.labelVisibleOrRevealing(runtime.elementKey)) return false;
    // The block being dragged skips the time check, so it does not vanish under the pointer when
    // the edit position leaves its lane's span. The checks above still apply to it.
    if (activeName_ == runtime.elementKey) return true;
    const auto lane = laneForRuntime(runtime);
    // A block for which no lane is found has nothing to limit it in time and counts as visible.
    return !lane || QVLaneVisibleAtFraction(*lane, renderer_.editFraction(), QVProcessFrameDurationSeconds());
}

// Points read valuesForLabel, while rings and boxes read rootValuesForLabel. The drag code reads
// each kind with the same call, and the two have to stay paired or a handle would jump when
// dragged.
FxOSCPoint LumethExprMiniSet::centerFor(const LumethOSCBlockRuntime& runtime, const QVRect& contentRect) const {
    const LumethOSCBound value = runtime.boundValueFromLaneValues(renderer_.valuesForLabel(runtime.laneKey));
    const LumethOSCPoint object = runtime.objectPointForBound(value, aspectOf(contentRect));
    return renderer_.handlePointForContentRect(contentRect, {object.x, object.y});
}

LumethExprMiniSet::Ring LumethExprMiniSet::ringFor(const LumethOSCBlockRuntime& runtime,
                                                   const QVRect& contentRect) const {
    const double aspect = aspectOf(contentRect);
    const LumethOSCBound value = runtime.boundValueFromLaneValues(renderer_.rootValuesForLabel(runtime.laneKey));
    const LumethOSCPoint centre = runtime.centerObjectForBound(value, aspect);
    const LumethOSCBound radii = runtime.ringRadiiForBound(value, aspect);
    // Radii are fractions of the shorter side, so equal radii look round at any aspect. In an 800
    // by 400 picture a radius of 0.25 becomes 400 * 0.25 = 100 view units.
    const double m = std::min(contentRect.width, contentRect.height);
    Ring ring;
    ring.center = renderer_.handlePointForContentRect(contentRect, {centre.x, centre.y});
    ring.radiusX = m * radii.v[0];
    // A bound with a single radius uses it for both axes.
    ring.radiusY = m * (radii.n > 1 ? radii.v[1] : radii.v[0]);
    return ring;
}

QVObjectRect LumethExprMiniSet::boxRect(const LumethOSCBlockRuntime& runtime, const QVRect& contentRect) const {
    const LumethOSCBound value = runtime.boundValueFromLaneValues(renderer_.rootValuesForLabel(runtime.laneKey));
    return objectRectOf(runtime.boxRectForBound(value, aspectOf(contentRect)));
}

// The editor is made on first use, so a set that never meets a box has none; endDragOnCanvas
// therefore checks for it first.
QVMiniViewerCropEditor& LumethExprMiniSet::boxEditor() {
    if (!cropEditor_) {
        cropEditor_.emplace();
        cropEditor_->setAllowsOutsideCanvas(true);
    }
    return *cropEditor_;
}

std::vector<QVMiniPointGlyph> LumethExprMiniSet::glyphBundlesForContentRect(const QVRect& contentRect) const {
    std::vector<QVMiniPointGlyph> glyphs;
    for (const auto& runtime : runtimes_) {
        if (runtime->primitive != "point" || !isActive(*runtime, contentRect)) continue;
        QVMiniPointGlyph glyph;
        glyph.center = centerFor(*runtime, contentRect);
        glyph.style = glyphStyle(runtime->styleName);
        glyph.alpha = renderer_.ghostAlphaForLabel(runtime->elementKey);
        glyph.white = true;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

std::vector<QVMiniRing> LumethExprMiniSet::ringBundlesForContentRect(const QVRect& contentRect) const {
    std::vector<QVMiniRing> rings;
    for (const auto& runtime : runtimes_) {
        if (runtime->primitive != "ring" || !isActive(*runtime, contentRect)) continue;
        const Ring ring = ringFor(*runtime, contentRect);
        // Both radii have to be tiny for the ring to be skipped; a flat one of 40 by 0 is still
        // drawn.
        if (ring.radiusX <= 0.5 && ring.radiusY <= 0.5) continue;
        const double ghost = renderer_.ghostAlphaForLabel(runtime->elementKey);
        QVMiniRing bundle;
        bundle.center = ring.center;
        bundle.radiusX = ring.radiusX;
        bundle.radiusY = ring.radiusY;
        // Emphasis needs both an active drag and full opacity, so a ghosted ring stays plain even
        // while its name is active.
        bundle.emphasis = activeName_ == runtime->elementKey && ghost >= 1 ? 2 : 0;
        // The ghost value only picks one of two levels here, whereas points and boxes pass it on
        // unchanged.
        bundle.alpha = ghost >= 1 ? 1.0 : 0.6;
        rings.push_back(bundle);
    }
    return rings;
}

std::vector<QVMiniBox> LumethExprMiniSet::boxesForContentRect(const QVRect& contentRect, QVSize mediaSize) {
    std::vector<QVMiniBox> boxes;
    for (const auto& runtime : runtimes_) {
        if (runtime->primitive != "box" || !isActive(*runtime, contentRect)) continue;
        const std::vector<double> raw = renderer_.rootValuesForLabel(runtime->laneKey);
        std::string readout;
        // More than two fields, or component units with at least two values, need the runtime's
        // own readout, which takes units and media size into account. The rest use the kit's
        // simpler text. Both are given the raw lane values, not the bound ones.
        if (runtime->fieldCount > 2 || (!runtime->boundComponentUnits.empty() && raw.size() >= 2)) {
            readout = LumethOSCBlockRuntime::boxReadoutForValues(raw, runtime->boundComponentUnits,
                                                                 runtime->boundScalesWithMedia, mediaSize);
        } else {
            readout = QVBoxOSCReadoutString(raw, runtime->divisor == 100, runtime->isInt);
        }
        QVMiniBox box = boxEditor().boxForContentRect(contentRect, boxRect(*runtime, contentRect), std::move(readout),
                                                      renderer_.ghostAlphaForLabel(runtime->elementKey));
        boxes.push_back(std::move(box));
    }
    return boxes;
}

std::vector<FxOSCPoint> LumethExprMiniSet::pointHandleValuePositionsForContentRect(const QVRect& contentRect) const {
    std::vector<FxOSCPoint> points;
    for (const auto& runtime : runtimes_) {
        // There is no isActive test here, so hidden points and those outside their time span are
        // still offered as snap targets.
        if (runtime->primitive != "point") continue;
        const LumethOSCPoint object = LumethOSCBlockRuntime::handleObjectPointForRuntime(
            runtime.get(), renderer_.valuesForLabel(runtime->laneKey), aspectOf(contentRect));
        points.push_back({object.x, object.y});
    }
    return points;
}

bool LumethExprMiniSet::pointHit(const LumethOSCBlockRuntime& runtime, FxOSCPoint point,
                                 const QVRect& contentRect) const {
    const FxOSCPoint centre = centerFor(runtime, contentRect);
    const double reach = runtime.styleName == "hollow" ? kHollowReach : kPointReach;
    // The limit itself counts as a hit: a pointer 3 right and 4 up from the centre is exactly 5
    // away and grabs an ordinary point.
    return std::hypot(point.x - centre.x, point.y - centre.y) <= reach;
}

// The returned pointer belongs to runtimes_ and holds only until a sync rebuilds the list. boxPart
// may be null and is written only when a box is hit, so callers start it at 0.
LumethOSCBlockRuntime* LumethExprMiniSet::runtimeAtPoint(FxOSCPoint point, const QVRect& contentRect,
                                                         std::int32_t* boxPart) {
    // Handles first, in block order; box bodies only after every handle missed.
    for (const auto& runtime : runtimes_) {
        if (!isActive(*runtime, contentRect)) continue;
        if (runtime->primitive == "box") {
            auto& editor = boxEditor();
            // Another box may have left its own setting in the shared editor, so it is set before
            // the test.
            editor.setBodyMoves(runtime->bodyMove);
            const std::int32_t part = editor.hitPartAtPoint(point, contentRect, boxRect(*runtime, contentRect));
            // Part 1 is the body, which waits for the second pass; parts from 2 up are the
            // handles, numbered part - 2.
            if (part >= 2) {
                if (boxPart) *boxPart = part;
                return runtime.get();
            }
        } else if (runtime->primitive == "ring") {
            const Ring ring = ringFor(*runtime, contentRect);
            if (ring.radiusX < 1 && ring.radiusY < 1) continue;
            // Dividing by the radii turns the ellipse into a unit circle; an axis of no size adds
            // nothing.
            const double dx = ring.radiusX > 0 ? (point.x - ring.center.x) / ring.radiusX : 0;
            const double dy = ring.radiusY > 0 ? (point.y - ring.center.y) / ring.radiusY : 0;
            // The distance from the unit circle is scaled back by the mean radius. With radii 100
            // and 60, a pointer 106 to the right gives (1.06 - 1) * 80 = 4.8, which is under 6 and
            // hits.
            if (std::fabs(std::hypot(dx, dy) - 1) * (ring.radiusX + ring.radiusY) / 2 < kRingReach) return runtime.get();
        } else if (runtime->primitive == "point") {
            if (pointHit(*runtime, point, contentRect)) return runtime.get();
        }
    }
    // Bodies come last so that a point or ring lying inside a large box stays within reach.
    for (const auto& runtime : runtimes_) {
        if (runtime->primitive != "box" || !runtime->bodyMove || !isActive(*runtime, contentRect)) continue;
        auto& editor = boxEditor();
        editor.setBodyMoves(true);
        if (editor.hitPartAtPoint(point, contentRect, boxRect(*runtime, contentRect)) == 1) {
            if (boxPart) *boxPart = 1;
            return runtime.get();
        }
    }
    return nullptr;
}

bool LumethExprMiniSet::handleHitAtPoint(FxOSCPoint point, const QVRect& contentRect) {
    return runtimeAtPoint(point, contentRect, nullptr) != nullptr;
}

// Looks at point blocks alone, so the renderer can give them precedence over its position handles
// while rings and boxes wait their turn.
bool LumethExprMiniSet::glyphHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const {
    return std::any_of(runtimes_.begin(), runtimes_.end(), [&](const auto& runtime) {
        return runtime->primitive == "point" && isActive(*runtime, contentRect) &&
               pointHit(*runtime, point, contentRect);
    });
}

std::optional<FxCursor> LumethExprMiniSet::cursorAtPoint(FxOSCPoint point, const QVRect& contentRect) {
    std::int32_t part = 0;
    const LumethOSCBlockRuntime* runtime = runtimeAtPoint(point, contentRect, &part);
    if (!runtime) return std::nullopt;
    const double ghost = renderer_.ghostAlphaForLabel(runtime->elementKey);
    // While hidden handles are revealed a click toggles them; this kit has one cursor for both ways.
    if (renderer_.revealHidden() && !renderer_.handlesHidden() && renderer_.onHandleVisibilityToggled) {
        return FxCursor::pointingHand;
    }
    // A ghosted handle offers no cursor of its own; the empty result lets the renderer ask its
    // next handle set.
    if (ghost < 1) return std::nullopt;
    if (runtime->primitive == "ring") {
        const Ring ring = ringFor(*runtime, contentRect);
        // The angle is the pointer's direction from the centre, so the cursor turns as the pointer
        // goes round the ring.
        return resizeCursorForAngle(std::atan2(point.y - ring.center.y, point.x - ring.center.x));
    }
    if (runtime->primitive == "box") {
        if (part <= 1) return FxCursor::move;
        return QVResizeCursorForBoxHandle(part - 2);
    }
    return LumethOSCCursorForName(runtime->cursorName);
}

bool LumethExprMiniSet::beginDragAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas) {
    std::int32_t part = 0;
    LumethOSCBlockRuntime* runtime = runtimeAtPoint(point, contentRect, &part);
    if (!runtime) return false;
    // The drag is remembered by element key, not by pointer, so it survives a rebuild of the
    // runtimes between two steps.
    activeName_ = runtime->elementKey;
    if (runtime->primitive == "ring") {
        dragPressBound_ = runtime->boundValueFromLaneValues(renderer_.rootValuesForLabel(runtime->laneKey));
        const Ring ring = ringFor(*runtime, contentRect);
        // The floor of 1 keeps an empty picture from dividing by zero. The offset is in the same
        // unit as the radii: a press 100 right of the centre with a short side of 400 is stored as
        // 0.25.
        const double m = std::max(std::min(contentRect.width, contentRect.height), 1.0);
        dragPressOff_ = {static_cast<float>((point.x - ring.center.x) / m),
                         static_cast<float>((point.y - ring.center.y) / m)};
    } else if (runtime->primitive == "box") {
        auto& editor = boxEditor();
        editor.setBodyMoves(runtime->bodyMove);
        // The name was already set above, so a refused press has to clear it; otherwise later
        // steps would act on a drag that never began.
        if (part < 1 || (part == 1 && !runtime->bodyMove)) {
            editor.endDrag();
            activeName_.clear();
            return false;
        }
        if (runtime->bodyMove) {
            // The editor carries this drag itself and hands back a rectangle at each step;
            // dragBoxCentered_ tells dragToPoint which of the two ways is in use.
            editor.beginDrag(part, point, contentRect, boxRect(*runtime, contentRect));
            dragBoxCentered_ = false;
        } else {
            // Resized about its centre: corners move both sides, the top and bottom edges the height.
            const std::int32_t handle = part - 2;
            dragBoxCentered_ = true;
            // The runtime works out a centred resize from the pointer, so the shared editor is
            // left without a drag.
            editor.endDrag();
            // Even handle numbers are corners; 1 and 5 are the bottom and top edges. Handle 3, the
            // right edge, is no corner but controls x, while handle 5 controls the height alone.
            dragBoxCorner_ = handle % 2 == 0;
            dragBoxControlsX_ = handle != 1 && handle != 5;
            dragPressBound_ = runtime->boundValueFromLaneValues(renderer_.rootValuesForLabel(runtime->laneKey));
        }
    }
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

// The timeline's lane decides if its aspect can be linked, then the template lane, and with
// neither the sides count as linked.
bool LumethExprMiniSet::laneLinkedForLabel(const std::string& label) const {
    if (const QVLane* lane = renderer_.timeline().laneWithKey(label); lane && lane->aspectLinkable) {
        return lane->aspectLinked;
    }
    if (const auto lane = renderer_.templateLaneForLabel(label)) return lane->aspectLinked;
    return true;
}

bool LumethExprMiniSet::dragToPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas,
                                    std::uint64_t modifierFlags) {
    if (activeName_.empty()) return false;
    const auto found = std::find_if(runtimes_.begin(), runtimes_.end(),
                                    [&](const auto& runtime) { return runtime->elementKey == activeName_; });
    if (found == runtimes_.end()) return true;  // the block left the source during the drag
    const LumethOSCBlockRuntime& runtime = **found;
    const double aspect = aspectOf(contentRect);
    bool linked = false;
    if (runtime.linked) {
        linked = laneLinkedForLabel(runtime.laneKey);
        // Shift inverts the lane's setting for as long as it is held: linked sides come apart,
        // free ones are tied together.
        if (modifierFlags & kQVEventModifierShift) linked = !linked;
    }
    LumethOSCBound value{};
    if (runtime.primitive == "box" && !dragBoxCentered_) {
        auto& editor = boxEditor();
        // With no part held in the editor the step is taken but commits nothing.
        if (editor.dragPart() == 0) return true;
        const QVObjectRect rect = editor.dragTo(point, contentRect, modifierFlags);
        value = runtime.boxBoundForRect(
            boundOf(rect), runtime.boundValueFromLaneValues(renderer_.rootValuesForLabel(runtime.laneKey)), aspect);
    } else if (runtime.primitive == "box") {
        // Each step starts from the bound saved at the press, not from the last committed one, so
        // rounding does not add up over a long drag.
        value = runtime.boxCenteredBoundForObjectMouse(objectPointIn(contentRect, point), dragBoxCorner_,
                                                       dragBoxControlsX_, dragPressBound_, linked, aspect);
    } else if (runtime.primitive == "ring") {
        const Ring ring = ringFor(runtime, contentRect);
        const double m = std::max(std::min(contentRect.width, contentRect.height), 1.0);
        const LumethOSCPoint offset{static_cast<float>((point.x - ring.center.x) / m),
                                    static_cast<float>((point.y - ring.center.y) / m)};
        value = runtime.ringBoundForDragOffset(offset, dragPressOff_, dragPressBound_, linked, aspect);
    } else {
        LumethOSCPoint mouse = objectPointIn(contentRect, point);
        snapDragging_ = true;
        // The flags are cleared at each step, so the guide goes as soon as Command is released.
        // snapDragging_ stays set even without snapping, because it tells the renderer whose guide
        // to show.
        snapHasX_ = snapHasY_ = false;
        if (runtime.snaps && (modifierFlags & kQVEventModifierCommand)) {
            const auto targets = LumethOSCBlockRuntime::snapTargetsForRuntimes(
                runtimes_, runtime.binds, aspect,
                [this](const std::string& label) { return renderer_.valuesForLabel(rackScoped(label)); });
            // An empty picture has no usable size, so none is passed on.
            const std::optional<QVSize> canvasSize =
                contentRect.isEmpty() ? std::nullopt : std::optional<QVSize>(QVSize{contentRect.width, contentRect.height});
            mouse = LumethOSCSnapObjectMouse(snap_, mouse, targets, canvasSize);
            snapHasX_ = snap_.snappedX();
            snapHasY_ = snap_.snappedY();
            snapX_ = mouse.x;
            snapY_ = mouse.y;
            // A line that is not one of the frame's quarter lines came from another handle.
            snapXFromObj_ = snapHasX_ && !isQuarterLine(mouse.x);
            snapYFromObj_ = snapHasY_ && !isQuarterLine(mouse.y);
        } else {
            snap_.reset();
        }
        // Without Command the raw pointer is used, with it the snapped one; the current value goes
        // in as well, read with valuesForLabel as in centerFor.
        value = LumethOSCBoundForObjectMouse(
            runtime, mouse, runtime.boundValueFromLaneValues(renderer_.valuesForLabel(runtime.laneKey)), aspect);
    }
    // Values are committed at every step, so the end of the drag has nothing left to write.
    renderer_.commitValues(runtime.laneValuesFromBound(value), runtime.laneKey, canvas);
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

// The false result without an active name lets the caller go on to its other handles. Saving the
// finished edit is left to that caller.
bool LumethExprMiniSet::endDragOnCanvas(QVMiniViewerCanvas* canvas) {
    if (activeName_.empty()) return false;
    activeName_.clear();
    dragBoxCentered_ = false;
    snapDragging_ = snapHasX_ = snapHasY_ = false;
    snap_.reset();
    if (cropEditor_) cropEditor_->endDrag();
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

bool LumethExprMiniSet::optClickAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas) {
    const LumethOSCBlockRuntime* runtime = runtimeAtPoint(point, contentRect, nullptr);
    if (!runtime) return false;
    // Hides the handle (or shows a revealed one) and tells the inspector, as the kit's handles do.
    renderer_.toggleHandleVisibility(runtime->elementKey);
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

QVMiniSnapGuide LumethExprMiniSet::snapGuide() const {
    // A coordinate means something only when its own flag is set; otherwise it still holds the
    // last snapped step.
    return {snapHasX_, snapHasY_, snapX_, snapY_, snapXFromObj_, snapYFromObj_};
}

}  // namespace vantrel
