#pragma once

namespace vantrel {

// The timeline's zoom: a factor from 1 to 500 that widens the document, a pinch keeping the time
// under the pointer where it is on screen. Pure; any thread.
namespace TimelineZoom {

constexpr double kMinimum = 1;
constexpr double kMaximum = 500;

// The document's size for the space offered: as wide as the space times the zoom (never
// narrower than the space), and as high as offered, or 36 points when offered nothing.
double documentWidth(double availableWidth, double zoom);
double documentHeight(double availableHeight);

struct Magnified {
    double zoom = 1;
    double visibleLeft = 0;  // the document's new scroll position
};
// A pinch by `factor` at `anchorX` (document coordinates) with the document scrolled to
// `visibleLeft`: the new zoom, limited to 1…500, and the scroll position that keeps the anchor's
// time under the pointer, limited to the document.
Magnified magnify(double zoom, double factor, double anchorX, double availableWidth, double visibleLeft);

}  // namespace TimelineZoom

}  // namespace vantrel
