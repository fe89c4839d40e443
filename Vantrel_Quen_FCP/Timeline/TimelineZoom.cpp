/*
 * Computes the zoomed document's size and the scroll position after a pinch, from its arguments
 * alone.
 */
#include "Vantrel_Quen_FCP/Timeline/TimelineZoom.hpp"

#include <algorithm>

namespace vantrel::TimelineZoom {

double documentWidth(double availableWidth, double zoom) { return std::max(availableWidth, availableWidth * zoom); }

double documentHeight(double availableHeight) { return availableHeight > 0 ? availableHeight : 36; }

Magnified magnify(double zoom, double factor, double anchorX, double availableWidth, double visibleLeft) {
    const double old = zoom;
    const double next = std::max(std::min(factor * old, kMaximum), kMinimum);
    const double width = next * availableWidth;
    const double oldWidth = old * availableWidth;
    // With 100 points available, zoom 2, factor 2, anchor 50 and scroll 20, the anchor moves to 50
    // / 200 * 400 = 100 and stays 30 from the left edge, giving 70.
    double left = oldWidth > 0 ? anchorX / oldWidth * width - (anchorX - visibleLeft) : 0;
    left = std::max(std::min(left, width - availableWidth), 0.0);
    return {next, left};
}

}  // namespace vantrel::TimelineZoom
