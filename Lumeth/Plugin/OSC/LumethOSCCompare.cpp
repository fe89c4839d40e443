/*
 * Holds the rules for the compare toolbar, the split divider and the viewer pick, as functions
 * that take all state as arguments. The source decides whether a selection item is offered, and
 * the switches decide which tags are active. Drawing, hit testing and dragging of the divider all
 * measure the frame from the same two corners, taking minimum and maximum so that a flipped frame
 * works as well.
 */
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"

#include <algorithm>
#include <cmath>

#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Platform/Text/RegularExpression.hpp"

namespace vantrel {

namespace {

constexpr double kItemWidth = 18, kItemGap = 9, kToolbarPadding = 16, kToolbarInset = 16, kToolbarTopOffset = 38;

}  // namespace

bool LumethShaderDeclaresSelectionPreview(std::string_view source) {
    if (source.empty()) return false;
    // The directive pattern matches a directive of any kind, because each one also ends the search
    // range of the one before it.
    static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#([A-Za-z_][\w-]*)(?![-\w:])([^\n]*)$)");
    static const RegularExpression preview(LumethPatternWithKey(R"(\b%@\s*=\s*([A-Za-z0-9_][\w-]*))", u"preview", false));
    static const RegularExpression uniform(R"(\buniform\s+(float|int|vec2|vec3|vec4|bool)\s+(\w+))");
    const std::u16string text = utf16FromUTF8(source);
    const auto directives = directive.matches(text);
    for (std::size_t i = 0; i < directives.size(); ++i) {
        const std::u16string kind = lowercasedText(directives[i].group(1));
        const auto value = LumethFirstCapture(directives[i].group(2), preview);
        if (kind != u"bool" || !value || lowercasedText(*value) != u"selection") continue;
        // The search runs from the end of this directive to the start of the next, or to the end
        // of the text after the last. Only the first uniform in that range counts: a float ahead
        // of a bool makes this directive fail, and the loop goes on to the next.
        const std::size_t from = directives[i].range().end();
        const std::size_t to = i + 1 < directives.size() ? directives[i + 1].range().location : text.size();
        const auto next = uniform.firstMatch(text, TextRange{from, to - from});
        if (next && next->group(1) == u"bool") return true;
    }
    return false;
}

std::vector<LumethCompareToolbarItem> LumethCompareToolbarItems(bool hasSource, bool hasSelection) {
    std::vector<LumethCompareToolbarItem> items;
    if (hasSource) {
        items.push_back({kLumethCompareBeforeTag, "eye", "Hold to see the frame without this effect."});
        items.push_back({kLumethCompareSplitTag, "rectangle.split.2x1", "Show the graded frame beside the original."});
    }
    if (hasSelection) items.push_back({kLumethCompareSelectionTag, "circle.dashed", "Show this shader's selection."});
    return items;
}

std::string LumethCompareToolbarSignature(bool hasSource, bool hasSelection) {
    return std::string(hasSource ? "1" : "0") + ":" + (hasSelection ? "1" : "0");
}

FxOSCPoint LumethCompareToolbarAnchor(std::size_t itemCount, double destinationHeight) {
    const double n = static_cast<double>(itemCount);
    // Three items give 18 * 3 + 9 * 2 + 16 = 88, so x is 104. The maximum keeps the gap term from
    // going negative when there are no items.
    const double width = kItemWidth * n + kItemGap * std::max(n - 1, 0.0) + kToolbarPadding;
    return {width + kToolbarInset, destinationHeight - kToolbarTopOffset};
}

std::vector<std::int32_t> LumethCompareActiveTags(bool bypassing, bool splitEnabled, bool selectionEnabled) {
    std::vector<std::int32_t> tags;
    if (bypassing) tags.push_back(kLumethCompareBeforeTag);
    if (splitEnabled) tags.push_back(kLumethCompareSplitTag);
    if (selectionEnabled) tags.push_back(kLumethCompareSelectionTag);
    return tags;
}

double LumethCompareDividerX(const std::optional<LumethCanvasCorners>& corners, double splitFraction) {
    if (!corners) return -1;
    const double left = std::min(corners->topRight.x, corners->bottomLeft.x);
    const double width = std::fabs(corners->topRight.x - corners->bottomLeft.x);
    // With left 100, width 400 and fraction 0.5 this gives 300.5; the half puts a thin line on one
    // pixel column instead of across two.
    return std::floor(left + splitFraction * width) + 0.5;
}

bool LumethCompareDividerContains(double x, double y, const std::optional<LumethCanvasCorners>& corners,
                                  double splitFraction, bool splitEnabled, bool bypassing) {
    // The corners must be checked here, as they are dereferenced below and LumethCompareDividerX
    // would answer -1, which could pass for a real position near the left edge.
    if (!splitEnabled || bypassing || !corners) return false;
    const double low = std::min(corners->topRight.y, corners->bottomLeft.y);
    const double high = std::max(corners->topRight.y, corners->bottomLeft.y);
    if (y < low || y > high) return false;
    return std::fabs(x - LumethCompareDividerX(corners, splitFraction)) <= kLumethCompareDividerReach;
}

std::optional<double> LumethCompareSplitFractionForX(double x, const std::optional<LumethCanvasCorners>& corners) {
    // A NaN would pass through std::clamp unchanged, so it is turned away first.
    if (!corners || !std::isfinite(x)) return std::nullopt;
    const double left = std::min(corners->topRight.x, corners->bottomLeft.x);
    const double width = std::fabs(corners->topRight.x - corners->bottomLeft.x);
    // Written as a negation so that a NaN width is refused along with one too small to divide by.
    if (!(width > 1)) return std::nullopt;
    // With left 100 and width 400, x = 90 gives -0.025, which becomes 0.02, so the divider can't
    // be dragged onto or past the frame's edge.
    return std::clamp((x - left) / width, kLumethCompareSplitMinimum, kLumethCompareSplitMaximum);
}

bool LumethViewerPickContains(double x, double y, const std::optional<LumethCanvasCorners>& corners,
                              std::int64_t pickMode) {
    if (pickMode == 0 || !corners) return false;
    // Sorting the edges first lets the test hold whichever way round the corners lie.
    const double left = std::min(corners->topRight.x, corners->bottomLeft.x);
    const double right = std::max(corners->topRight.x, corners->bottomLeft.x);
    const double bottom = std::min(corners->topRight.y, corners->bottomLeft.y);
    const double top = std::max(corners->topRight.y, corners->bottomLeft.y);
    return x >= left && x <= right && y >= bottom && y <= top;
}

FxOSCPoint LumethViewerPickCoordinates(FxOSCPoint objectPoint) {
    return {std::clamp(objectPoint.x, 0.0, 1.0), std::clamp(objectPoint.y, 0.0, 1.0)};
}

}  // namespace vantrel
