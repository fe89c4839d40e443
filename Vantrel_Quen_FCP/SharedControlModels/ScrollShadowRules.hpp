#pragma once

#include <optional>

namespace vantrel {

// How strongly the two shadow bands of a scrolling list show: the top band grows as the user
// scrolls down, the bottom band fades as the end comes near. Pure; any thread.
namespace ScrollShadowRules {

struct ContentFrame {
    double minY = 0;  // the content's top relative to the visible area's top: 0 at rest, negative scrolled down
    double height = 0;
};

struct Opacities {
    double top = 0;
    double bottom = 0;
    bool operator==(const Opacities&) const = default;
};

// Nothing measured yet, or content no taller than the visible area: both bands invisible.
Opacities opacities(std::optional<ContentFrame> content, double visibleHeight);

}  // namespace ScrollShadowRules

}  // namespace vantrel
