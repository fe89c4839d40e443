#pragma once

#include <functional>

#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"

namespace vantrel {

// One piece of a dashed rectangle: a dash or the gap after it, in surface units.
using SkorraMarqueePiece = std::function<void(bool isDash, double startX, double startY, double endX, double endY)>;

// Walks the edges of a marquee rectangle (corners on pixel centres; top, right, bottom, left) in
// alternating dashes and gaps, each edge starting with a dash, and hands every piece to `piece`.
// Edges shorter than 0.1 are skipped (a flat rectangle draws two edges); a rectangle with an edge
// that is not finite draws nothing; at most 4096 pieces per call. Any thread.
void SkorraPenMarqueeWalk(const SkorraMarqueePiece& piece, double dashLength, double gapLength,
                          SkorraSurfaceRect rect);

}  // namespace vantrel
