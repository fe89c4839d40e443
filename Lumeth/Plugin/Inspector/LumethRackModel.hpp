#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The shader rack as the inspector edits it. The rack lives in the instance's timeline: the slot
// group "~Rack" lists the entry IDs in chain order (no group: one implicit entry "0"), each entry's
// lanes carry keys scoped to it, and its "Enabled" lane decides at the playhead whether it takes
// part in the chain. Every edit here works on a copy of the timeline, so a caller publishes the
// whole change at once or nothing. Pure functions; main thread or any thread that owns the timeline.

// One row of the rack strip.
struct LumethRackEntry {
    std::string entryID;
    std::string name;        // the saved code name, else "Shader"; repeats numbered
    std::string symbolName;  // the symbol of the entry's shader category
    bool enabled = true;     // at the playhead
    friend bool operator==(const LumethRackEntry&, const LumethRackEntry&) = default;
};

// The lanes every shader of the rack shares (the plug-in's speed, seed and grain); they keep their
// bare keys and stay in the timeline whichever entry is removed.
const std::vector<std::string>& LumethRackSharedLaneKeys();

// Whether a lane key (or a slot group name) belongs to the entry: keys scoped to "~Rack" belong to
// their instance, every other key to entry "0"; an empty entry ID counts as "0".
bool LumethRackLaneBelongsToEntry(std::string_view laneKey, std::string_view entryID);

// The shader category of a source ("generator" when it names none or is unreadable) and its symbol.
std::string LumethRackCategoryForSource(std::string_view source);
std::string LumethRackSymbolForCategory(std::string_view category);

// Whether the entry takes part in the chain at the playhead fraction: the value of the last
// keypose of its "Enabled" lane at or before the playhead (the first keypose before that) is above
// 0.5; an entry without the lane or without keyposes is enabled.
bool LumethRackEntryEnabledAt(const QVTimeline& timeline, std::string_view entryID, double playheadFraction);

// The strip's rows for the entry IDs, in their order.
std::vector<LumethRackEntry> LumethRackRows(const QVTimeline& timeline, const std::vector<std::string>& entryIDs,
                                            double playheadFraction);

// The code lane a new entry starts from: the built-in default shader, not animatable.
QVLane LumethRackDefaultCodeLanePrototype();

// Stores the rack order; false, with nothing changed, for no timeline, an empty list or an
// unchanged order.
bool LumethRackSetOrder(QVTimeline* timeline, const std::vector<std::string>& entryIDs);
// Stores ["0"] when the timeline has no stored rack, so later edits have an order to work on.
void LumethRackEnsureExplicitOrder(QVTimeline& timeline);

// --- the strip's edits, each on a copy ---------------------------------------------------------

// Why the strip's "+" adds no entry to a rack of `entryCount` entries (it is full); nothing when it
// may.
std::optional<std::string> LumethRackAddRefusal(std::size_t entryCount);

// The timeline with a new entry (default shader) appended, and its ID; nothing when the rack is
// full or the kit mints no ID.
struct LumethRackAddition {
    QVTimeline timeline;
    std::string entryID;
};
std::optional<LumethRackAddition> LumethRackAddingEntry(const QVTimeline& timeline);

// The timeline without the entry (its lanes and its scoped slot groups; the shared lanes stay) and
// the neighbour to select: the entry before it, or the second entry when it was the first. Nothing
// for an empty or unknown ID, or when the rack holds fewer than two entries.
struct LumethRackRemoval {
    QVTimeline timeline;
    std::string neighbourID;
};
std::optional<LumethRackRemoval> LumethRackRemovingEntry(const QVTimeline& timeline, std::string_view entryID);

// The rack order after moving the entry to insertion index `target` of the order before the move
// (0 .. count). The list unchanged for an unknown ID.
std::vector<std::string> LumethRackOrderMoving(std::vector<std::string> order, std::string_view entryID,
                                               long target);
// The timeline with the entry moved; nothing for an empty ID or when the stored order stays as it was.
std::optional<QVTimeline> LumethRackMovingEntry(const QVTimeline& timeline, std::string_view entryID, long target);

// The timeline with the entry switched on or off at the playhead: the keypose of its "Enabled" lane
// nearest the playhead takes the value, or a new lane holds it. Nothing for an empty ID.
std::optional<QVTimeline> LumethRackSettingEntryEnabled(const QVTimeline& timeline, std::string_view entryID,
                                                        bool enabled, double playheadFraction);

// Whether the constants view lists the lane: every lane without a stored rack, else only the
// lanes of the selected entry (the first entry when none is selected).
bool LumethRackShowsLaneInConstants(const QVTimeline& timeline, const QVLane& lane, std::string_view selectedEntryID);

// --- selection and preview ---------------------------------------------------------------------

// A preview of the chain: 0 the whole chain, 1 up to and including the entry, 2 the entry alone.
struct LumethRackPreview {
    long mode = 0;
    std::string entryID;  // empty in mode 0
    friend bool operator==(const LumethRackPreview&, const LumethRackPreview&) = default;
};
// The preview a request leads to: the request itself, or none (mode 0) for a request of mode 0 or
// a repeat of the current preview.
LumethRackPreview LumethRackPreviewForRequest(const LumethRackPreview& current, long mode, std::string_view entryID);

// The entries that cannot be selected while the keypose popover covers `coveredKeys`: those neither
// covered nor selected; nothing when the popover covers none.
std::optional<std::set<std::string>> LumethRackNonSelectableEntries(const std::vector<std::string>& entryIDs,
                                                                    const std::set<std::string>& coveredKeys,
                                                                    std::string_view selectedID);

// --- the strip's geometry -------------------------------------------------------------------------

// Where a dragged box would land: the insertion index into the order before the move (0 before
// the first box, the box count after the last) and the x of the drop line, for a pointer at `x`
// over boxes spanning [left, right] in order. The line sits half a connector plus the spacing
// (11 points) outside the box edge it lands at.
struct LumethRackDrop {
    long index = 0;
    double lineX = 0;
};
inline constexpr double kLumethRackDropLineOffset = 11;
struct LumethRackBoxSpan {
    double left = 0;
    double right = 0;
};
LumethRackDrop LumethRackDropForX(const std::vector<LumethRackBoxSpan>& boxes, double x);
// Whether moving box `from` to insertion index `to` changes the order of `count` boxes.
bool LumethRackMoveChangesOrder(long from, long to, long count);

// The opacities of the strip's edge shadows for a chain `overflow` points wider than its visible
// area, scrolled `offset` points: each side that hides content darkens, fully at 16 hidden points.
struct LumethRackEdgeShadows {
    double leading = 0;
    double trailing = 0;
};
LumethRackEdgeShadows LumethRackEdgeShadowOpacities(double overflow, double offset);

}  // namespace vantrel
