#pragma once

#include <cstdint>
#include <optional>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

// What the kit's viewer controls do while Option reveals hidden elements: there an Option-click
// hides the element under the pointer, or shows again one that only Option reveals.

// How an element shows, as a control tells it before hit-testing it: `none` while Option reveals
// nothing (or the master switch hides every element), `shown` for an element on show while Option
// is held, `revealed` for a hidden element that Option reveals as a ghost.
enum class QVOSCVisibilityHint : std::int32_t { none = 0, shown = 1, revealed = 2 };

// The pointer over an element with that hint: the pointing hand while a click toggles whether it
// shows; nothing (the element's own pointer) for `none`.
inline std::optional<FxCursor> QVOSCVisibilityHintCursor(QVOSCVisibilityHint hint) {
    if (hint == QVOSCVisibilityHint::none) return std::nullopt;
    return FxCursor::pointingHand;
}

// The kit's own part for the frame's background: a control claims a click beside its elements
// with it while Option reveals hidden ones, so an Option-click that misses them stays with the
// controls (which do nothing with it) instead of reaching the host, whose own click (selecting
// or deselecting the clip) would take the controls and the reveal away.
inline constexpr std::int32_t kQVOSCBackgroundPart = 9999;

// The part a control reports for a hit test that found `part`: a miss (0) inside the frame while
// Option reveals hidden elements becomes kQVOSCBackgroundPart; every other part stays as it is.
inline std::int32_t QVOSCBackgroundPartFallback(std::int32_t part, bool optionRevealActive, bool insideFrame) {
    return part == 0 && optionRevealActive && insideFrame ? kQVOSCBackgroundPart : part;
}

}  // namespace vantrel
