/*
 * Turns the scroll position into two opposite fades.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/ScrollShadowRules.hpp"

#include <algorithm>

namespace vantrel::ScrollShadowRules {

Opacities opacities(std::optional<ContentFrame> content, double visibleHeight) {
    const double extent = content ? content->height - visibleHeight : 0;
    if (!(extent > 0)) {
        return {0, 0};
    }
    // Content 500 high in a 300 area at minY -50 gives 50 / 200 = 0.25, so the bands show 0.25 and
    // 0.75.
    const double progress = -content->minY / extent;
    return {std::clamp(progress, 0.0, 1.0), std::clamp(1 - progress, 0.0, 1.0)};
}

}  // namespace vantrel::ScrollShadowRules
