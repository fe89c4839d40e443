/*
 * Hit-tests, draws and drags a box with eight handles, and converts its rectangle to and from a
 * four-number crop model. Parts are numbered 0 for none, 1 for the body and 2 to 9 for handles 0
 * to 7. The rectangle is kept in object space, where the canvas spans 0 to 1, and its corners are
 * converted to canvas space for hit tests and drawing. A drag starts with beginDrag, which saves
 * the rectangle and mouse; dragTo then works from that saved state and returns a rectangle without
 * storing it, which is the job of setRect.
 */
#include "VantrelKit/QVBoxOSC.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VantrelKit/QVPointOSC.hpp"

namespace vantrel {

namespace {

// Which edges handle k moves: -1 the min edge, +1 the max edge, 0 neither.
struct HandleEdges {
    int x, y;
};
// Runs round the box from the min-min corner: even indices are corners, odd ones are side middles.
// Hit-testing, drawing and dragging share this order, so part 5 is handle 3, the middle of the max
// x side.
constexpr HandleEdges kHandleEdges[8] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

QVObjectRect ordered(QVObjectRect r) {
    if (r.minX > r.maxX) std::swap(r.minX, r.maxX);
    if (r.minY > r.maxY) std::swap(r.minY, r.maxY);
    return r;
}

}  // namespace

FxOSCPoint QVBoxOSC::handlePositionForIndex(int index, FxOSCPoint topRight, FxOSCPoint bottomLeft) {
    const double midX = (topRight.x + bottomLeft.x) / 2, midY = (topRight.y + bottomLeft.y) / 2;
    // An index outside the table gives the centre of the box.
    if (index < 0 || index > 7) return {midX, midY};
    const HandleEdges edges = kHandleEdges[index];
    return {edges.x < 0 ? bottomLeft.x : edges.x > 0 ? topRight.x : midX,
            edges.y < 0 ? bottomLeft.y : edges.y > 0 ? topRight.y : midY};
}

void QVBoxOSC::setRect(QVObjectRect rect) {
    // A NaN or infinite edge leaves the previous rectangle in place.
    if (!std::isfinite(rect.minX) || !std::isfinite(rect.minY) || !std::isfinite(rect.maxX) || !std::isfinite(rect.maxY)) {
        return;
    }
    rect_ = ordered(rect);
}

std::int32_t QVBoxOSC::hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    const FxOSCPoint bottomLeft = space.canvasFromObject({rect_.minX, rect_.minY});
    const FxOSCPoint topRight = space.canvasFromObject({rect_.maxX, rect_.maxY});
    // Distance is the larger of the x and y offsets, so the reach forms a square around each
    // handle, like its drawn shape.
    const double reach = space.points(kHandleHalfPoints + 4 + hitPaddingPoints_);
    // The nearest handle within reach, so small boxes still offer their corners.
    int best = -1;
    double bestDistance = reach;
    for (int k = 0; k < 8; ++k) {
        const FxOSCPoint handle = handlePositionForIndex(k, topRight, bottomLeft);
        const double distance = std::max(std::fabs(canvasMouse.x - handle.x), std::fabs(canvasMouse.y - handle.y));
        // A handle exactly at the reach still counts, and on a tie the later index wins.
        if (distance <= bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    if (best >= 0) return 2 + best;
    const double padding = space.points(hitPaddingPoints_);
    // Sorted again because the conversion to canvas space may flip an axis.
    const double left = std::min(bottomLeft.x, topRight.x), right = std::max(bottomLeft.x, topRight.x);
    const double bottom = std::min(bottomLeft.y, topRight.y), top = std::max(bottomLeft.y, topRight.y);
    const bool inside = canvasMouse.x >= left - padding && canvasMouse.x <= right + padding &&
                        canvasMouse.y >= bottom - padding && canvasMouse.y <= top + padding;
    return inside && bodyMoves_ ? 1 : 0;
}

void QVBoxOSC::draw(FxOSCDrawing& destination, std::int32_t hoveredPart, std::int32_t activePart,
                    const std::string& readout, const QVOSCSpace& space) const {
    const FxOSCPoint bottomLeft = space.canvasFromObject({rect_.minX, rect_.minY});
    const FxOSCPoint topRight = space.canvasFromObject({rect_.maxX, rect_.maxY});
    const std::vector<FxOSCPoint> outline = {
        bottomLeft, {topRight.x, bottomLeft.y}, topRight, {bottomLeft.x, topRight.y}};
    const FxColor body = activePart == 1 ? QVOSCColors::active : hoveredPart == 1 ? QVOSCColors::hovered
                                                                                   : QVOSCColors::handle;
    // The wider outline goes first, so that it shows as a rim on both sides of the thinner line
    // drawn over it.
    destination.strokePath(outline, true, QVFaded(QVOSCColors::handleOutline, ghostAlpha_), space.points(3));
    destination.strokePath(outline, true, QVFaded(body, ghostAlpha_), space.points(1));
    const double half = space.points(kHandleHalfPoints);
    for (int k = 0; k < 8; ++k) {
        const FxOSCPoint h = handlePositionForIndex(k, topRight, bottomLeft);
        const FxColor fill = activePart == 2 + k    ? QVOSCColors::active
                             : hoveredPart == 2 + k ? QVOSCColors::hovered
                                                    : QVOSCColors::handle;
        const std::vector<FxOSCPoint> square = {
            {h.x - half, h.y - half}, {h.x + half, h.y - half}, {h.x + half, h.y + half}, {h.x - half, h.y + half}};
        destination.fillPolygon(square, QVFaded(fill, ghostAlpha_));
        destination.strokePath(square, true, QVFaded(QVOSCColors::handleOutline, ghostAlpha_), space.points(1));
    }
    if (!readout.empty()) {
        destination.drawText({topRight.x + half * 2, topRight.y + half * 2}, readout,
                             QVFaded(QVOSCColors::handle, ghostAlpha_), 11);
    }
}

void QVBoxOSC::beginDrag(std::int32_t part, FxOSCPoint canvasMouse, const QVOSCSpace& space) {
    // An unknown part becomes 0, which makes dragTo return the current rectangle unchanged.
    dragPart_ = part >= 1 && part <= 9 ? part : 0;
    pressRect_ = rect_;
    pressMouse_ = space.objectFromCanvas(canvasMouse);
}

QVObjectRect QVBoxOSC::dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space) const {
    if (dragPart_ == 0) return rect_;
    const FxOSCPoint mouse = space.objectFromCanvas(canvasMouse);
    // Measured from the press, not from the last mouse event, so rounding does not build up and a
    // limited drag recovers when the mouse comes back.
    const double dx = mouse.x - pressMouse_.x, dy = mouse.y - pressMouse_.y;
    QVObjectRect r = pressRect_;
    const double width = r.maxX - r.minX, height = r.maxY - r.minY;
    if (dragPart_ == 1) {
        double moveX = dx, moveY = dy;
        if (!allowsOutsideCanvas_) {
            moveX = std::clamp(moveX, -r.minX, 1 - r.maxX);
            moveY = std::clamp(moveY, -r.minY, 1 - r.maxY);
        }
        return {r.minX + moveX, r.minY + moveY, r.maxX + moveX, r.maxY + moveY};
    }
    const HandleEdges edges = kHandleEdges[dragPart_ - 2];
    const bool fromCentre = fxHasModifier(modifiers, FxModifierKeys::option);
    const double centreX = (r.minX + r.maxX) / 2, centreY = (r.minY + r.maxY) / 2;
    auto moveEdge = [&](int side, double& low, double& high, double delta, double centre) {
        if (side < 0) {
            // The moving edge stops kMinimumSize short of the other, so a drag cannot turn the box
            // over. With option, the opposite edge mirrors it about the press centre: edges 0.2
            // and 0.6 with a delta of 0.1 become 0.3 and 0.5.
            low = std::min(low + delta, high - kMinimumSize);
            if (fromCentre) high = std::max(2 * centre - low, low + kMinimumSize);
        } else if (side > 0) {
            high = std::max(high + delta, low + kMinimumSize);
            if (fromCentre) low = std::min(2 * centre - high, high - kMinimumSize);
        }
    };
    moveEdge(edges.x, r.minX, r.maxX, dx, centreX);
    moveEdge(edges.y, r.minY, r.maxY, dy, centreY);
    if (fxHasModifier(modifiers, FxModifierKeys::shift) && edges.x != 0 && edges.y != 0 && width > 0 && height > 0) {
        // Keep the press proportions: the larger relative change wins, anchored at the far corner.
        const double scale = std::max((r.maxX - r.minX) / width, (r.maxY - r.minY) / height);
        const double newWidth = width * scale, newHeight = height * scale;
        // Taken from pressRect_, since the edges in r have already moved.
        const double anchorX = fromCentre ? centreX : edges.x < 0 ? pressRect_.maxX : pressRect_.minX;
        const double anchorY = fromCentre ? centreY : edges.y < 0 ? pressRect_.maxY : pressRect_.minY;
        if (fromCentre) {
            r = {anchorX - newWidth / 2, anchorY - newHeight / 2, anchorX + newWidth / 2, anchorY + newHeight / 2};
        } else {
            r.minX = edges.x < 0 ? anchorX - newWidth : anchorX;
            r.maxX = edges.x < 0 ? anchorX : anchorX + newWidth;
            r.minY = edges.y < 0 ? anchorY - newHeight : anchorY;
            r.maxY = edges.y < 0 ? anchorY : anchorY + newHeight;
        }
    }
    if (!allowsOutsideCanvas_) {
        // The min edges go first and leave room for kMinimumSize, because the limits of the max
        // edges depend on them.
        r.minX = std::clamp(r.minX, 0.0, 1.0 - kMinimumSize);
        r.minY = std::clamp(r.minY, 0.0, 1.0 - kMinimumSize);
        r.maxX = std::clamp(r.maxX, r.minX + kMinimumSize, 1.0);
        r.maxY = std::clamp(r.maxY, r.minY + kMinimumSize, 1.0);
    }
    return r;
}

// Gives width, height and the centre's offset from 0.5, with y negated. Example: x 0.2 to 0.6 and
// y 0.5 to 0.9 give 0.4, 0.4, -0.1 and -0.2.
std::array<double, 4> QVCropModelFromRect(const QVObjectRect& rect) {
    return {rect.maxX - rect.minX, rect.maxY - rect.minY, (rect.minX + rect.maxX) / 2 - 0.5,
            0.5 - (rect.minY + rect.maxY) / 2};
}

// The inverse of QVCropModelFromRect. Missing entries count as size 1 and offset 0, so an empty
// model gives the full 0 to 1 box.
QVObjectRect QVRectFromCropModel(const std::vector<double>& model) {
    const double width = model.size() > 0 ? model[0] : 1;
    const double height = model.size() > 1 ? model[1] : 1;
    const double offsetX = model.size() > 2 ? model[2] : 0;
    const double offsetY = model.size() > 3 ? model[3] : 0;
    const double cx = 0.5 + offsetX, cy = 0.5 - offsetY;
    return {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
}

// percent takes precedence over whole and adds the sign without scaling: 50 and 25 give "50% x
// 25%". With neither set, 0.5 prints as "0.50".
std::string QVBoxOSCReadoutString(const std::vector<double>& values, bool percent, bool whole) {
    std::string text;
    for (const double value : values) {
        char part[32];
        if (percent) {
            std::snprintf(part, sizeof part, "%.0f%%", value);
        } else if (whole) {
            std::snprintf(part, sizeof part, "%.0f", value);
        } else {
            std::snprintf(part, sizeof part, "%.2f", value);
        }
        if (!text.empty()) text += " x ";
        text += part;
    }
    return text;
}

}  // namespace vantrel
