/*
 * Lays a row of toolbar items out from an anchor, finds which one a point hits and paints them.
 * The item widths add up to the capsule's frame, the button rectangles are measured from that
 * frame, and hit-testing and drawing both use those rectangles, so the spot that lights up is the
 * spot that answers a click. No layout is cached: a change to the items, scale or anchor takes
 * effect on the next call.
 */
#include "VantrelKit/QVToolbar.hpp"

#include <cmath>

namespace vantrel {

namespace {
constexpr FxColor kCapsule{0.12, 0.12, 0.12, 0.86};
constexpr FxColor kActive{0.04, 0.52, 1.0, 1.0};
constexpr FxColor kHovered{1, 1, 1, 0.14};
constexpr FxColor kIcon{1, 1, 1, 0.92};
constexpr FxColor kLabel{1, 1, 1, 0.6};

std::vector<FxOSCPoint> rectanglePoints(const QVToolbar::Rect& r) {
    return {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
}
}  // namespace

// At scale 1 a plain button is 26 wide, one with a shown shortcut label 38 and a separator 9; at
// scale 2 they are 52, 76 and 18.
double QVToolbar::itemWidth(const QVToolbarItem& item) const {
    if (item.isSeparator()) return kSeparatorPoints * uiScale_;
    // A shortcut label needs room beside the icon unless the capsule is compact.
    const double extra = !compact_ && !item.shortcutLabel.empty() ? 12 : 0;
    return (kButtonPoints + extra) * uiScale_;
}

// Two unlabelled buttons with a separator between them, at scale 1, give 8 + 26 + 9 + 26 = 69 wide
// and 26 + 8 = 34 high.
QVToolbar::Rect QVToolbar::toolbarFrame() const {
    double width = 2 * kPaddingPoints * uiScale_;
    for (const auto& item : items_) width += itemWidth(item);
    const double height = (kButtonPoints + 2 * kPaddingPoints) * uiScale_;
    Rect frame{anchor_.x, anchor_.y, width, height};
    if (usesAnchorCenter_) {
        frame.x -= width / 2;
        frame.y -= height / 2;
    } else if (flipVertical_) {
        frame.y = anchor_.y;  // the anchor is the top-left corner, y counting down
    }
    return frame;
}

QVToolbar::Rect QVToolbar::buttonRectAtIndex(std::size_t index) const {
    if (index >= items_.size()) return {};
    const Rect frame = toolbarFrame();
    double x = frame.x + kPaddingPoints * uiScale_;
    for (std::size_t i = 0; i < index; ++i) x += itemWidth(items_[i]);
    return {x, frame.y + kPaddingPoints * uiScale_, itemWidth(items_[index]), kButtonPoints * uiScale_};
}

std::int32_t QVToolbar::hitTestAtX(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !toolbarFrame().contains(x, y)) return 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // contains() counts both edges, so a point on the border shared by two buttons goes to the
        // earlier one.
        if (!items_[i].isSeparator() && buttonRectAtIndex(i).contains(x, y)) return items_[i].tag;
    }
    return -1;
}

void QVToolbar::draw(FxOSCDrawing& destination) const {
    const Rect frame = toolbarFrame();
    destination.fillPolygon(rectanglePoints(frame), kCapsule);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const QVToolbarItem& item = items_[i];
        const Rect button = buttonRectAtIndex(i);
        if (item.isSeparator()) {
            const double middle = button.x + button.width / 2;
            const std::vector<FxOSCPoint> line = {{middle, button.y + 4 * uiScale_},
                                                  {middle, button.y + button.height - 4 * uiScale_}};
            destination.strokePath(line, false, separatorColor_, uiScale_);
            continue;
        }
        // An active item keeps its active fill while hovered; the hover fill is for inactive ones.
        if (activeTags_.count(item.tag)) {
            destination.fillPolygon(rectanglePoints(button), kActive);
        } else if (item.tag == hoveredTag_) {
            destination.fillPolygon(rectanglePoints(button), kHovered);
        }
        const double iconSize = 16 * uiScale_;
        // Centred in the first 26 points rather than in the whole button, which leaves the extra
        // width of a labelled button free on the right.
        const FxOSCPoint iconCenter{button.x + kButtonPoints * uiScale_ / 2, button.y + button.height / 2};
        destination.drawSymbol(item.icon, iconCenter, iconSize, item.iconColor.value_or(kIcon));
        if (!compact_ && !item.shortcutLabel.empty()) {
            // Five points in from the visually lower edge, which is the larger y when y counts
            // down.
            const double baseline = flipVertical_ ? button.y + button.height - 5 * uiScale_ : button.y + 5 * uiScale_;
            destination.drawText({button.x + (kButtonPoints - 2) * uiScale_, baseline}, item.shortcutLabel, kLabel,
                                 8 * uiScale_);
        }
    }
}

std::string QVToolbar::tooltipForTag(std::int32_t tag) const {
    // Separators carry tag 0 too, so the search must not run for it.
    if (tag == 0) return {};
    for (const QVToolbarItem& item : items_) {
        if (item.tag == tag) return item.tooltip;
    }
    return {};
}

}  // namespace vantrel
