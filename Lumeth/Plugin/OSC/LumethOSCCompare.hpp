#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

// The viewer aids of the shader's on-screen control: the compare toolbar, the split divider and
// the last step of a colour pick made in the viewer. The compare state itself lives in the
// instance's shared state; these are the rules the control applies to it. Pure functions; any
// thread.

// Posted (no object, no user info) whenever the compare state changes.
inline constexpr const char* kLumethCompareStateDidChangeNotification = "com.vantrel.lumeth.compareStateChanged";
// Posted with no object; user info "uuid" (the instance UUID), "mode" (int), "u" and "v" (object x and
// y, 0..1, y up).
inline constexpr const char* kLumethViewerPickDidRequestNotification = "com.vantrel.lumeth.viewerPickRequested";
// Posted (no object, no user info) when the pointer moves over the host viewer: what depends on the
// viewer's geometry (the guides, the grading panel's pucks) looks again.
inline constexpr const char* kLumethOSCPositionNotification = "com.vantrel.qv.oscGuidePosition";

// The compare switches and the rack preview in the instance's shared state (QVInstanceState values).
inline constexpr const char* kLumethCompareBypassingKey = "lumethCompareBypassing";
inline constexpr const char* kLumethCompareSplitEnabledKey = "lumethCompareSplitEnabled";
inline constexpr const char* kLumethCompareSplitFractionKey = "lumethCompareSplitFraction";
inline constexpr const char* kLumethCompareSelectionKey = "lumethCompareSelectionEnabled";
inline constexpr const char* kLumethRackPreviewModeKey = "lumethRackPreviewMode";
inline constexpr const char* kLumethRackPreviewEntryKey = "lumethRackPreviewEntryID";

inline constexpr std::int32_t kLumethCompareBeforeTag = 9001;
inline constexpr std::int32_t kLumethCompareSplitTag = 9002;
inline constexpr std::int32_t kLumethCompareSelectionTag = 9003;
inline constexpr double kLumethCompareSplitMinimum = 0.02;
inline constexpr double kLumethCompareSplitMaximum = 0.98;
inline constexpr double kLumethCompareDividerReach = 10;  // canvas units either side

// The frame's corners on the canvas, as the host reports them.
struct LumethCanvasCorners {
    FxOSCPoint topRight;
    FxOSCPoint bottomLeft;
};

// Whether the shader declares a selection preview: a `#bool` directive with preview=selection whose
// next uniform, before the next directive, is a bool.
bool LumethShaderDeclaresSelectionPreview(std::string_view source);

struct LumethCompareToolbarItem {
    std::int32_t tag;
    const char* icon;     // a symbol name
    const char* tooltip;  // a key of the "LumethUI" table
};
// The toolbar's items, in order: before and split with a source image, selection with a preview.
std::vector<LumethCompareToolbarItem> LumethCompareToolbarItems(bool hasSource, bool hasSelection);
// "hasSource:hasSelection" as 0 or 1; the toolbar is rebuilt when it changes.
std::string LumethCompareToolbarSignature(bool hasSource, bool hasSelection);
// The toolbar's centre for `itemCount` items on a destination of that pixel height: its width
// (18 per item, 9 between items, 16 of padding) plus 16 from the left, 38 below the top.
FxOSCPoint LumethCompareToolbarAnchor(std::size_t itemCount, double destinationHeight);
// The tags shown active, in toolbar order.
std::vector<std::int32_t> LumethCompareActiveTags(bool bypassing, bool splitEnabled, bool selectionEnabled);

// The divider's canvas x on a pixel centre for the split fraction; -1 without corners.
double LumethCompareDividerX(const std::optional<LumethCanvasCorners>& corners, double splitFraction);
// Whether a canvas point is on the shown divider (split on, bypass off, within the frame's height
// and kLumethCompareDividerReach of the divider).
bool LumethCompareDividerContains(double x, double y, const std::optional<LumethCanvasCorners>& corners,
                                  double splitFraction, bool splitEnabled, bool bypassing);
// The split fraction for a dragged canvas x, kept within 0.02..0.98; nothing without corners or for
// a frame at most one unit wide.
std::optional<double> LumethCompareSplitFractionForX(double x, const std::optional<LumethCanvasCorners>& corners);

// Whether a pending pick (mode not 0) claims a canvas point inside the frame, edges included.
bool LumethViewerPickContains(double x, double y, const std::optional<LumethCanvasCorners>& corners,
                              std::int64_t pickMode);
// The pick's object point, each axis clamped to 0..1.
FxOSCPoint LumethViewerPickCoordinates(FxOSCPoint objectPoint);

}  // namespace vantrel
