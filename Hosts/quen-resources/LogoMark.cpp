/*
 * Paints the mark back to front in 100-unit coordinates, which one scale maps to the requested
 * pixels, so the proportions are the same at every size.
 */
#include "Hosts/quen-resources/LogoMark.hpp"

#include <algorithm>

namespace vantrel {

RGBAImage drawLogoMark(std::uint32_t size) {
    size = std::max<std::uint32_t>(size, 16);
    VectorCanvas canvas(size, size);
    // Drawn on a 100-unit square.
    canvas.scale(size / 100.0, size / 100.0);

    canvas.roundedRectangle(2, 2, 96, 96, 22);
    canvas.setColor(0.29, 0.33, 0.86);
    canvas.fill();
    canvas.moveTo(27, 20);
    canvas.lineTo(50, 60);
    canvas.lineTo(73, 20);
    canvas.setColor(1, 1, 1);
    canvas.stroke(12, VectorCanvas::LineCap::round, VectorCanvas::LineJoin::round);

    // Three sound bars under the chevron, the middle one tallest.
    const double bars[][2] = {{38, 5}, {50, 8}, {62, 5}};
    // The middle bar runs from y 73 to 89 and the outer ones from 76 to 86, before the round caps.
    for (const auto& [x, halfHeight] : bars) {
        canvas.moveTo(x, 81 - halfHeight);
        canvas.lineTo(x, 81 + halfHeight);
    }
    canvas.setColor(1, 1, 1, 0.75);
    canvas.stroke(5, VectorCanvas::LineCap::round);

    return RGBAImage{size, size, canvas.rgba()};
}

}  // namespace vantrel
