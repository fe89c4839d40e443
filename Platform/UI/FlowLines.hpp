#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace vantrel {

// The arithmetic of the wrapping layout: items at their ideal sizes, left to right, a new line when
// the next item would not fit; lines either centred with each item centred in its line (the
// extension's controls) or starting at the leading edge with items along their line's top (chips of
// the AI panel). Sizes in points. Pure; any thread.
namespace FlowLines {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

struct Line {
    std::vector<std::size_t> items;  // positions among the items, in order
    double width = 0;                // item widths plus the spacing between neighbours
    double height = 0;               // the tallest item
};

enum class Alignment { centred, leading };

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Breaks the items into lines no wider than maxWidth; an item wider than that stands alone on its
// own line, unshrunk. A line exactly maxWidth wide is kept.
std::vector<Line> lines(const std::vector<Size>& items, double spacing, double maxWidth);

// The size the layout needs: as wide as its widest line but no wider than maxWidth, as tall as its
// lines with lineSpacing between them. Zero for no items.
Size size(const std::vector<Size>& items, double spacing, double lineSpacing, double maxWidth);

// Where each item goes inside the bounds, in item order: lines from the top. Centred lines (a line
// wider than the bounds starts at the left edge) hold each item centred vertically; leading lines
// start at the left edge and hold each item at their top.
std::vector<Rect> placements(const std::vector<Size>& items, double spacing, double lineSpacing, const Rect& bounds,
                             Alignment alignment = Alignment::centred);

}  // namespace FlowLines

}  // namespace vantrel
