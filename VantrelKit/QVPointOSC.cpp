/*
 * Draws a point knob, tests the pointer against it and turns a drag into object points. Sizes
 * start as screen points and go through the space passed to each call, while the drag state stays
 * in object space. A drag begins with beginDrag, which stores the knob's place and its offset from
 * the pointer; dragTo only reads these, so each result depends on the current pointer and not on
 * earlier moves.
 */
#include "VantrelKit/QVPointOSC.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vantrel {

// Multiplies the alpha the colour already has: an outline at 0.6 faded by 0.5 ends at 0.3.
FxColor QVFaded(FxColor color, double alpha) {
    color.alpha *= std::clamp(alpha, 0.0, 1.0);
    return color;
}

// A non-finite alpha counts as fully shown, since std::clamp would let NaN through.
void QVPointOSC::setGhostAlpha(double alpha) { ghostAlpha_ = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0; }

bool QVPointOSC::hitTest(FxOSCPoint canvasMouse, FxOSCPoint canvasPosition, const QVOSCSpace& space) const {
    return QVDistance(canvasMouse, canvasPosition) <= space.points(kHitRadiusPoints);
}

// The outline goes under the fill and reaches one point further, which leaves a thin rim visible.
// Being dragged takes precedence over being hovered.
void QVPointOSC::drawAtCanvasPosition(FxOSCDrawing& destination, FxOSCPoint center, bool hovered, bool active,
                                      const QVOSCSpace& space) const {
    const double radius = space.points(kKnobRadiusPoints);
    const FxColor fill =
        QVFaded(active ? QVOSCColors::active : hovered ? QVOSCColors::hovered : QVOSCColors::handle, ghostAlpha_);
    const FxColor outline = QVFaded(QVOSCColors::handleOutline, ghostAlpha_);
    const double line = space.points(1);
    switch (style_) {
    case Style::round:
        destination.fillEllipse(center, radius + line, radius + line, outline);
        destination.fillEllipse(center, radius, radius, fill);
        break;
    case Style::square: {
        auto square = [&](double half) {
            return std::vector<FxOSCPoint>{{center.x - half, center.y - half},
                                           {center.x + half, center.y - half},
                                           {center.x + half, center.y + half},
                                           {center.x - half, center.y + half}};
        };
        destination.fillPolygon(square(radius + line), outline);
        destination.fillPolygon(square(radius), fill);
        break;
    }
    // Seventeen points run from 0.15 pi to 0.85 pi (27 to 153 degrees) at 2.2 knob radii, centred
    // on the positive y direction.
    case Style::arc: {
        destination.fillEllipse(center, radius, radius, fill);
        std::vector<FxOSCPoint> arc;
        const double arcRadius = radius * 2.2;
        for (int i = 0; i <= 16; ++i) {
            const double angle = std::numbers::pi * (0.15 + 0.7 * i / 16.0);
            arc.push_back({center.x + arcRadius * std::cos(angle), center.y + arcRadius * std::sin(angle)});
        }
        destination.strokePath(arc, false, fill, space.points(1.5));
        break;
    }
    case Style::hollow:
        destination.strokeEllipse(center, radius + line, radius + line, outline, space.points(3));
        destination.strokeEllipse(center, radius, radius, fill, space.points(1.5));
        break;
    }
}

// With the knob at x 0.50 and the press at 0.48 the offset is 0.02, so a pointer at 0.60 later
// puts the knob at 0.62.
void QVPointOSC::beginDrag(FxOSCPoint canvasMouse, FxOSCPoint objectPosition, const QVOSCSpace& space) {
    const FxOSCPoint mouse = space.objectFromCanvas(canvasMouse);
    pressObject_ = objectPosition;
    pressOffset_ = {objectPosition.x - mouse.x, objectPosition.y - mouse.y};
    dragging_ = true;
}

FxOSCPoint QVPointOSC::dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space) const {
    const FxOSCPoint mouse = space.objectFromCanvas(canvasMouse);
    if (!dragging_) return mouse;
    FxOSCPoint point{mouse.x + pressOffset_.x, mouse.y + pressOffset_.y};
    if (fxHasModifier(modifiers, FxModifierKeys::shift)) {
        // Compare the moves on screen, so a wide frame does not favour x.
        const double dx = std::fabs(point.x - pressObject_.x) * space.canvasWidth();
        const double dy = std::fabs(point.y - pressObject_.y) * space.canvasHeight();
        // On a 1920 by 1080 canvas, moves of 0.10 and 0.15 weigh 192 and 162, so y is held. A tie
        // also holds y. The choice is made anew on each call, so the axis can change during a
        // drag.
        if (dx >= dy) {
            point.y = pressObject_.y;
        } else {
            point.x = pressObject_.x;
        }
    }
    return point;
}

}  // namespace vantrel
