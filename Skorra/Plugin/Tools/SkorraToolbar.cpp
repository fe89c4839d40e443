/*
 * Builds the tool and grid bar, keeps its lit buttons and labels in line with the state, and
 * translates tags, letters and selections into tools and path operations. Buttons are identified
 * by tag alone, so their position in the bar may change freely. SkorraPathOpFlagsForSelection
 * works out the three flags that SkorraMakeToolbar takes to choose its operation buttons. State is
 * applied to a finished bar, not while it is built.
 */
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLocalization.hpp"

namespace vantrel {
namespace {

QVToolbarItem item(const char* icon, std::int32_t tag, const char* shortcut, const char* tooltip) {
    QVToolbarItem made = QVToolbarItem::itemWithIcon(icon, tag, shortcut);
    made.tooltip = SkorraLocalized(tooltip);
    return made;
}

}  // namespace

QVToolbar SkorraMakeToolbar(bool showsOutline, bool showsBooleans, bool showsCenterline) {
    using namespace SkorraToolTag;
    std::vector<QVToolbarItem> items;
    QVToolbarItem gripItem = item("line.3.horizontal", grip, "", "Move toolbar");
    gripItem.iconColor = FxColor{1, 1, 1, 0.4};
    items.push_back(gripItem);
    items.push_back(item("cursorarrow", select, "^V", "Select tool"));
    items.push_back(item("pencil.and.outline", pen, "^X", "Pen tool"));
    items.push_back(item("rectangle.fill", rectangle, "^B", "Rectangle tool"));
    items.push_back(item("circle.fill", ellipse, "^G", "Ellipse tool"));
    // Conditional because the separator before the grid buttons is always added; without the test,
    // two would stand side by side when no operation is offered.
    if (showsOutline || showsBooleans || showsCenterline) items.push_back(QVToolbarItem::separator());
    if (showsOutline) items.push_back(item("square.dashed", outline, "", "Stroke to path"));
    if (showsCenterline) items.push_back(item("line.diagonal", centerline, "", "Centerline"));
    if (showsBooleans) {
        items.push_back(item("square.on.square", booleanUnion, "", "Union"));
        items.push_back(item("minus.square", booleanSubtract, "", "Subtract"));
        items.push_back(item("square.on.square.intersection.dashed", booleanIntersect, "", "Intersect"));
        items.push_back(item("xmark.square", booleanExclude, "", "Exclude"));
    }
    items.push_back(QVToolbarItem::separator());
    items.push_back(item("grid", gridShow, "", "Show grid"));
    items.push_back(item("squareshape.split.2x2.dotted", gridAdaptive, "", "Auto grid spacing"));
    // The shortcut label doubles as the spacing display; "10" stands until SkorraToolbarApplyState
    // writes the current value.
    items.push_back(item("digitalcrown.arrow.clockwise.fill", gridSpacing, "10", "Grid cell size"));
    items.push_back(item("dot.squareshape.split.2x2", gridSnap, "", "Snap to grid"));

    QVToolbar toolbar(std::move(items));
    // No tag in SkorraToolTag is 0, so nothing is lit.
    toolbar.setActiveTag(0);
    toolbar.setSeparatorColor(FxColor{1, 1, 1, 0.4});
    return toolbar;
}

void SkorraToolbarApplyState(QVToolbar* toolbar, std::int64_t tool, bool gridEnabled, bool gridAdaptive,
                             bool gridSnap, std::int64_t gridSpacing) {
    if (!toolbar) return;
    // Built afresh on each call and set as a whole, so a button whose state went off loses its
    // light. The tool number is itself a tag and goes in unconverted apart from its width.
    std::set<std::int32_t> active{static_cast<std::int32_t>(tool)};
    if (gridEnabled) active.insert(SkorraToolTag::gridShow);
    if (gridAdaptive) active.insert(SkorraToolTag::gridAdaptive);
    if (gridSnap) active.insert(SkorraToolTag::gridSnap);
    toolbar->setActiveTags(std::move(active));
    // A bar without this button is accepted; the icon change is then skipped.
    if (QVToolbarItem* adaptive = SkorraToolbarItemWithTag(*toolbar, SkorraToolTag::gridAdaptive)) {
        adaptive->icon = gridAdaptive ? "squareshape.split.2x2.dotted" : "squareshape.split.2x2";
    }
    if (QVToolbarItem* spacing = SkorraToolbarItemWithTag(*toolbar, SkorraToolTag::gridSpacing)) {
        // A spacing of 50 shows "50"; 0 or -5 shows "10".
        spacing->shortcutLabel = std::to_string(gridSpacing > 0 ? gridSpacing : 10);
    }
}

// The result points at the toolbar's own item, so edits through it show in the bar. Don't hold it
// across a change of the item list.
QVToolbarItem* SkorraToolbarItemWithTag(QVToolbar& toolbar, std::int32_t tag) {
    for (QVToolbarItem& candidate : toolbar.items()) {
        if (candidate.tag == tag) return &candidate;
    }
    return nullptr;
}

std::int64_t SkorraToolbarNextGridSpacing(std::int64_t spacing) {
    switch (spacing) {
        case 10: return 20;
        case 20: return 50;
        case 50: return 100;
        // 100 wraps round to 10 here too, along with values such as 0 or 30.
        default: return 10;
    }
}

bool SkorraToolbarTagToPathOp(std::int32_t tag, bool& isOutline, std::int32_t& booleanOp, bool& isCenterline) {
    isOutline = false;
    isCenterline = false;
    if (tag == SkorraToolTag::outline) {
        isOutline = true;
        return true;
    }
    if (tag == SkorraToolTag::centerline) {
        isCenterline = true;
        return true;
    }
    // Relies on the four boolean tags being consecutive and in operation order: 123 - 121 gives 2,
    // intersect. A tag added between them would shift the numbers.
    if (tag >= SkorraToolTag::booleanUnion && tag <= SkorraToolTag::booleanExclude) {
        booleanOp = tag - SkorraToolTag::booleanUnion;
        return true;
    }
    return false;
}

std::int32_t SkorraToolbarToolTagForLetter(char32_t character) {
    // Matches lower case only: "V" gives 0, so the caller has to fold the case first.
    switch (character) {
        case U'v': return SkorraToolTag::select;
        case U'x': return SkorraToolTag::pen;
        case U'b': return SkorraToolTag::rectangle;
        case U'g': return SkorraToolTag::ellipse;
        default: return 0;
    }
}

SkorraPathOpFlags SkorraPathOpFlagsForSelection(std::span<const QVBezierPath> layers,
                                                const std::vector<std::string>& selectedIDs) {
    SkorraPathOpFlags flags;
    std::size_t vectors = 0;
    for (const QVBezierPath& layer : layers) {
        // The walk goes over layers, not IDs, so a selected ID without a layer counts for nothing
        // and a repeated ID counts its layer once.
        if (std::find(selectedIDs.begin(), selectedIDs.end(), layer.layerID) == selectedIDs.end())
            continue;
        // Pictures are handled first and never reach the vector count, whatever their stroke or
        // fill flags say. The flags are only ever raised, so one suitable layer is enough.
        if (layer.isImage) {
            flags.centerline = flags.centerline || !layer.imagePath.empty();
        } else if (!layer.isGroup) {
            ++vectors;
            flags.outline = flags.outline || layer.strokeEnabled;
            flags.centerline = flags.centerline || layer.fillEnabled;
        }
    }
    // Two vector layers qualify; one vector layer and a picture don't.
    flags.booleans = vectors > 1;
    return flags;
}

}  // namespace vantrel
