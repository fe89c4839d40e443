#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Which layers the layer list may select while the inspector's values popover of one kind is open,
// and the layer writes the list's controller makes for the inspector. Main thread.

// For a popover kind at a clip fraction: the layers (by non-empty ID) that may not be selected, the
// tooltip that says why (localised), and the layers a marquee in the mini viewer must skip.
// - "keypose": layers without a keypose at the keypose nearest the fraction (a layer without
//   animation has none); the marquee skips the same.
// - "constants": animated layers with at least `templateLaneCount` enabled lanes (nothing left to
//   hold a constant); the marquee skips layers whose move lane ("Position" for images and groups,
//   "Points" otherwise) has two or more keyposes.
// - "appliesTo": layers without an enabled animated lane; the marquee skips the same.
// Any other kind: nothing (all three absent).
struct SkorraPopoverSelectability {
    std::optional<std::set<std::string>> nonSelectable;
    std::optional<std::string> reason;
    std::optional<std::set<std::string>> marqueeNonSelectable;
};
SkorraPopoverSelectability SkorraSelectabilityForPopover(const std::string& kind, double fraction,
                                                         std::span<const QVBezierPath> layers,
                                                         std::size_t templateLaneCount);

// The localised reason a popover kind gives for the layers it makes non-selectable; nothing for
// kinds without rules.
std::optional<std::string> SkorraNonSelectableReason(const std::string& kind);

// Writes the layers to the layer parameter and, when `selectingLayerIDs` is given, the selection
// into the UI state ("selectedLayerID": the first ID or "", "selectedLayerIDs": all), as one
// undoable action. An unreadable UI state starts from an empty object. False without a host.
bool SkorraWriteLayersSelecting(FxAPIManager* apiManager, const void* owner, std::span<const QVBezierPath> layers,
                                const std::optional<std::vector<std::string>>& selectingLayerIDs);

}  // namespace vantrel
