#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/OSC/LumethOSCBlockRuntime.hpp"
#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVSnapEngine.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// How the shader's on-screen control reads and writes the values behind its expression handles.
// Pure functions over the control's own instance's timeline (never another instance's); any
// thread.

// A lane key's rack entry and bare key: a "~Rack" slot key gives its instance and base key, any
// other key entry "0" and itself.
struct LumethRackLaneKeyParts {
    std::string entryID;
    std::string bareKey;
};
LumethRackLaneKeyParts LumethSplitRackLaneKey(std::string_view key);

// An unscoped key scoped to the rack entry ("0" or empty: unchanged); a scoped or empty key as it is.
std::string LumethOSCScopedKey(std::string_view key, std::string_view rackEntryID);

// A label's lane values at a fraction: the timeline's lane under the scoped key, else the source's
// own lane declaration under the bare key; nothing when neither has it.
std::optional<std::vector<double>> LumethOSCRawLaneValues(const QVTimeline* timeline,
                                                          const std::vector<QVLane>& availableLanes,
                                                          std::string_view label, std::string_view rackEntryID,
                                                          double fraction);

// The block's lane: the timeline's lane of its lane key, else its template lane.
std::optional<QVLane> LumethOSCLaneForBlock(const QVTimeline* timeline, const LumethOSCBlockRuntime& block);

// Values whose first component is capped by the maximum the lane's controlling lane selects
// (`maxControllerKey`, `maxValuesPerController` indexed by the controller's first value rounded
// half away from zero; raised to the lane's first minimum). Unchanged when nothing caps them.
std::vector<double> LumethOSCEffectiveValues(std::vector<double> values, const QVLane& lane,
                                             const std::optional<std::vector<double>>& controllerValues);

// Width over height of the canvas rectangle; 1 when its height is 0 or not a number.
double LumethOSCAspect(FxOSCPoint topRight, FxOSCPoint bottomLeft);
// The media frame size: the canvas rectangle's size over the canvas zoom (a zoom below 0.001 counts
// as 1).
QVSize LumethOSCMediaSize(FxOSCPoint topRight, FxOSCPoint bottomLeft, double canvasZoom);

// The base rotation of a rotation gizmo from angle offsets in degrees about x (a), y (b) and z (c):
// Ry(b) · Rx(a) · Rz(c), as three columns.
std::array<std::array<float, 3>, 3> LumethOSCBaseRotation(double a, double b, double c);

// The shader text of the rack entry: the code lane's non-empty code; nothing when its code lanes are
// all empty; without a code lane, the default shader for entry "0" and nothing for another entry.
std::optional<std::string> LumethOSCCurrentShaderSource(const QVTimeline* timeline, std::string_view rackEntryID);

// The timeline after writing a block's values at a fraction: the keypose nearest the fraction of the
// block's lane holds them; a timeline without that lane gets it (the scoped template lane, or a bare
// lane keyed and labelled by the block) with one keypose at time 0.
QVTimeline LumethOSCTimelineWritingValues(const QVTimeline* timeline, const LumethOSCBlockRuntime& block,
                                          const std::vector<double>& values, double fraction);

// The block's value for a dragged object point: its inverse expression from the current value, or
// the searched inverse of a forward-only block.
LumethOSCBound LumethOSCBoundForObjectMouse(const LumethOSCBlockRuntime& block, LumethOSCPoint objectMouse,
                                            const LumethOSCBound& boundNow, double aspect);

// Snaps a dragged object point to the frame's quarter lines and to other handles (`targets`); the
// engine's threshold (canvas units) becomes a fraction of the canvas size (each side at least 1),
// or 0.01 without a known canvas.
LumethOSCPoint LumethOSCSnapObjectMouse(QVSnapEngine& engine, LumethOSCPoint objectMouse,
                                        const std::vector<LumethOSCPoint>& targets, std::optional<QVSize> canvasSize);

// Whether an expression handle shows: a dragged handle always counts as lane-visible; a shown one
// needs its lane visible at the fraction and the user's element toggle on. A hidden handle is
// revealed as a ghost while Option reveals, its lane is visible and the kit allows revealing it.
struct LumethOSCVisibility {
    bool visible = false;
    bool reveal = false;
};
LumethOSCVisibility LumethOSCHandleVisibility(bool dragging, bool laneVisible, bool elementVisible,
                                              bool optionRevealActive, bool revealEligible);

}  // namespace vantrel
