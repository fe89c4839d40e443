#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

// One button of a toolbar: a symbol, the tag the owner tells it by, a short shortcut label drawn
// in its corner and a tooltip. A tag of 0 makes a separator.
struct QVToolbarItem {
    std::string icon;  // a symbol name of the platform's set
    std::int32_t tag = 0;
    std::string shortcutLabel;
    std::string tooltip;
    std::optional<FxColor> iconColor;  // the default icon colour when unset

    static QVToolbarItem itemWithIcon(std::string icon, std::int32_t tag, std::string shortcutLabel = {}) {
        return {std::move(icon), tag, std::move(shortcutLabel), {}, std::nullopt};
    }
    static QVToolbarItem separator() { return {}; }
    bool isSeparator() const { return tag == 0; }
};

// A row of buttons drawn over a viewer (an on-screen control's or a mini viewer's): it lays its
// items out, hit-tests them, and draws them as a capsule with the active items lit and the hovered
// one highlighted. Positions are in the surface's pixels, y up unless flipVertical (for surfaces
// that count y down). The sizes are screen points times uiScale. Main thread.
class QVToolbar {
public:
    static constexpr double kButtonPoints = 26;
    static constexpr double kSeparatorPoints = 9;
    static constexpr double kPaddingPoints = 4;

    explicit QVToolbar(std::vector<QVToolbarItem> items) : items_(std::move(items)) {}

    const std::vector<QVToolbarItem>& items() const { return items_; }
    std::vector<QVToolbarItem>& items() { return items_; }
    void setUiScale(double scale) { uiScale_ = scale > 0 ? scale : 1; }
    double uiScale() const { return uiScale_; }
    // With the anchor at the centre the toolbar is centred on it; otherwise the anchor is its
    // bottom-left (top-left when flipped) corner.
    void setUsesAnchorCenter(bool centre) { usesAnchorCenter_ = centre; }
    void setAnchorCenter(FxOSCPoint anchor) { anchor_ = anchor; }
    void setFlipVertical(bool flip) { flipVertical_ = flip; }
    // Compact: icons only, on a rounder capsule; otherwise shortcut labels are shown too.
    void setCompactIconCapsuleStyle(bool compact) { compact_ = compact; }
    void setSeparatorColor(FxColor color) { separatorColor_ = color; }

    void setActiveTag(std::int32_t tag) { activeTags_ = {tag}; }
    void setActiveTags(std::set<std::int32_t> tags) { activeTags_ = std::move(tags); }
    const std::set<std::int32_t>& activeTags() const { return activeTags_; }
    void setHoveredTag(std::int32_t tag) { hoveredTag_ = tag; }
    std::int32_t hoveredTag() const { return hoveredTag_; }

    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        bool contains(double px, double py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
    };
    Rect toolbarFrame() const;
    // The rectangle of item `index` (a separator's thin slot too); empty past the end.
    Rect buttonRectAtIndex(std::size_t index) const;
    // 0 off the toolbar, the tag of the button under the point, or -1 on the toolbar between
    // buttons (its padding or a separator), so the owner can still take the click (to move it).
    std::int32_t hitTestAtX(double x, double y) const;
    // The tooltip of the first item with that tag; empty for none (a separator, padding, 0).
    std::string tooltipForTag(std::int32_t tag) const;

    void draw(FxOSCDrawing& destination) const;

private:
    double itemWidth(const QVToolbarItem& item) const;

    std::vector<QVToolbarItem> items_;
    double uiScale_ = 1;
    bool usesAnchorCenter_ = false;
    FxOSCPoint anchor_{};
    bool flipVertical_ = false;
    bool compact_ = false;
    FxColor separatorColor_{1, 1, 1, 0.25};
    std::set<std::int32_t> activeTags_;
    std::int32_t hoveredTag_ = 0;
};

}  // namespace vantrel
