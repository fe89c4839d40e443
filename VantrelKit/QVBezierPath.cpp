/*
 * Keeps a path as one flat list of points, with contour starts and corner radii in separate
 * arrays. contourStarts_ holds the first index of each contour after the first, strictly
 * ascending, above 0 and below the point count; cornerRadii_ is either empty or as long as the
 * point list. Inserting and removing points updates all three together. setBezierPoints clears the
 * other two, so starts and radii have to be set after it.
 */
#include "VantrelKit/QVBezierPath.hpp"

#include <algorithm>

#include "VantrelKit/QVUUID.hpp"

namespace vantrel {

QVBezierPath::QVBezierPath() : layerID(QVMakeUUIDString()) {}

QVBezierPoint QVBezierPath::pointAtIndex(std::size_t index) const {
    return index < points_.size() ? points_[index] : QVBezierPoint{};
}

void QVBezierPath::setBezierPoints(std::span<const QVBezierPoint> points, bool closed) {
    points_.assign(points.begin(), points.end());
    closed_ = closed;
    // Old starts and radii index the points just replaced and would mean nothing for the new ones.
    contourStarts_.clear();
    cornerRadii_.clear();
}

void QVBezierPath::setLinearPositions(std::span<const QVFloat2> positions, bool closed) {
    std::vector<QVBezierPoint> points;
    points.reserve(positions.size());
    for (const QVFloat2& position : positions) {
        points.push_back(QVBezierPoint{position, {}, {}, kQVPointTypeCorner});
    }
    setBezierPoints(points, closed);
}

void QVBezierPath::insertAtIndex(std::size_t index, QVFloat2 position) {
    // An index past the end appends, and the point then joins the last contour.
    index = std::min(index, points_.size());
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(index), QVBezierPoint{position, {}, {}, 0});
    if (!cornerRadii_.empty()) {
        cornerRadii_.insert(cornerRadii_.begin() + static_cast<std::ptrdiff_t>(index), 0.0f);
    }
    // A point inserted at a contour's first index joins that contour.
    for (std::uint32_t& start : contourStarts_) {
        // With a start at 3, inserting at 3 leaves it there and the new point opens that contour;
        // inserting at 2 moves the start to 4.
        if (start > index) {
            ++start;
        }
    }
}

void QVBezierPath::removeAtIndex(std::size_t index) {
    if (index >= points_.size()) {
        return;
    }
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(index));
    if (!cornerRadii_.empty()) {
        cornerRadii_.erase(cornerRadii_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    std::vector<std::uint32_t> starts;
    for (std::uint32_t start : contourStarts_) {
        const std::uint32_t moved = start > index ? start - 1 : start;
        // A contour that lost its only point disappears.
        if (moved > 0 && moved < points_.size() && (starts.empty() || moved > starts.back())) {
            starts.push_back(moved);
        }
    }
    contourStarts_ = std::move(starts);
}

void QVBezierPath::moveAtIndex(std::size_t index, QVFloat2 position) {
    if (index < points_.size()) {
        // Handles are offsets from the position, so they follow the point without being changed.
        points_[index].position = position;
    }
}

void QVBezierPath::setInHandle(QVFloat2 handle, std::size_t index) {
    if (index < points_.size()) {
        points_[index].inHandle = handle;
    }
}

void QVBezierPath::setOutHandle(QVFloat2 handle, std::size_t index) {
    if (index < points_.size()) {
        points_[index].outHandle = handle;
    }
}

void QVBezierPath::setType(std::int32_t type, std::size_t index) {
    if (index < points_.size()) {
        points_[index].type = type;
    }
}

// Evaluates the cubic Bézier from one point to the other. The caller names both ends, so the
// closing segment can run from the last point to index 0. t is not clamped and does not measure
// distance: between corners at x = 0 and x = 10, t = 0.25 gives 1.5625, not 2.5.
QVFloat2 QVBezierPath::evaluatePointAtIndex(std::size_t index, std::size_t nextIndex, float t) const {
    if (index >= points_.size() || nextIndex >= points_.size()) {
        return {};
    }
    const QVBezierPoint& a = points_[index];
    const QVBezierPoint& b = points_[nextIndex];
    // Corner points have no handles: the segment is straight.
    const QVFloat2 c1 = a.type == kQVPointTypeSmooth
                            ? QVFloat2{a.position.x + a.outHandle.x, a.position.y + a.outHandle.y}
                            : a.position;
    const QVFloat2 c2 = b.type == kQVPointTypeSmooth
                            ? QVFloat2{b.position.x + b.inHandle.x, b.position.y + b.inHandle.y}
                            : b.position;
    const float u = 1.0f - t;
    const float w0 = u * u * u;
    const float w1 = 3.0f * u * u * t;
    const float w2 = 3.0f * u * t * t;
    const float w3 = t * t * t;
    return {w0 * a.position.x + w1 * c1.x + w2 * c2.x + w3 * b.position.x,
            w0 * a.position.y + w1 * c1.y + w2 * c2.y + w3 * b.position.y};
}

std::size_t QVBezierPath::contourCount() const {
    if (points_.empty()) {
        return 0;
    }
    return contourStarts_.size() + 1;
}

// With 7 points and starts {3, 5} the ranges are 0-2, 3-4 and 5-6. A contour that does not exist
// gives an empty default range.
QVIndexRange QVBezierPath::contourRangeAtIndex(std::size_t contour) const {
    if (contour >= contourCount()) {
        return {};
    }
    const std::size_t begin = contour == 0 ? 0 : contourStarts_[contour - 1];
    const std::size_t end = contour < contourStarts_.size() ? contourStarts_[contour] : points_.size();
    return {begin, end - begin};
}

// Entries that would break the order or the bounds are skipped, not reported: with 6 points, {0,
// 2, 2, 9, 4} becomes {2, 4}. The points must therefore be in place first.
void QVBezierPath::setContourStarts(std::span<const std::uint32_t> starts) {
    contourStarts_.clear();
    for (std::uint32_t start : starts) {
        if (start > 0 && start < points_.size() && (contourStarts_.empty() || start > contourStarts_.back())) {
            contourStarts_.push_back(start);
        }
    }
}

std::vector<QVBezierPath> QVBezierPath::splitContours() const {
    std::vector<QVBezierPath> parts;
    for (std::size_t contour = 0; contour < contourCount(); ++contour) {
        const QVIndexRange range = contourRangeAtIndex(contour);
        // Copying the whole path carries its other properties over; the layer id is then renewed
        // so that no two parts share one.
        QVBezierPath part = *this;
        part.layerID = QVMakeUUIDString();
        // The span views this path's points, not the copy's, so the assignment does not overwrite
        // its own source. It also clears the copied radii, hence their slice is set afterwards.
        part.setBezierPoints(std::span(points_).subspan(range.location, range.length), closed_);
        if (!cornerRadii_.empty()) {
            part.cornerRadii_.assign(cornerRadii_.begin() + static_cast<std::ptrdiff_t>(range.location),
                                     cornerRadii_.begin() + static_cast<std::ptrdiff_t>(range.location + range.length));
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

float QVBezierPath::cornerRadiusAtIndex(std::size_t index) const {
    return index < cornerRadii_.size() ? cornerRadii_[index] : 0.0f;
}

void QVBezierPath::setCornerRadius(float radius, std::size_t index) {
    if (index >= points_.size()) {
        return;
    }
    // The array is created when a radius is first set, with 0 for the other points.
    if (cornerRadii_.size() != points_.size()) {
        cornerRadii_.assign(points_.size(), 0.0f);
    }
    cornerRadii_[index] = radius;
}

// An array holding only zeros counts as having no radii.
bool QVBezierPath::hasCornerRadii() const {
    return std::any_of(cornerRadii_.begin(), cornerRadii_.end(), [](float radius) { return radius > 0.0f; });
}

std::optional<QVShape> QVBezierPath::rectShape() const {
    if (shape && shape->kind == QVShape::Kind::rect) {
        return shape;
    }
    return std::nullopt;
}

// Handles need no shift because they are relative. The offsets are narrowed to float once, so
// points and shape box move by the same amounts.
void QVBezierPath::translateBy(double dx, double dy) {
    const auto fx = static_cast<float>(dx);
    const auto fy = static_cast<float>(dy);
    for (QVBezierPoint& point : points_) {
        point.position.x += fx;
        point.position.y += fy;
    }
    // The shape box travels with the points, so an image or a parametric shape moves as a whole.
    if (shape) {
        shape->min.x += fx;
        shape->min.y += fy;
        shape->max.x += fx;
        shape->max.y += fy;
    }
}

}  // namespace vantrel
