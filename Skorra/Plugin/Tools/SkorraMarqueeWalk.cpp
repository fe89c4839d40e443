/*
 * Splits the outline of a rectangle into dash and gap pieces and passes them to a callback in
 * walking order, keeping no state between calls.
 */
#include "Skorra/Plugin/Tools/SkorraMarqueeWalk.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

void SkorraPenMarqueeWalk(const SkorraMarqueePiece& piece, double dashLength, double gapLength,
                          SkorraSurfaceRect rect) {
    const double minX = rect.x;
    const double minY = rect.y;
    const double maxX = rect.x + rect.width;
    const double maxY = rect.y + rect.height;
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) return;
    // Moves each side to the centre of the pixel it falls in: 10.2 and 13.9 become 10.5 and 13.5,
    // an edge of length 3.
    const double x0 = std::floor(minX) + 0.5;
    const double y0 = std::floor(minY) + 0.5;
    const double x1 = std::floor(maxX) + 0.5;
    const double y1 = std::floor(maxY) + 0.5;
    const double corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};

    constexpr int kMaxPieces = 4096;
    int pieces = 0;
    for (int edge = 0; edge < 4 && pieces < kMaxPieces; ++edge) {
        const double sx = corners[edge][0];
        const double sy = corners[edge][1];
        const double dx = corners[edge + 1][0] - sx;
        const double dy = corners[edge + 1][1] - sy;
        const double length = std::hypot(dx, dy);
        if (length < 0.1) continue;
        const double ux = dx / length;
        const double uy = dy / length;
        bool dash = true;
        // With a dash of 4 and a gap of 3, an edge of 10 gives 0-4, 4-7 and 7-10, the last piece
        // cut at the corner. The piece limit also ends the loop when both lengths are zero, as p
        // then stays put.
        for (double p = 0; p < length && pieces < kMaxPieces; dash = !dash) {
            const double end = std::min(p + (dash ? dashLength : gapLength), length);
            piece(dash, sx + ux * p, sy + uy * p, sx + ux * end, sy + uy * end);
            ++pieces;
            p = end;
        }
    }
}

}  // namespace vantrel
