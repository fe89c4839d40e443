#pragma once

namespace vantrel {

// Notifications the kit's inspector posts on NotificationCenter::defaultCenter(), with the lanes
// view as their object. User info:
// - did open: "kind" (std::string: "keypose"), "fraction" (double: the clip fraction the popover
//   edits), "sidebarVisible" (bool), "contentView" (QWidget*: the popover's content), "window"
//   (QWidget*: the popover's window), "contentRect" (QVRect: the popover in global coordinates,
//   y down);
// - did navigate: "kind" and "fraction", when an open popover moves to another keypose;
// - did close: "contentView";
// - sidebar visibility did change: "visible" (bool) and the did-open keys.
inline constexpr const char* kQVStaticValuesPopoverDidOpenNotification = "QVStaticValuesPopoverDidOpenNotification";
inline constexpr const char* kQVStaticValuesPopoverDidCloseNotification = "QVStaticValuesPopoverDidCloseNotification";
inline constexpr const char* kQVStaticValuesPopoverDidNavigateNotification =
    "QVStaticValuesPopoverDidNavigateNotification";
inline constexpr const char* kQVStaticValuesSidebarVisibilityDidChangeNotification =
    "QVStaticValuesSidebarVisibilityDidChangeNotification";

// The user switched an easing toggle under the lanes (QVTimelineLanesView, its object): "phase"
// (int: 0 In, 1 Out) and "on" (bool), after the easing was written.
inline constexpr const char* kQVTimelineEasingPhaseDidToggleNotification = "QVTimelineEasingPhaseDidToggleNotification";

}  // namespace vantrel
