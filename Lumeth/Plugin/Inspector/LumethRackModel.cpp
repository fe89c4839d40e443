/*
 * Answers questions about the rack of shaders stored in a timeline and works out edits to it. The
 * order is a list of entry IDs under kLumethRackScope; a timeline without that list is treated as
 * holding the single entry "0", which also owns lanes whose keys name no rack entry. Adding,
 * removing, moving and enabling work on a copy and return it, or nothing when refused, so the
 * caller's timeline stays untouched. LumethRackSetOrder and LumethRackEnsureExplicitOrder are the
 * helpers that edit in place. The last functions serve selection, preview, dragging and scrolling,
 * without a timeline.
 */
#include "Lumeth/Plugin/Inspector/LumethRackModel.hpp"

#include <algorithm>
#include <map>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

std::string entryOrZero(std::string_view entryID) {
    return entryID.empty() ? std::string("0") : std::string(entryID);
}

bool hasStoredRack(const QVTimeline& timeline) {
    return !QVTimelineSlotInstanceIDs(timeline, kLumethRackScope).empty();
}

}  // namespace

const std::vector<std::string>& LumethRackSharedLaneKeys() {
    static const std::vector<std::string> keys{"Speed", "Seed", "Grain", "Grain Size"};
    return keys;
}

// A key in the rack's scope belongs to the instance it names. Any other key, bare or in another
// scope, falls to entry "0", as does an empty entryID.
bool LumethRackLaneBelongsToEntry(std::string_view laneKey, std::string_view entryID) {
    const std::string entry = entryOrZero(entryID);
    const auto parts = QVSlotParseLaneKey(laneKey);
    if (parts && parts->scope == kLumethRackScope) return parts->instanceID == entry;
    return entry == "0";
}

// A source without a recognised category is treated as a generator.
std::string LumethRackCategoryForSource(std::string_view source) {
    return LumethTemplateCategoryForSource(source).value_or("generator");
}

std::string LumethRackSymbolForCategory(std::string_view category) {
    // std::less<> lets find() take the string_view without building a string.
    static const std::map<std::string, std::string, std::less<>> symbols{
        {"generator", "sparkles"},
        {"filter", "camera.filters"},
        {"transition", "rectangle.2.swap"},
        {"layout", "rectangle.grid.2x2"},
        {"color-transform", "paintbrush.fill"},
    };
    const auto found = symbols.find(category);
    return found == symbols.end() ? std::string("sparkles") : found->second;
}

bool LumethRackEntryEnabledAt(const QVTimeline& timeline, std::string_view entryID, double playheadFraction) {
    const QVLane* lane = timeline.laneWithKey(LumethRackEnabledLaneKey(entryID));
    if (lane == nullptr || lane->keyposes.empty()) return true;
    // Before the first keypose the first one applies; a tiny margin keeps a keypose exactly at the
    // playhead in effect despite rounding of the fraction.
    const double threshold = playheadFraction + 1e-9;
    const QVKeyPose* current = &lane->keyposes.front();
    for (const QVKeyPose& keypose : lane->keyposes) {
        if (keypose.time <= threshold) current = &keypose;
    }
    return current->values.empty() || current->values.front() > 0.5;
}

std::vector<LumethRackEntry> LumethRackRows(const QVTimeline& timeline, const std::vector<std::string>& entryIDs,
                                            double playheadFraction) {
    // Labels are matched to IDs by index, so there must be one for each ID, in the same order.
    const std::vector<std::string> names = LumethRackEntryLabels(&timeline, entryIDs);
    std::vector<LumethRackEntry> rows;
    rows.reserve(entryIDs.size());
    for (std::size_t i = 0; i < entryIDs.size(); ++i) {
        const std::string source = LumethShaderSourceFromTimeline(&timeline, entryIDs[i]);
        rows.push_back({entryIDs[i], names[i], LumethRackSymbolForCategory(LumethRackCategoryForSource(source)),
                        LumethRackEntryEnabledAt(timeline, entryIDs[i], playheadFraction)});
    }
    return rows;
}

// The lane from which LumethRackAddingEntry stamps a new entry, carrying the default custom
// source.
QVLane LumethRackDefaultCodeLanePrototype() {
    QVLane lane = QVLane::laneWithKey(std::string(kLumethCodeLaneKey), std::string(kLumethCodeLaneKey));
    lane.valueType = kQVValueTypeCode;
    lane.codeString = std::string(LumethCustomDefaultShaderSource());
    lane.animatable = false;
    lane.enabled = false;
    return lane;
}

// True means the stored order really changed; LumethRackMovingEntry relies on this to report a
// move without effect. An empty order is refused, so this cannot leave a rack with no entries.
bool LumethRackSetOrder(QVTimeline* timeline, const std::vector<std::string>& entryIDs) {
    if (timeline == nullptr || entryIDs.empty()) return false;
    const auto stored = timeline->slotGroups.find(std::string(kLumethRackScope));
    if (stored != timeline->slotGroups.end() && stored->second == entryIDs) return false;
    timeline->slotGroups[std::string(kLumethRackScope)] = entryIDs;
    return true;
}

// Writes down the implicit entry "0" before an edit, so that it is listed beside whatever the edit
// adds.
void LumethRackEnsureExplicitOrder(QVTimeline& timeline) {
    if (!hasStoredRack(timeline)) LumethRackSetOrder(&timeline, {"0"});
}

// No value means there is room: one below the maximum is still accepted, the maximum itself gets
// the message.
std::optional<std::string> LumethRackAddRefusal(std::size_t entryCount) {
    if (entryCount < kLumethMaxRackEntries) return std::nullopt;
    return LumethFormat(LumethLocalized("A rack holds at most %d shaders"), {std::to_string(kLumethMaxRackEntries)});
}

std::optional<LumethRackAddition> LumethRackAddingEntry(const QVTimeline& timeline) {
    if (LumethRackAddRefusal(LumethRackEntryIDs(&timeline).size())) return std::nullopt;
    LumethRackAddition addition{timeline, {}};
    LumethRackEnsureExplicitOrder(addition.timeline);
    addition.entryID =
        QVTimelineStampSlotInstance(addition.timeline, kLumethRackScope, {LumethRackDefaultCodeLanePrototype()});
    // Without an ID nothing was stamped, and the copy is dropped.
    if (addition.entryID.empty()) return std::nullopt;
    return addition;
}

// Refuses an empty or unknown ID and the last remaining entry. The ID returned with the timeline
// is the neighbour to go to: in 0, 1, 2, removing 1 gives 0, and removing the first gives 1.
std::optional<LumethRackRemoval> LumethRackRemovingEntry(const QVTimeline& timeline, std::string_view entryID) {
    const std::vector<std::string> ids = LumethRackEntryIDs(&timeline);
    const auto found = std::find(ids.begin(), ids.end(), entryID);
    if (entryID.empty() || found == ids.end() || ids.size() < 2) return std::nullopt;
    const auto index = static_cast<std::size_t>(found - ids.begin());

    LumethRackRemoval removal{timeline, index == 0 ? ids[1] : ids[index - 1]};
    QVTimeline& edited = removal.timeline;
    std::vector<std::string> order = ids;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(index));
    LumethRackSetOrder(&edited, order);
    const auto& shared = LumethRackSharedLaneKeys();
    std::erase_if(edited.lanes, [&](const QVLane& lane) {
        // The plug-in's shared lanes carry bare keys, which count as entry "0"'s, but every entry
        // of the chain reads them.
        if (std::find(shared.begin(), shared.end(), lane.key) != shared.end()) return false;
        return LumethRackLaneBelongsToEntry(lane.key, entryID);
    });
    // Slot groups belonging to the entry go with its lanes, but the rack's own group holds the
    // order written above and has to stay.
    std::erase_if(edited.slotGroups, [&](const auto& group) {
        return group.first != kLumethRackScope && LumethRackLaneBelongsToEntry(group.first, entryID);
    });
    return removal;
}

// The target is a gap counted before the entry is taken out, so a move to the right loses one. In
// A, B, C, moving A to 2 gives B, A, C, and moving C to 0 gives C, A, B. Targets beyond either end
// are clamped, and an unknown ID leaves the order as it was.
std::vector<std::string> LumethRackOrderMoving(std::vector<std::string> order, std::string_view entryID,
                                               long target) {
    const auto found = std::find(order.begin(), order.end(), entryID);
    if (found == order.end()) return order;
    const long from = found - order.begin();
    std::string moved = std::move(*found);
    order.erase(found);
    const long count = static_cast<long>(order.size());
    long to = target > from ? std::min(target - 1, count) : std::min(target, count);
    if (to < 0) to = 0;
    order.insert(order.begin() + to, std::move(moved));
    return order;
}

// Returns nothing when the entry is unknown or would land where it already is.
std::optional<QVTimeline> LumethRackMovingEntry(const QVTimeline& timeline, std::string_view entryID, long target) {
    if (entryID.empty()) return std::nullopt;
    QVTimeline edited = timeline;
    LumethRackEnsureExplicitOrder(edited);
    const auto order = LumethRackOrderMoving(LumethRackEntryIDs(&edited), entryID, target);
    if (!LumethRackSetOrder(&edited, order)) return std::nullopt;
    return edited;
}

// An existing lane is changed at the keypose nearest the playhead; without one, a new lane is
// added. Unlike a move, this returns a copy even if the value was already set.
std::optional<QVTimeline> LumethRackSettingEntryEnabled(const QVTimeline& timeline, std::string_view entryID,
                                                        bool enabled, double playheadFraction) {
    if (entryID.empty()) return std::nullopt;
    QVTimeline edited = timeline;
    LumethRackEnsureExplicitOrder(edited);
    const double value = enabled ? 1.0 : 0.0;
    if (QVLane* lane = edited.laneWithKey(LumethRackEnabledLaneKey(entryID))) {
        *lane = QVLaneBySettingValuesNearestFraction(*lane, {value}, playheadFraction);
    } else {
        edited.lanes.push_back(LumethRackNewEnabledLane(entryID, value));
    }
    return edited;
}

// Without a stored rack there is nothing to choose between, so each lane shows. With one, an empty
// selection stands for the first entry.
bool LumethRackShowsLaneInConstants(const QVTimeline& timeline, const QVLane& lane, std::string_view selectedEntryID) {
    const std::vector<std::string> stored = QVTimelineSlotInstanceIDs(timeline, kLumethRackScope);
    if (stored.empty()) return true;
    return LumethRackLaneBelongsToEntry(lane.key, selectedEntryID.empty() ? std::string_view(stored.front())
                                                                          : selectedEntryID);
}

// Asking again for the same mode and entry switches the preview off, as does mode 0.
LumethRackPreview LumethRackPreviewForRequest(const LumethRackPreview& current, long mode, std::string_view entryID) {
    const bool repeat = mode == current.mode && entryID == current.entryID;
    if (mode == 0 || repeat) return {};
    return {mode, std::string(entryID)};
}

// No value means no restriction, which differs from an empty set, where restriction applies but
// refuses nobody. The selected entry is left out of the refusals even when it is not covered.
std::optional<std::set<std::string>> LumethRackNonSelectableEntries(const std::vector<std::string>& entryIDs,
                                                                    const std::set<std::string>& coveredKeys,
                                                                    std::string_view selectedID) {
    if (coveredKeys.empty()) return std::nullopt;
    std::set<std::string> refused;
    for (const std::string& id : entryIDs) {
        if (!coveredKeys.contains(id) && id != selectedID) refused.insert(id);
    }
    return refused;
}

// Boxes have to run from left to right. With spans 0–100 and 110–210, x = 30 gives gap 0, 70 gives
// gap 1 with the line after the first box, 105 gives gap 1 with the line before the second, and
// 300 gives gap 2. The index counts gaps as LumethRackOrderMoving expects.
LumethRackDrop LumethRackDropForX(const std::vector<LumethRackBoxSpan>& boxes, double x) {
    LumethRackDrop drop{static_cast<long>(boxes.size()), 0};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& box = boxes[i];
        if (x >= box.right) continue;
        const bool rightHalf = x >= (box.left + box.right) / 2;
        drop.index = static_cast<long>(i) + (rightHalf ? 1 : 0);
        drop.lineX = rightHalf ? box.right + kLumethRackDropLineOffset : box.left - kLumethRackDropLineOffset;
        return drop;
    }
    if (!boxes.empty()) drop.lineX = boxes.back().right + kLumethRackDropLineOffset;
    return drop;
}

// The gaps on both sides of an entry leave it in place: from 1, targets 1 and 2 change nothing.
bool LumethRackMoveChangesOrder(long from, long to, long count) {
    return from >= 0 && from < count && to != from && to != from + 1;
}

// Each shadow grows with the distance hidden on its side and is full at 16, since 16 × 0.0625 = 1.
// With overflow 40 and offset 8 the first is 0.5 and the second, from 32, is clamped to 1. An
// overflow up to 0.5 counts as none.
LumethRackEdgeShadows LumethRackEdgeShadowOpacities(double overflow, double offset) {
    if (overflow <= 0.5) return {};
    return {std::clamp(offset * 0.0625, 0.0, 1.0), std::clamp((overflow - offset) * 0.0625, 0.0, 1.0)};
}

}  // namespace vantrel
