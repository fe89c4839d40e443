/*
 * Pulls a dragged point onto nearby lines, treating x and y separately. snapPoint runs nearest
 * once per axis and stores the result, which serves both as the held line for the next call and as
 * the line drawSnapGuides strokes. Calls therefore have to follow the drag in order, with reset
 * between drags, or a line left from one drag could hold the point of the next.
 */
#include "VantrelKit/QVSnapEngine.hpp"

#include <cmath>
#include <vector>

namespace vantrel {

std::optional<QVSnapEngine::Line> QVSnapEngine::nearest(double value, std::span<const double> anchors,
                                                        std::span<const FxOSCPoint> targets, bool xAxis,
                                                        double threshold, const std::optional<Line>& held) {
    // The negated form refuses a NaN threshold along with zero and negative ones. Returning
    // nothing also drops the held line, because snapPoint stores whatever comes back.
    if (!std::isfinite(value) || !(threshold > 0)) return std::nullopt;
    std::optional<Line> best;
    double bestDistance = threshold;
    auto consider = [&](double position, bool isAnchor) {
        if (!std::isfinite(position)) return;
        const double distance = std::fabs(value - position);
        // The first candidate may lie exactly at the threshold; later ones must be strictly
        // closer, so on a tie the one considered first stays.
        if (distance <= bestDistance && (!best || distance < bestDistance)) {
            best = Line{position, isAnchor};
            bestDistance = distance;
        }
    };
    for (double anchor : anchors) consider(anchor, true);
    for (const FxOSCPoint& target : targets) consider(xAxis ? target.x : target.y, false);
    if (best) return best;
    // Nothing within reach: a held line keeps the point a little longer, if it is still offered.
    if (held && std::fabs(value - held->position) <= threshold * kReleaseFactor) {
        // With a threshold of 0.02 and a line held at 0.5, a value of 0.525 gets here (0.025 is
        // within 0.03), while 0.535 does not.
        bool offered = false;
        if (held->isAnchor) {
            // Exact comparison works because the held position was copied from such a list, not
            // computed. A target that has moved since no longer matches, and its line lets go.
            for (double anchor : anchors) offered = offered || anchor == held->position;
        } else {
            for (const FxOSCPoint& target : targets) offered = offered || (xAxis ? target.x : target.y) == held->position;
        }
        if (offered) return held;
    }
    return std::nullopt;
}

FxOSCPoint QVSnapEngine::snapPoint(FxOSCPoint objectPoint, std::span<const double> anchorsX,
                                   std::span<const double> anchorsY, std::span<const FxOSCPoint> objectTargets,
                                   double thresholdX, double thresholdY) {
    lineX_ = nearest(objectPoint.x, anchorsX, objectTargets, true, thresholdX, lineX_);
    lineY_ = nearest(objectPoint.y, anchorsY, objectTargets, false, thresholdY, lineY_);
    return {lineX_ ? lineX_->position : objectPoint.x, lineY_ ? lineY_->position : objectPoint.y};
}

void QVSnapEngine::reset() {
    lineX_.reset();
    lineY_.reset();
}

void QVSnapEngine::drawSnapGuides(FxOSCDrawing& destination, const QVOSCSpace& space, FxColor canvasColor,
                                  FxColor objectColor) const {
    const double dash[] = {space.points(4), space.points(3)};
    if (lineX_) {
        const std::vector<FxOSCPoint> line = {space.canvasFromObject({lineX_->position, 0}),
                                              space.canvasFromObject({lineX_->position, 1})};
        destination.strokePath(line, false, lineX_->isAnchor ? canvasColor : objectColor, space.points(1), dash);
    }
    if (lineY_) {
        const std::vector<FxOSCPoint> line = {space.canvasFromObject({0, lineY_->position}),
                                              space.canvasFromObject({1, lineY_->position})};
        destination.strokePath(line, false, lineY_->isAnchor ? canvasColor : objectColor, space.points(1), dash);
    }
}

void QVSnapGuideColors(FxColor& canvasColor, FxColor& objectColor) {
    canvasColor = FxColor{1.0, 0.27, 0.75, 0.9};  // magenta: the frame's own lines
    objectColor = FxColor{0.2, 0.85, 1.0, 0.9};   // cyan: lines through other handles
}

}  // namespace vantrel
