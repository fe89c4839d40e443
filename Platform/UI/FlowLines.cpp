/*
 * Computes line breaks, total size and item positions for a wrapping layout from plain numbers.
 * Both the size and the placements start from the same line breaking, so they agree on the lines
 * when given the same width and spacing.
 */
#include "Platform/UI/FlowLines.hpp"

#include <algorithm>

namespace vantrel::FlowLines {

std::vector<Line> lines(const std::vector<Size>& items, double spacing, double maxWidth) {
    std::vector<Line> result;
    Line current;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const Size& item = items[index];
        if (!current.items.empty()) {
            // With spacing 10 and maxWidth 100, two items 40 wide make 90 and share a line; a
            // third would make 140 and starts a new one. The test is skipped for a line's first
            // item, so an oversized item still gets placed.
            if (current.width + spacing + item.width > maxWidth) {
                result.push_back(std::move(current));
                current = Line{};
            } else {
                current.width += spacing;
            }
        }
        current.items.push_back(index);
        current.width += item.width;
        current.height = std::max(current.height, item.height);
    }
    if (!current.items.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

Size size(const std::vector<Size>& items, double spacing, double lineSpacing, double maxWidth) {
    const auto broken = lines(items, spacing, maxWidth);
    if (broken.empty()) {
        return {0, 0};
    }
    double widest = 0;
    // There is one gap fewer than lines; the return above keeps size() - 1 from wrapping around at
    // zero.
    double height = lineSpacing * static_cast<double>(broken.size() - 1);
    for (const Line& line : broken) {
        widest = std::max(widest, line.width);
        height += line.height;
    }
    return {std::min(maxWidth, widest), height};
}

std::vector<Rect> placements(const std::vector<Size>& items, double spacing, double lineSpacing, const Rect& bounds,
                             Alignment alignment) {
    const bool centred = alignment == Alignment::centred;
    std::vector<Rect> result(items.size());
    double y = bounds.y;
    for (const Line& line : lines(items, spacing, bounds.width)) {
        double x = bounds.x + (centred ? std::max(0.0, (bounds.width - line.width) / 2) : 0.0);
        for (std::size_t index : line.items) {
            const Size& item = items[index];
            const double top = centred ? y + (line.height - item.height) / 2 : y;
            result[index] = {x, top, item.width, item.height};
            x += item.width + spacing;
        }
        y += line.height + lineSpacing;
    }
    return result;
}

}  // namespace vantrel::FlowLines
