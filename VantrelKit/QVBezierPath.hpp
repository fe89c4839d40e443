#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VantrelKit/QVBezierPoint.hpp"
#include "VantrelKit/QVMorphSnapshot.hpp"

namespace vantrel {

// A parametric shape of a layer: a rectangle or an ellipse inside the box from `min` to `max`
// (layer space). An image layer's picture rectangle is a rectangle shape.
struct QVShape {
    enum class Kind : std::uint8_t { rect = 1, ellipse = 2 };
    Kind kind = Kind::rect;
    QVFloat2 min;
    QVFloat2 max;
    friend bool operator==(const QVShape&, const QVShape&) = default;
};

struct QVIndexRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const QVIndexRange&, const QVIndexRange&) = default;
};

// One layer of the drawing plug-in: a vector path, an image or a group, with its static style,
// static transform and optional own timeline (`animationJSON`, the JSON of a QVTimeline). Layers
// live in a flat list, front to back; groups are layers with `isGroup` named by `groupID`, and
// members name their group in `parentGroupID`. A layer is a value: copies are independent (shape
// snapshots are immutable and shared). A new layer gets a fresh `layerID`.
//
// Points sit in contours: the first contour starts at point 0 and each further contour at one of
// the contour starts (strictly increasing, each inside the points). Corner radii are one per point
// or none at all. Index arguments outside the points are ignored (a read gives a zero point).
//
// Not synchronised: use a layer from one thread at a time.
class QVBezierPath {
public:
    QVBezierPath();

    // Identity and structure.
    std::string layerID;
    std::string name;
    bool isGroup = false;
    std::string groupID;
    std::string parentGroupID;
    bool isImage = false;
    std::string imagePath;
    bool hidden = false;
    bool locked = false;
    std::string animationJSON;

    // Static transform (groups use it as their rest position).
    bool transformEnabled = false;
    float translateX = 0.0f;
    float translateY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotationZ = 0.0f;
    float anchorX = 0.5f;
    float anchorY = 0.5f;

    // Static style: the values where no lane of the layer's timeline overrides them.
    float opacity = 1.0f;
    bool strokeEnabled = true;
    float strokeWidth = 20.0f;
    float endWidth = 0.0f;
    float strokeR = 1.0f;
    float strokeG = 1.0f;
    float strokeB = 1.0f;
    std::uint8_t strokeColorMode = 0;
    std::uint8_t lineCap = 0;
    std::uint8_t lineJoin = 0;
    std::uint8_t strokeStyle = 0;
    float dashLength = 20.0f;
    float dashGap = 10.0f;
    float dotGap = 10.0f;
    float marchingAntsSpeed = 0.0f;
    std::uint8_t startMarker = 0;
    std::uint8_t endMarker = 0;
    float startMarkerSize = 3.0f;
    float endMarkerSize = 3.0f;
    float drawOnStart = 0.0f;
    float drawOnEnd = 1.0f;
    float drawOnOrigin = 0.0f;
    bool fillEnabled = false;
    float fillR = 1.0f;
    float fillG = 1.0f;
    float fillB = 1.0f;
    std::uint8_t fillColorMode = 0;
    float fillTint = 1.0f;
    std::uint8_t sketchFillStyle = 0;
    float sketchFillGap = 25.0f;
    float sketchFillWeight = 3.0f;
    float sketchFillAngle = -41.0f;
    bool sketchEnabled = false;
    float sketchRoughness = 1.0f;
    float sketchBowing = 1.0f;
    std::uint8_t sketchStrokes = 1;
    std::uint32_t sketchSeed = 1;

    // Parametric shape, shape-keypose geometry and morph targets.
    std::optional<QVShape> shape;
    QVMorphSnapshotRef geometrySnapshot;
    std::vector<QVMorphSnapshotRef> morphTargets;

    // Geometry.
    std::size_t count() const { return points_.size(); }
    QVBezierPoint pointAtIndex(std::size_t index) const;
    const std::vector<QVBezierPoint>& points() const { return points_; }
    void setBezierPoints(std::span<const QVBezierPoint> points, bool closed);
    void setLinearPositions(std::span<const QVFloat2> positions, bool closed);
    void insertAtIndex(std::size_t index, QVFloat2 position);
    void removeAtIndex(std::size_t index);
    void moveAtIndex(std::size_t index, QVFloat2 position);
    void setInHandle(QVFloat2 handle, std::size_t index);
    void setOutHandle(QVFloat2 handle, std::size_t index);
    void setType(std::int32_t type, std::size_t index);
    // The point at t (0..1) on the cubic segment from one point to the next.
    QVFloat2 evaluatePointAtIndex(std::size_t index, std::size_t nextIndex, float t) const;
    bool closed() const { return closed_; }
    void setClosed(bool closed) { closed_ = closed; }
    std::size_t contourCount() const;
    QVIndexRange contourRangeAtIndex(std::size_t contour) const;
    // The first point of each contour after the first; 0 and invalid or unordered entries are dropped.
    void setContourStarts(std::span<const std::uint32_t> starts);
    const std::vector<std::uint32_t>& contourStarts() const { return contourStarts_; }
    std::vector<QVBezierPath> splitContours() const;
    float cornerRadiusAtIndex(std::size_t index) const;
    void setCornerRadius(float radius, std::size_t index);
    bool hasCornerRadii() const;
    const std::vector<float>& cornerRadii() const { return cornerRadii_; }
    // The shape when it is a rectangle.
    std::optional<QVShape> rectShape() const;
    // Moves every point, and the shape box with them.
    void translateBy(double dx, double dy);

    // The layer list as bytes and back. Reading checks every length against the bytes it has and
    // gives nothing for bytes it cannot read whole (wrong magic, unknown version, truncated or
    // inconsistent records); it never reads past the end.
    static std::vector<std::uint8_t> blobFromPaths(std::span<const QVBezierPath> paths);
    static std::optional<std::vector<QVBezierPath>> pathsFromBlob(std::span<const std::uint8_t> blob);
    // One layer as bytes and back (a deep copy through its stored form).
    std::vector<std::uint8_t> dataRepresentation() const;
    static std::optional<QVBezierPath> pathWithData(std::span<const std::uint8_t> data);

    // Layers are equal when their stored forms are.
    friend bool operator==(const QVBezierPath& a, const QVBezierPath& b);

private:
    friend class QVBezierPathCoder;
    std::vector<QVBezierPoint> points_;
    std::vector<std::uint32_t> contourStarts_;
    std::vector<float> cornerRadii_;
    bool closed_ = false;
};

}  // namespace vantrel
