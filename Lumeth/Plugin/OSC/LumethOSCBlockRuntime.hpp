#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/ShaderModel/LumethShaderRecords.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/QVLinkExpr.hpp"
#include "VantrelKit/QVMiniViewerCanvas.hpp"

namespace vantrel {

// The value of an `@osc` block: four doubles and how many are valid (a scalar 1, a point 2, a
// rectangle 4 as min x, min y, max x, max y; 0 for no result).
using LumethOSCBound = QVLinkValue;

// An object point as the controls exchange it: 32-bit floats, frame normalised to 0..1, y up.
struct LumethOSCPoint {
    float x = 0, y = 0;
    bool operator==(const LumethOSCPoint&) const = default;
};

// The variable names every block expression may use besides the uniforms, its locals and the
// primitive's own ("r" for a ring, "rect" for a box).
const std::set<std::string, std::less<>>& LumethOSCBaseVars();

// One `@osc` block of a shader, ready to use: its compiled expressions, the binding to the lane of
// the uniform it edits (scale, limits, rounding, component count) and the geometry that turns the
// uniform's value (the bound, in shader units) into handle points, ring radii and rectangles in
// the frame and back. Object space is the frame at 0..1 with y up; `aspect` is width over height
// (1 when unknown); ring radii are fractions of the frame's shorter side; lane units are shader
// units times `divisor` (100 for percent uniforms).
//
// Runtimes are built from a source by runtimesForSource and never change afterwards, apart from
// the three providers their owner installs. Every operation evaluates afresh; nothing is cached.
// A missing expression never fails an operation: it falls back to a neutral answer. One thread at
// a time (the owner's).
class LumethOSCBlockRuntime {
public:
    // A uniform's current lane values (lane units).
    using LaneValueProvider = std::function<std::vector<double>(const std::string& uniform)>;
    // The media frame's size in pixels.
    using MediaSizeProvider = std::function<QVSize()>;
    // A uniform's lane values at a timeline fraction.
    using LaneValuesAtFractionProvider = std::function<std::vector<double>(const std::string& uniform, double fraction)>;

    // One runtime per valid block of the source's shader model, in block order; lane and element
    // keys are scoped to the rack entry. Invalid blocks are left out without a message.
    static std::vector<std::shared_ptr<LumethOSCBlockRuntime>> runtimesForSource(std::string_view source,
                                                                                  const std::vector<QVLane>& lanes,
                                                                                  std::string_view rackEntryID = {});
    // The runtime of one block, or null when the block is not valid.
    static std::shared_ptr<LumethOSCBlockRuntime> runtimeForBlock(const LumethOSCBlock& block,
                                                                  const std::vector<LumethScalarProp>& props,
                                                                  const std::vector<QVLane>& lanes);

    // Where a block's handle sits for these lane values. A position block without both
    // expressions takes the bound itself as the point.
    static LumethOSCPoint handleObjectPointForRuntime(const LumethOSCBlockRuntime* runtime,
                                                      const std::vector<double>& laneValues, double aspect);
    // The handle points of every point and position block but those bound to `excludingBinds`.
    static std::vector<LumethOSCPoint> snapTargetsForRuntimes(
        const std::vector<std::shared_ptr<LumethOSCBlockRuntime>>& runtimes,
        std::optional<std::string_view> excludingBinds, double aspect,
        const std::function<std::vector<double>(const std::string& binds)>& laneValues);
    // The readout of a box: "w x h" in percent, media pixels or plain numbers by the units.
    static std::string boxReadoutForValues(const std::vector<double>& values, const std::vector<std::string>& units,
                                           bool scalesWithMedia, QVSize mediaSize);
    static std::array<double, 4> cropModelFromRect(const LumethOSCBound& rect);
    static LumethOSCBound rectFromCropModel(const std::vector<double>& model);

    // Lane values to the bound and back (back: scaled, limited, rounded for whole-number lanes).
    LumethOSCBound boundValueFromLaneValues(const std::vector<double>& laneValues) const;
    std::vector<double> laneValuesFromBound(const LumethOSCBound& bound) const;

    // Forward: the handle's point, the centre, ring radii (absolute values) and the box rectangle
    // (corners ordered). A negative fraction means the current time.
    LumethOSCPoint objectPointForBound(const LumethOSCBound& bound, double aspect, LumethOSCPoint mouse = {},
                                       bool haveMouse = false, double fraction = -1) const;
    LumethOSCPoint centerObjectForBound(const LumethOSCBound& bound, double aspect) const;
    LumethOSCBound ringRadiiForBound(const LumethOSCBound& bound, double aspect) const;
    LumethOSCBound boxRectForBound(const LumethOSCBound& bound, double aspect) const;
    // Degrees about x, y and z, by the block's axes letters.
    void angleOffsetDegreesForBound(const LumethOSCBound& bound, double aspect, double out[3]) const;

    // Inverse: the bound for a dragged point (n = 0 without an inverse expression).
    LumethOSCBound inverseBoundForObjectMouse(LumethOSCPoint mouse, const LumethOSCBound& boundNow, double aspect,
                                              double fraction = -1) const;
    // A one-component bound whose handle lies nearest the point, found by search within the
    // uniform's limits; for blocks without an inverse expression.
    LumethOSCBound invertBoundForObjectPoint(LumethOSCPoint point, double aspect) const;
    // The bound for a box rectangle (the current bound without an inverse expression).
    LumethOSCBound boxBoundForRect(const LumethOSCBound& rect, const LumethOSCBound& boundNow, double aspect) const;
    LumethOSCBound boxCenteredBoundForObjectMouse(LumethOSCPoint mouse, bool corner, bool controlsX,
                                                  const LumethOSCBound& pressBound, bool linkedEffective,
                                                  double aspect) const;
    LumethOSCBound ringBoundForDragOffset(LumethOSCPoint dragOffset, LumethOSCPoint pressOffset,
                                          const LumethOSCBound& pressBound, bool linkedEffective, double aspect) const;

    bool hasForward() const { return forward_.has_value(); }
    bool hasInverse() const { return inverse_.has_value(); }
    bool hasAngleOffset() const { return angleOffset_.has_value(); }

    bool isInt = false;
    bool linked = false;
    bool bodyMove = true;
    bool snaps = true;
    bool boundScalesWithMedia = false;
    std::int32_t fieldCount = 1;
    std::string name, primitive, axes, angleOffsetSource, centerSource, binds, laneKey, elementKey, styleName,
        cursorName;
    double divisor = 1;
    double laneMin = -1e9, laneMax = 1e9;
    double exprMin = -1e9, exprMax = 1e9;
    std::optional<QVLane> templateLane;
    std::vector<std::string> boundComponentUnits;

    LaneValueProvider laneValueProvider;
    MediaSizeProvider mediaSizeProvider;
    LaneValuesAtFractionProvider laneValuesAtFractionProvider;

private:
    using Extra = std::vector<std::pair<std::string, LumethOSCBound>>;
    LumethOSCBound evaluate(const QVLinkExpr& expression, const LumethOSCBound& bound, double aspect,
                            LumethOSCPoint mouse, bool haveMouse, const Extra& extra, double fraction) const;
    LumethOSCBound ringInverseWithR(const LumethOSCBound& radii, const LumethOSCBound& boundNow, double aspect) const;
    double effectiveDivisor() const { return divisor > 0 ? divisor : 1; }

    std::optional<QVLinkExpr> forward_, inverse_, center_, angleOffset_;
    std::vector<std::string> localNames_;
    std::vector<QVLinkExpr> localExprs_;
    std::vector<std::pair<std::string, double>> uniformDivisors_;
};

}  // namespace vantrel
