#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"

namespace vantrel {

// The pen tool. A click places a corner anchor and a drag from it pulls out mirrored handles; the
// first two anchors create a new stroked path layer (selected), later ones are appended to it.
// Clicking the first anchor closes the path (a drag from it shapes the closing curve); clicking the
// last anchor, a double-click, Return or Enter finishes it; Escape discards a path begun in this run.
// With no run in progress, a click near either end of the selected open path resumes drawing from
// that end (the path is reversed to continue from its first anchor).
//
// A run lasts from the first click (or the resume) until the path is finished, closed or
// discarded. Positions are kept in object space; click, drag and hover radii are surface units.
// The surface routes events here only while the pen tool is active, after offering a click to its
// path-edit tool. The surface owns the tool. Main thread.
class SkorraPenController {
public:
    explicit SkorraPenController(SkorraPenSurface& surface);

    // A run is in progress.
    bool active() const { return layerID_.has_value() || pendingActive_ || hasFirst_; }
    // 0 when not active; 1 while only the first anchor is held; else the run's layer's point count.
    std::size_t inProgressPointCount() const;
    // The last anchor placed in the run, object space.
    std::optional<simd::float2> lastInProgressPointObj() const;
    // The layer the run appends to.
    const std::optional<std::string>& layerID() const { return layerID_; }

    bool mouseDown(double x, double y, std::uint64_t modifiers);
    void mouseMoved(double x, double y);
    void mouseDragged(double x, double y, std::uint64_t modifiers);
    void mouseUp();
    // Return, Enter and line feed finish the run; Escape discards a layer begun in it. True when
    // the key was used.
    bool keyDown(std::uint32_t character);
    // Ends the run when the pen tool was switched off or another layer was selected after the run's
    // layer had been shown selected. The surfaces call it on every overlay pass.
    void confirmIfContextLost();
    // 1 near an end of the path being drawn (a click would close or finish it), else 0.
    int cursorKindAt(double x, double y) const;
    // Draws the path being drawn, the rubber band, handles and hints through the surface.
    void draw();

    void setClock(SkorraToolClock clock) { clock_ = std::move(clock); }

private:
    std::optional<QVBezierPath> layer() const;
    std::optional<QVBezierPath> workingLayer() const;
    std::optional<QVBezierPath> resumableBase() const;
    bool near(SkorraSurfacePoint point, simd::float2 objectPoint) const;
    std::optional<simd::float2> constrainHandle(simd::float2 delta, std::uint64_t modifiers) const;
    void endSession();

    SkorraPenSurface& surface_;
    SkorraToolClock clock_;
    std::optional<std::string> layerID_;
    bool pendingActive_ = false;
    simd::float2 pendingPos_;
    simd::float2 dragOut_;
    simd::float2 dragIn_;
    bool handleDragging_ = false;
    simd::float2 cursorObj_;
    bool cursorValid_ = false;
    SkorraSurfacePoint downSurface_;
    double lastClickTime_ = 0;
    SkorraSurfacePoint lastClickSurface_;
    bool selectionSeen_ = false;
    bool hasFirst_ = false;
    simd::float2 firstPos_;
    simd::float2 firstOut_;
    simd::float2 firstIn_;
    bool closing_ = false;
    bool closeDragging_ = false;
    simd::float2 closeOut_;
    simd::float2 closeIn_;
    bool resumedExisting_ = false;
};

// A new pen path layer: named "Pen Path" (localized), stroked red, 20 wide, fully opaque.
QVBezierPath SkorraMakePenLayer();

// Appends an anchor at `position`; with handles (together longer than 1e-6) it becomes smooth.
void SkorraAppendPenAnchor(QVBezierPath& geometry, simd::float2 position, simd::float2 outHandle,
                           simd::float2 inHandle);

}  // namespace vantrel
