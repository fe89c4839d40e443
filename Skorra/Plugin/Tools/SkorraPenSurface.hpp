#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// The drawing plug-in's editing tools (path edit, pen, shape) are written once and work on either
// editing surface, the on-screen control in the host viewer or the inspector's mini viewer, only
// through this interface.
//
// Spaces:
// - surface space: where the mouse is (the viewer's drawing-area pixels, or the mini viewer's view
//   points); every hit radius of the tools is in surface units;
// - object space: the drawing area as 0..1 on both axes, origin top-left, y down; the tools keep
//   positions here. Distances and angles that must look right on screen multiply x by the aspect
//   (`penCanvasAspect`, width over height) first;
// - layer space: a layer's own point coordinates, projected to object space through its animated
//   transform and enclosing groups (SkorraLayerProjection).
//
// Surfaces and tools run on the main thread.

struct SkorraSurfacePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const SkorraSurfacePoint&, const SkorraSurfacePoint&) = default;
};

struct SkorraSurfaceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    bool contains(double px, double py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
};

// The modifier word every tool method takes.
namespace SkorraPenMods {
inline constexpr std::uint64_t shift = 1;
inline constexpr std::uint64_t command = 2;
inline constexpr std::uint64_t control = 4;
inline constexpr std::uint64_t option = 8;
}  // namespace SkorraPenMods

// The host's on-screen-control modifier mask (Shift 1, Control 2, Option 4, Command 8) as the
// tools' modifier word.
constexpr std::uint64_t SkorraPenModsFromFxModifiers(std::uint64_t host) {
    return (host & 1) | ((host >> 2) & 2) | ((host & 6) << 1);
}

// An RGBA colour, straight alpha, 0..1.
using SkorraPenColor = simd::float4;

// A surface that hosts the tools. Layers are values: every answer is a copy, and a change reaches
// the surface only through penMutateBlob, penSetLiveLayers or penPreviewLayers.
class SkorraPenSurface {
public:
    virtual ~SkorraPenSurface() = default;

    // Mapping between the mouse and object space. The snapped form snaps to the surface's grid
    // when its grid snapping is on.
    virtual simd::float2 penObjFromSurface(double x, double y) const = 0;
    virtual simd::float2 penSnappedObjFromSurface(double x, double y) const = 0;
    virtual SkorraSurfacePoint penSurfacePointFromObj(simd::float2 objectPoint) const = 0;
    // The grid is shown and snapping is on.
    virtual bool penGridSnapping() const = 0;
    // Width over height of the drawing area; 1 when its size is not known.
    virtual double penCanvasAspect() const = 0;
    // The pen tool is the active tool.
    virtual bool penToolActive() const = 0;

    virtual std::optional<QVBezierPath> penLayerWithID(const std::string& layerID) const = 0;
    // The primary selected layer; empty when none.
    virtual std::string penSelectedLayerID() const = 0;
    virtual std::vector<std::string> penSelectedLayerIDs() const = 0;
    virtual void penDeselectAll() = 0;
    // Layers a marquee must skip; nothing when the surface keeps no such set.
    virtual std::optional<std::set<std::string>> penNonSelectableLayerIDs() const { return std::nullopt; }
    // "osc" for the host viewer's control, "mini" for the mini viewer.
    virtual std::string penSurfaceTag() const = 0;
    virtual std::string penInstanceUUID() const = 0;
    // The layers as shown, a live preview included.
    virtual std::vector<QVBezierPath> penAllLayers() const = 0;
    // The clip fraction geometry edits apply at.
    virtual double penEditFraction() const = 0;

    // Runs `mutate` on a copy of the current layers inside one undoable write of the layers; a
    // non-empty `selectLayerID` then becomes the single selected layer.
    virtual void penMutateBlob(const std::function<void(std::vector<QVBezierPath>&)>& mutate,
                               const std::string& selectLayerID) = 0;
    // Shows and stores in-progress layers during a drag.
    virtual void penSetLiveLayers(std::vector<QVBezierPath> layers) = 0;
    // Shows in-progress layers without storing them yet.
    virtual void penPreviewLayers(std::vector<QVBezierPath> layers) = 0;
    // Ends a drag: stores the shown layers if they were only previewed.
    virtual void penCommitLiveLayers() = 0;

    // Overlay drawing, object-space points unless said otherwise.
    // An anchor: ghost is a faint hint, hovered a hover highlight, active a selected anchor.
    virtual void penDrawDot(simd::float2 objectPoint, bool ghost, bool hovered, bool active) = 0;
    // The hint on a point a click would resume drawing from.
    virtual void penDrawWarnDot(simd::float2 objectPoint) = 0;
    // A corner-radius widget; maxed when the radius is at its limit.
    virtual void penDrawRing(simd::float2 objectPoint, bool maxed) = 0;
    // An open polyline in the tool colour, or in a given colour.
    virtual void penDrawCurve(std::span<const simd::float2> objectPoints) = 0;
    virtual void penDrawColoredCurve(std::span<const simd::float2> objectPoints, SkorraPenColor color) = 0;
    // A polyline on pixel centres; callers repeat the first point to close a loop.
    virtual void penDrawSnappedLoop(std::span<const simd::float2> objectPoints, SkorraPenColor color) = 0;
    // A Bezier handle: the line from its anchor to its end, and the end's knob.
    virtual void penDrawHandle(simd::float2 fromObject, simd::float2 toObject) = 0;
    // The marquee, in surface space.
    virtual void penDrawMarqueeRect(SkorraSurfaceRect rect) = 0;

    // Replaces the layer selection, or adds the IDs not selected yet; the primary becomes the first
    // of the resulting list.
    virtual void penSelectLayerIDs(const std::vector<std::string>& layerIDs, bool additive) = 0;
};

// Constrains a handle (or move) delta given in object space: Shift locks it to the longer axis
// (x wins a tie), otherwise Command snaps its direction to 45 degrees, both judged on screen (x
// times `aspect`; an aspect of 0 or less counts as 1). Nothing when the aspect is not a finite
// number or the result would not be finite: the caller then writes nothing, so no NaN offset ever
// reaches a layer.
std::optional<simd::float2> SkorraConstrainHandleDelta(std::uint64_t modifiers, simd::float2 delta, double aspect);

// Seconds of a monotonic clock, for double-click detection. Tests replace the tools' clock.
using SkorraToolClock = std::function<double()>;
double SkorraMediaTimeSeconds();

}  // namespace vantrel
