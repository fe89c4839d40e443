#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVToolbar.hpp"

namespace vantrel {

// The toolbar both drawing surfaces show: a grip to move it, the four tools, the path operations
// the surface offers and the grid buttons, kept in line with the UI state. Tags 101 to 104 are the
// tool numbers of the UI state's "tool" key. Main thread (the toolbar); the helpers are pure.
namespace SkorraToolTag {
inline constexpr std::int32_t grip = 100;
inline constexpr std::int32_t select = 101;
inline constexpr std::int32_t pen = 102;
inline constexpr std::int32_t rectangle = 103;
inline constexpr std::int32_t ellipse = 104;
inline constexpr std::int32_t gridShow = 110;
inline constexpr std::int32_t gridAdaptive = 111;
inline constexpr std::int32_t gridSpacing = 112;
inline constexpr std::int32_t gridSnap = 113;
inline constexpr std::int32_t outline = 120;
inline constexpr std::int32_t booleanUnion = 121;
inline constexpr std::int32_t booleanSubtract = 122;
inline constexpr std::int32_t booleanIntersect = 123;
inline constexpr std::int32_t booleanExclude = 124;
inline constexpr std::int32_t centerline = 125;
}  // namespace SkorraToolTag

// The toolbar with the groups of path operations asked for (a separator precedes them when any is
// shown), no active item, and localized tooltips.
QVToolbar SkorraMakeToolbar(bool showsOutline, bool showsBooleans, bool showsCenterline);

// Lights the tool and the grid buttons that are on, shows the adaptive state in its icon and the
// spacing on the spacing button (10 when it is not positive). Nothing without a toolbar.
void SkorraToolbarApplyState(QVToolbar* toolbar, std::int64_t tool, bool gridEnabled, bool gridAdaptive,
                             bool gridSnap, std::int64_t gridSpacing);

// The first item with the tag; nothing when there is none.
QVToolbarItem* SkorraToolbarItemWithTag(QVToolbar& toolbar, std::int32_t tag);

// The next grid spacing of the cycle 10, 20, 50, 100; 10 after any value outside it.
std::int64_t SkorraToolbarNextGridSpacing(std::int64_t spacing);

// The path operation of a toolbar tag: outline (120), boolean operation 0 to 3 (union, subtract,
// intersect, exclude: 121 to 124) or centerline (125). False for other tags. The flags are cleared
// first; `booleanOp` is written only for a boolean operation.
bool SkorraToolbarTagToPathOp(std::int32_t tag, bool& isOutline, std::int32_t& booleanOp, bool& isCenterline);

// Which path operations the toolbar offers for the selected layers (IDs as given; an empty ID is a
// layer without one): outline for a stroked vector layer, centerline for a filled vector layer or a
// picture with a file, the booleans for more than one vector layer (neither a picture nor a group).
struct SkorraPathOpFlags {
    bool outline = false;
    bool booleans = false;
    bool centerline = false;
};
SkorraPathOpFlags SkorraPathOpFlagsForSelection(std::span<const QVBezierPath> layers,
                                                const std::vector<std::string>& selectedIDs);

// The tool of a shortcut letter: "v" select, "x" pen, "b" rectangle, "g" ellipse; 0 for others.
std::int32_t SkorraToolbarToolTagForLetter(char32_t character);

}  // namespace vantrel
