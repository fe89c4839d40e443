#pragma once

#include <optional>
#include <span>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

// Snapping of a dragged point, axis by axis, to lines through the frame (anchors: fractions such as
// 0, 0.5 and 1) and to the coordinates of other handles (targets). On each axis the nearest line
// within the threshold wins; at equal distance an anchor wins over a target and an earlier line
// over a later one. A line the previous step snapped to holds the point until the pointer moves
// more than kReleaseFactor thresholds away, so a snap does not flicker at its edge. One engine per
// drag; reset() at the end of a drag. Main thread.
class QVSnapEngine {
public:
    static constexpr double kReleaseFactor = 1.5;

    // The default threshold in screen points; callers divide it by the frame's canvas size to get
    // object-space thresholds.
    double threshold() const { return threshold_; }
    void setThreshold(double points) { threshold_ = points; }

    // The snapped object point. Anchors are object fractions per axis; targets object points;
    // thresholds object units per axis.
    FxOSCPoint snapPoint(FxOSCPoint objectPoint, std::span<const double> anchorsX, std::span<const double> anchorsY,
                         std::span<const FxOSCPoint> objectTargets, double thresholdX, double thresholdY);
    bool snappedX() const { return lineX_.has_value(); }
    bool snappedY() const { return lineY_.has_value(); }
    void reset();

    // Draws the lines the last step snapped to across the frame: anchor lines in `canvasColor`,
    // target lines in `objectColor`.
    void drawSnapGuides(FxOSCDrawing& destination, const QVOSCSpace& space, FxColor canvasColor,
                        FxColor objectColor) const;

private:
    struct Line {
        double position;
        bool isAnchor;
    };
    static std::optional<Line> nearest(double value, std::span<const double> anchors,
                                       std::span<const FxOSCPoint> targets, bool xAxis, double threshold,
                                       const std::optional<Line>& held);

    double threshold_ = 8;
    std::optional<Line> lineX_, lineY_;
};

// The kit's snap-guide colours: lines through the frame, and lines through other handles.
void QVSnapGuideColors(FxColor& canvasColor, FxColor& objectColor);

}  // namespace vantrel
