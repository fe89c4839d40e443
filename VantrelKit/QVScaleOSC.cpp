/*
 * Lays out a square scale frame around a centre kept in object coordinates, and hit-tests, draws
 * and drags its corner handles in canvas coordinates. Hit testing and drawing both take their
 * corners from corner(), so they agree on where the handles are. beginDrag must come before
 * dragTo, which measures against the press and returns a percentage without storing it;
 * setScalePercent is what resizes the frame.
 */
#include "VantrelKit/QVScaleOSC.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "VantrelKit/QVPointOSC.hpp"

namespace vantrel {

void QVScaleOSC::setScalePercent(double percent) {
    scalePercent_ = std::isfinite(percent) ? std::max(percent, kMinimumPercent) : 100;
}

FxOSCPoint QVScaleOSC::corner(int index, const QVOSCSpace& space) const {
    const FxOSCPoint c = space.canvasFromObject(center_);
    // kBasePoints is half a side: at 200 percent each edge lies 100 points from the centre.
    const double half = space.points(kBasePoints) * scalePercent_ / 100.0;
    constexpr int kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    return {c.x + kSigns[index][0] * half, c.y + kSigns[index][1] * half};
}

std::int32_t QVScaleOSC::hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    // Reaches 4 points beyond the drawn square on each side, to make the handle easier to grab.
    const double reach = space.points(kHandleHalfPoints + 4);
    for (int i = 0; i < 4; ++i) {
        const FxOSCPoint h = corner(i, space);
        if (std::fabs(canvasMouse.x - h.x) <= reach && std::fabs(canvasMouse.y - h.y) <= reach) return i + 1;
    }
    return 0;
}

void QVScaleOSC::draw(FxOSCDrawing& destination, std::int32_t activePart, const QVOSCSpace& space) const {
    std::vector<FxOSCPoint> frame;
    for (int i = 0; i < 4; ++i) frame.push_back(corner(i, space));
    // The wider outline goes first, so that it shows as a rim on both sides of the thin line drawn
    // over it.
    destination.strokePath(frame, true, QVOSCColors::handleOutline, space.points(3));
    destination.strokePath(frame, true, QVOSCColors::handle, space.points(1));
    const double half = space.points(kHandleHalfPoints);
    for (int i = 0; i < 4; ++i) {
        const FxOSCPoint h = frame[static_cast<std::size_t>(i)];
        const std::vector<FxOSCPoint> square = {
            {h.x - half, h.y - half}, {h.x + half, h.y - half}, {h.x + half, h.y + half}, {h.x - half, h.y + half}};
        destination.fillPolygon(square, activePart == i + 1 ? QVOSCColors::active : QVOSCColors::handle);
    }
}

void QVScaleOSC::beginDrag(std::int32_t part, FxOSCPoint canvasMouse, const QVOSCSpace& space) {
    dragPart_ = part >= 1 && part <= 4 ? part : 0;
    pressPercent_ = scalePercent_;
    pressDistance_ = QVDistance(canvasMouse, space.canvasFromObject(center_));
}

double QVScaleOSC::dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space) const {
    // A press exactly on the centre leaves no distance to divide by.
    if (dragPart_ == 0 || pressDistance_ <= 0) return scalePercent_;
    // A press 40 units from the centre at 100 percent and a pointer now at 60 give 150. Only
    // distance counts, not direction.
    double percent = pressPercent_ * QVDistance(canvasMouse, space.canvasFromObject(center_)) / pressDistance_;
    if (fxHasModifier(modifiers, FxModifierKeys::shift)) percent = std::round(percent / kSnapPercent) * kSnapPercent;
    return std::max(percent, kMinimumPercent);
}

}  // namespace vantrel
