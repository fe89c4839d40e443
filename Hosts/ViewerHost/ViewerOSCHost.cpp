/*
 * Answers a control's questions about position and size from the one geometry_ that setGeometry
 * stores. A point is converted in two steps, first into object space and then out to the target
 * space, so each space needs one formula per direction and not one per pair of spaces. Zoom and
 * screen position are worked out from the same values on every call, so they are as current as the
 * last setGeometry.
 */
#include "Hosts/ViewerHost/ViewerOSCHost.hpp"

namespace vantrel {

namespace {

// Every space goes through object space: canvas <-> object uses the frame rectangle, document <->
// object the frame's own pixels about its centre.
void toObject(const ViewerOSCHost::Geometry& g, FxDrawingCoordinates from, double x, double y, double& ox,
              double& oy) {
    switch (from) {
    case FxDrawingCoordinates::canvas:
        // A frame of zero width or height has no inverse mapping; that axis gives 0 instead of
        // dividing by zero.
        ox = g.frameWidth != 0 ? (x - g.frameX) / g.frameWidth : 0;
        oy = g.frameHeight != 0 ? (y - g.frameY) / g.frameHeight : 0;
        return;
    case FxDrawingCoordinates::document:
        ox = g.objectWidth != 0 ? x / g.objectWidth + 0.5 : 0;
        oy = g.objectHeight != 0 ? y / g.objectHeight + 0.5 : 0;
        return;
    case FxDrawingCoordinates::object: ox = x; oy = y; return;
    }
}

void fromObject(const ViewerOSCHost::Geometry& g, FxDrawingCoordinates to, double ox, double oy, double& x,
                double& y) {
    switch (to) {
    case FxDrawingCoordinates::canvas:
        x = g.frameX + ox * g.frameWidth;
        y = g.frameY + oy * g.frameHeight;
        return;
    case FxDrawingCoordinates::document:
        x = (ox - 0.5) * g.objectWidth;
        y = (oy - 0.5) * g.objectHeight;
        return;
    case FxDrawingCoordinates::object: x = ox; y = oy; return;
    }
}

}  // namespace

// Example: document x 480 in an object 1920 wide gives ox 0.75; with the frame at canvas x 100 and
// 400 wide, that is canvas x 400.
void ViewerOSCHost::convertPoint(FxDrawingCoordinates from, double fromX, double fromY, FxDrawingCoordinates to,
                                 double& toX, double& toY) const {
    double ox = 0, oy = 0;
    toObject(geometry_, from, fromX, fromY, ox, oy);
    fromObject(geometry_, to, ox, oy, toX, toY);
}

void ViewerOSCHost::canvasSize(double& width, double& height) const {
    width = geometry_.canvasWidth;
    height = geometry_.canvasHeight;
}

void ViewerOSCHost::objectSize(double& width, double& height) const {
    width = geometry_.objectWidth;
    height = geometry_.objectHeight;
}

double ViewerOSCHost::canvasZoom() const {
    // A frame 1920 pixels wide drawn 960 wide gives 50; without an object width the answer is 100.
    return geometry_.objectWidth > 0 ? 100.0 * geometry_.frameWidth / geometry_.objectWidth : 100.0;
}

bool ViewerOSCHost::screenPointFromCanvas(double canvasX, double canvasY, double& screenX, double& screenY) const {
    // Off screen the outputs stay untouched, so callers must test the result before using them.
    if (!geometry_.onScreen) return false;
    const double scale = geometry_.backingScale > 0 ? geometry_.backingScale : 1;
    // Canvas units are device pixels and the screen position is in points: at scale 2, canvas x
    // 200 lies 100 points right of screenX.
    screenX = geometry_.screenX + canvasX / scale;
    screenY = geometry_.screenY + canvasY / scale;
    return true;
}

}  // namespace vantrel
