#pragma once

#include <cstdint>
#include <optional>

#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"

namespace vantrel {

enum class SkorraShapeKind : std::int64_t { rectangle = 0, ellipse = 1 };

// The shape tool: a drag draws out a new rectangle or ellipse layer (Shift makes it square on
// screen, Option draws it from its centre), inserted on top and selected. The shape is stored as
// plain anchors (four corners, or four smooth points), so it edits like any pen path. A click
// without a drag of 3 units creates nothing. The surface sets the kind before each mouse-down and
// owns the tool. Main thread.
class SkorraShapeController {
public:
    explicit SkorraShapeController(SkorraPenSurface& surface) : surface_(surface) {}

    bool mouseDown(double x, double y, std::uint64_t modifiers);
    void mouseDragged(double x, double y, std::uint64_t modifiers);
    void mouseUp();
    // The outline and anchors of the shape being drawn.
    void draw();

    SkorraShapeKind kind() const { return kind_; }
    void setKind(SkorraShapeKind kind) { kind_ = kind; }
    bool dragging() const { return dragging_; }

private:
    struct Box {
        simd::float2 min;
        simd::float2 max;
    };
    Box box() const;
    std::optional<QVBezierPath> buildShape() const;

    SkorraPenSurface& surface_;
    bool dragging_ = false;
    bool grew_ = false;
    simd::float2 startObj_;
    simd::float2 curObj_;
    SkorraSurfacePoint startSurf_;
    std::uint64_t mods_ = 0;
    SkorraShapeKind kind_ = SkorraShapeKind::rectangle;
};

// The shape layer for a box in object space: four corner anchors (rectangle) or four smooth anchors
// (ellipse), closed, named "Rectangle" or "Ellipse" (localized), stroked red, 20 wide. Nothing when
// the box is narrower or flatter than 1e-5.
std::optional<QVBezierPath> SkorraMakeShapeLayer(SkorraShapeKind kind, simd::float2 min, simd::float2 max);

}  // namespace vantrel
