/*
 * Hit-tests and draws the anchor mark in canvas units: the object position is mapped to the canvas
 * and sizes in points go through the space's points().
 */
#include "VantrelKit/QVAnchorOSC.hpp"

namespace vantrel {

bool QVAnchorOSC::hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    return QVDistance(canvasMouse, space.canvasFromObject(position_)) <= space.points(kHitRadiusPoints);
}

void QVAnchorOSC::draw(FxOSCDrawing& destination, bool hovered, bool active, const QVOSCSpace& space) const {
    const FxOSCPoint c = space.canvasFromObject(position_);
    // Active wins when the mark is also hovered.
    const FxColor color = active ? QVOSCColors::active : hovered ? QVOSCColors::hovered : QVOSCColors::handle;
    const double ring = space.points(kRingRadiusPoints);
    const double arm = space.points(kCrossArmPoints);
    const FxOSCPoint across[2] = {{c.x - arm, c.y}, {c.x + arm, c.y}};
    const FxOSCPoint down[2] = {{c.x, c.y - arm}, {c.x, c.y + arm}};
    // A dark under-stroke keeps the mark readable over light pictures.
    for (const auto& [tint, width] : {std::pair{QVOSCColors::handleOutline, 3.0}, std::pair{color, 1.5}}) {
        // The 3.0 outline goes first and the 1.5 stroke over it, leaving 0.75 of a point of
        // outline on either side.
        destination.strokePath(across, false, tint, space.points(width));
        destination.strokePath(down, false, tint, space.points(width));
        destination.strokeEllipse(c, ring, ring, tint, space.points(width));
    }
}

}  // namespace vantrel
