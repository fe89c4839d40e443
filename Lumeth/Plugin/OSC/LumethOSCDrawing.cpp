/*
 * Draws the shader's on-screen control and keeps the guide informed of where the frame, the handle
 * and the pointer are. A draw first syncs the tables, then places and draws each kit element it
 * shows, with the values for the drawn time. The index of a block in its table gives both its part
 * number and, through its key, its kit element, so tables and elements have to agree throughout a
 * draw. The guide report and the compare divider and toolbar come last, and only when the host
 * offers its on-screen control interface.
 */
#include "Lumeth/Plugin/OSC/LumethOSC.hpp"

#include <algorithm>

#include "Lumeth/Plugin/OSC/LumethOSCShared.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

namespace {

using LumethOSCShared::isGeneratorSource;

// Opacity of an element that is not visible by itself and is drawn only because it is being
// revealed.
constexpr double kLeastRevealAlpha = 0.6;

}  // namespace

// ---- Drawing ---------------------------------------------------------------------------------

void LumethOSC::drawOSC(FxOSCDrawing& destination, std::int32_t activePart, FxTime time) {
    // This has to come before the loops: they look up kit elements with `at`, which throws for a
    // key that has no element, and the reference to the element table is taken once for the whole
    // draw.
    syncControllers();
    const double fraction = fractionAtTime(time);
    const QVOSCSpace s = space();
    const auto& elements = tables_.elements();

    // Rotation gizmos lie lowest, then the position paths and handles, then the other elements.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The loop skips the other kinds instead of using a filtered list, because the part number
        // below is 5000 plus the index in the full table.
        if (elements[i].kind != LumethOSCElementKind::rotation)
            continue;
        placeElement(elements[i], fraction);
        QVRotationOSC& rotation = elements_->rotations.at(elements[i].elementKey);
        const bool hovered = activePart == kLumethOSCExpressionPartBase + static_cast<std::int32_t>(i);
        // An axis of -1 stands for none, for the drag as well as for the hover.
        const std::int32_t dragAxis = dragElementKey_ == elements[i].elementKey ? rotation.dragAxis() : -1;
        rotation.draw(destination, hovered ? hoveredRotationAxis_ : -1, dragAxis, s);
    }
    for (std::size_t i = 0; i < tables_.positions().size(); ++i) {
        const auto& controller = tables_.positions()[i];
        placePosition(controller, fraction);
        // The host's numbers are turned into the controller's own part codes: for the second
        // controller the base is 1002, so 1002 is its handle and 1003 its path. Any other part,
        // including one of another controller, becomes 0.
        const std::int32_t base = kLumethOSCPositionPartBase + 2 * static_cast<std::int32_t>(i);
        const std::int32_t part = activePart == base       ? QVPositionOSC::kHandlePart
                                  : activePart == base + 1 ? QVPositionOSC::kPathPart
                                                           : 0;
        elements_->positions.at(controller.laneKey).draw(destination, part, s);
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        if (element.kind == LumethOSCElementKind::rotation)
            continue;
        // An element that is neither visible nor revealed is skipped before it is placed, so its
        // position is not brought up to date in this draw.
        const LumethOSCVisibility shown = visibility(*element.block, fraction);
        if (!shown.visible && !shown.reveal)
            continue;
        const bool active = dragElementKey_ == element.elementKey;
        const bool hovered = activePart == kLumethOSCExpressionPartBase + static_cast<std::int32_t>(i);
        double ghost = 1;
        if (!shown.visible)
            ghost = kLeastRevealAlpha;
        placeElement(element, fraction);
        // The element's key is looked up in the ring, box and point maps in turn, and the first
        // hit draws it. A key found in none of them draws nothing.
        if (auto ring = elements_->rings.find(element.elementKey); ring != elements_->rings.end()) {
            ring->second.setGhostAlpha(ghost);
            ring->second.draw(destination, hovered, active, s);
        } else if (auto box = elements_->boxes.find(element.elementKey); box != elements_->boxes.end()) {
            box->second.setGhostAlpha(ghost);
            std::string readout;
            const std::vector<double> values = laneValues(*element.block, fraction);
            if (element.block->bodyMove || (!element.block->boundComponentUnits.empty() && values.size() >= 2)) {
                FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI();
                // The host gives the zoom in percent, so 200 becomes 2; without the interface a
                // zoom of 1 is used.
                const double zoom = onScreen ? onScreen->canvasZoom() / 100 : 1;
                readout = LumethOSCBlockRuntime::boxReadoutForValues(
                    values, element.block->boundComponentUnits, element.block->boundScalesWithMedia,
                    LumethOSCMediaSize(s.topRight, s.bottomLeft, zoom));
            }
            // A value the size readout cannot show (a box of one value) shows plain, as in the mini viewer.
            if (readout.empty())
                readout = QVBoxOSCReadoutString(values, element.block->divisor == 100, element.block->isInt);
            // Drag parts below 2 are passed on as 0, no active part.
            const std::int32_t activeBoxPart = active && boxDragPart_ >= 2 ? boxDragPart_ : 0;
            // The host has already said that the box is hovered, so a hit part of 0 is raised to 1
            // and the box still draws as hovered.
            box->second.draw(destination, hovered ? std::max(boxHitPart_, 1) : 0, activeBoxPart, readout, s);
        } else if (auto point = elements_->points.find(element.elementKey); point != elements_->points.end()) {
            point->second.setGhostAlpha(ghost);
            point->second.drawAtCanvasPosition(destination, handleCanvas(*element.block, fraction), hovered, active, s);
            // Snap guides belong to the point being dragged, so they appear only while a snap
            // holds during that drag.
            if (active && snapActive_) {
                FxColor canvasColor, objectColor;
                QVSnapGuideColors(canvasColor, objectColor);
                snap_.drawSnapGuides(destination, s, canvasColor, objectColor);
            }
        }
    }

    // Drawn after the elements, so the divider and the toolbar lie on top of them.
    if (FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI()) {
        reportGuideDraw(*onScreen, s);
        drawCompare(destination, isGeneratorSource(source_));
    }
}

// Tells the guide where the frame and the guided handle are: the first position handle, else the
// frame's centre, and while a step runs the target it asks the user to drag to.
void LumethOSC::reportGuideDraw(const FxOnScreenControlAPI& onScreen, const QVOSCSpace& s) {
    QVOSCGuideBridge& bridge = LumethSharedOSCGuideBridge();
    bridge.noteViewerGeometry(s, onScreen);
    const double zoom = onScreen.canvasZoom() / 100;
    const double backing = onScreen.backingScaleFactor();
    QVGuideDrawTick tick;
    tick.canvasTopRight = s.topRight;
    tick.canvasBottomLeft = s.bottomLeft;
    // At 200 percent zoom on a display with backing scale 2 this is 2 / 2 = 1. A zoom or backing
    // scale that is not positive gives 0 instead of a division by zero.
    tick.canvasScale = backing > 0 && zoom > 0 ? zoom / backing : 0;
    // The frame's centre is the fallback; it stays when there is no position block or the first
    // one has no kit element yet.
    tick.handleCanvasPos = {(s.topRight.x + s.bottomLeft.x) / 2, (s.topRight.y + s.bottomLeft.y) / 2};
    if (!tables_.positions().empty()) {
        const auto found = elements_->positions.find(tables_.positions().front().laneKey);
        if (found != elements_->positions.end())
            tick.handleCanvasPos = s.canvasFromObject(found->second.position());
    }
    const int step = bridge.guideStep();
    tick.hasTarget = step > 0;
    if (step >= 1) {
        const FxOSCPoint target = LumethGuideTargetObjectPosition();
        // The target's canvas point is written straight into the tick, so this must happen before
        // the tick is handed over below.
        onScreen.convertPoint(FxDrawingCoordinates::object, target.x, target.y, FxDrawingCoordinates::canvas,
                              tick.targetCanvasPos.x, tick.targetCanvasPos.y);
    }
    bridge.ingestDrawTick(tick);
    if (step >= 1) {
        const QVScreenRect handle = bridge.estimatedHandleScreenRect();
        QVLog::shared().logFlagValue(
            8, __FILE__, __func__, __LINE__,
            "[GuideOSC] step=%ld pts=%lu handleCanvas=(%.1f,%.1f) tr=(%.1f,%.1f) bl=(%.1f,%.1f) "
            "handleScreen=(%.0f,%.0f %.0fx%.0f)",
            static_cast<long>(step), static_cast<unsigned long>(tables_.positions().size()), tick.handleCanvasPos.x,
            tick.handleCanvasPos.y, tick.canvasTopRight.x, tick.canvasTopRight.y, tick.canvasBottomLeft.x,
            tick.canvasBottomLeft.y, handle.x, handle.y, handle.width, handle.height);
    }
}

// Tells the guide where the pointer is on the canvas and on screen, so it can place the frame.
void LumethOSC::reportGuideHit(double x, double y) {
    FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI();
    if (!onScreen)
        return;
    const QVOSCSpace s = space();
    const double backing = onScreen->backingScaleFactor();
    QVGuideHitTick tick;
    tick.canvasPos = {x, y};
    tick.canvasScale = backing != 0 ? onScreen->canvasZoom() / 100 / backing : 0;
    tick.canvasTopRight = s.topRight;
    tick.canvasBottomLeft = s.bottomLeft;
    tick.handleCanvasPos = {(s.topRight.x + s.bottomLeft.x) / 2, (s.topRight.y + s.bottomLeft.y) / 2};
    // The screen scale is set only when the host could convert the point; otherwise the tick keeps
    // its default. A backing scale of 2 gives half a screen point for each canvas pixel.
    if (onScreen->screenPointFromCanvas(x, y, tick.screen.x, tick.screen.y))
        tick.screenPointsPerCanvasPixel = backing > 0 ? 1 / backing : 1;
    LumethSharedOSCGuideBridge().ingestHitTest(tick);
}

void LumethOSC::setToolTip(const std::string& text) {
    // Without the host's interface the text is dropped, not kept for later.
    if (FxOnScreenControlAPI* onScreen = api_.onScreenControlAPI())
        onScreen->setToolTip(text);
}

void LumethOSC::drawCompare(FxOSCDrawing& destination, bool isGenerator) {
    // A generator has no original image to compare with, so it gets neither the divider nor the
    // before and split items.
    const bool hasSource = !isGenerator;
    const bool hasSelection = LumethShaderDeclaresSelectionPreview(source_);
    const bool bypassing = compareFlag(kLumethCompareBypassingKey);
    const bool split = compareFlag(kLumethCompareSplitEnabledKey);
    // While the effect is bypassed there are no two sides to divide, so the line is hidden though
    // the split stays switched on.
    if (hasSource && split && !bypassing) {
        const auto frame = corners();
        const double x = LumethCompareDividerX(frame, currentSplitFraction());
        // Without corners the x is -1, so this test also guards the dereferences of the frame
        // below.
        if (x >= 0) {
            const FxOSCPoint line[2] = {{x, frame->bottomLeft.y}, {x, frame->topRight.y}};
            // The dark line is 3 wide and the light one, drawn over it, is 1 wide, which leaves a
            // dark edge of 1 on either side that keeps the divider readable on bright images.
            destination.strokePath(line, false, FxColor{0, 0, 0, 0.5}, 3);
            destination.strokePath(line, false, FxColor{1, 1, 1, 0.95}, 1);
        }
    }
    const std::string signature = LumethCompareToolbarSignature(hasSource, hasSelection);
    // The toolbar is kept between draws and remade only when its set of items changes. The hovered
    // tag is read from the old toolbar before it is replaced, so the highlight does not vanish
    // under a resting pointer.
    if (!toolbar_ || signature != toolbarSignature_) {
        std::vector<QVToolbarItem> items;
        for (const auto& item : LumethCompareToolbarItems(hasSource, hasSelection)) {
            QVToolbarItem made = QVToolbarItem::itemWithIcon(item.icon, item.tag);
            made.tooltip = LumethLocalized(item.tooltip);
            items.push_back(std::move(made));
        }
        const std::int32_t hovered = toolbar_ ? toolbar_->hoveredTag() : 0;
        toolbar_ = std::make_unique<QVToolbar>(std::move(items));
        toolbar_->setHoveredTag(hovered);
        toolbar_->setUsesAnchorCenter(true);
        toolbar_->setCompactIconCapsuleStyle(true);
        toolbarSignature_ = signature;
    }
    // A generator without a selection preview has signature "0:0" and no items; its empty toolbar
    // is kept but not drawn.
    if (toolbar_->items().empty())
        return;
    // Scale, anchor and active tags are set on every draw, since they can change while the
    // signature stays the same: the anchor, for one, depends on the height of the destination.
    toolbar_->setUiScale(space().backingScale);
    toolbar_->setAnchorCenter(LumethCompareToolbarAnchor(toolbar_->items().size(), destination.height()));
    const auto active = LumethCompareActiveTags(bypassing, split, compareFlag(kLumethCompareSelectionKey));
    toolbar_->setActiveTags({active.begin(), active.end()});
    toolbar_->draw(destination);
}

}  // namespace vantrel
