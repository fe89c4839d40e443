// Slot instances from the grading panel: a slot group whose controls carry pucks on the pick ring
// gets one puck per instance; the well row adds an instance (whose new puck then aims at a picked
// colour) and removes the instance of the selected puck. The instances live in the timeline; the
// panel chooses the group, hands the changed timeline to its owner and keeps the selection in step.

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <QToolButton>

#include <algorithm>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethSlotsGroup.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {

namespace {

// Parses the source on each call and returns a copy of the first group with this name, so the
// result doesn't depend on the parsed list.
std::optional<LumethSlotsGroup> slotGroupNamed(const std::u16string& source, std::string_view name) {
    for (const LumethSlotsGroup& group : LumethParseSlotsGroups(source)) {
        if (name == group.name) return group;
    }
    return std::nullopt;
}

// The key is translated before the argument goes in, so a name is inserted as it is.
QString formatted(const char* key, const std::string& argument) {
    return LumethUIText(key).replace("%@", QString::fromStdString(argument));
}

}  // namespace

// Picks the group that the add button would extend. It collects, in source order, the groups with
// a named puck control on the pick ring, then returns the first with room for another instance.
// With two such groups and the first one full, the second is chosen.
std::optional<std::string> LumethColorPanelController::addableSlotGroup(const QVTimeline& timeline,
                                                                        const std::string& source) const {
    const std::u16string text = utf16FromUTF8(source);
    const LumethRingKind kind = ringAtIndex(pickRingIndex());
    const auto scoped = registry(&timeline);
    const bool filtering = declarations(source, scoped).filtersByRing();
    const auto groups = LumethParseSlotsGroups(text);
    std::vector<std::string> candidates;
    for (const LumethDirectiveLine& line : LumethDirectiveLines(text)) {
        const auto inside = std::find_if(groups.begin(), groups.end(), [&](const LumethSlotsGroup& group) {
            // The body range is half open: location 100 with length 50 covers 100 to 149.
            return line.range.location >= group.bodyRange.location &&
                   line.range.location < group.bodyRange.location + group.bodyRange.length;
        });
        if (inside == groups.end()) continue;
        const LumethSurfaceResponse response = LumethParseSurfaceResponse(line.rest);
        if (!response.hasSurface || response.puckName[0] == '\0') continue;
        // When the source assigns controls to rings, a control must name the pick ring itself; one
        // with no ring is passed over. Without such assignments the ring is not checked.
        if (filtering && (!response.hasRing || response.ring != kind)) continue;
        // Several controls of one group would otherwise list it several times.
        if (std::find(candidates.begin(), candidates.end(), inside->name) == candidates.end())
            candidates.push_back(inside->name);
    }
    for (const std::string& name : candidates) {
        const auto group = slotGroupNamed(text, name);
        const auto instances =
            QVTimelineSlotInstanceIDs(timeline, LumethScopedSlotGroup(name, selectedRackEntryID_)).size();
        // Instances are counted under the selected rack entry's scope. A group with a maximum of 4
        // and 4 instances is full.
        if (group && long(instances) < long(group->max)) return name;
    }
    return std::nullopt;
}

// The active puck of the pick ring, provided it belongs to a slot instance. An ordinary puck gives
// nothing, which keeps the remove button hidden and activeKeyNumber at zero.
std::optional<LumethPuckEntry> LumethColorPanelController::activeSlotPuck(const QVTimeline& timeline,
                                                                          const std::string& source) const {
    const std::size_t ring = pickRingIndex();
    if (ring >= circles_.size()) return std::nullopt;
    const auto pucks = declarations(source, registry(&timeline)).pucksForRing(ring);
    const std::size_t active = circles_[ring]->activePuck();
    if (active >= pucks.size() || pucks[active].instance.empty()) return std::nullopt;
    return pucks[active];
}

// Makes the instance's puck active on the pick ring. If no puck matches, the present choice stays
// unless its index is now past the end: with two pucks left, index 2 falls back to 0.
void LumethColorPanelController::selectSlotPuck(const std::string& instanceID, const QVTimeline& timeline,
                                                const std::string& source) {
    const std::size_t ring = pickRingIndex();
    if (ring >= circles_.size()) return;
    const auto pucks = declarations(source, registry(&timeline)).pucksForRing(ring);
    LumethSurfaceCircleView* view = circles_[ring];
    const auto match = std::find_if(pucks.begin(), pucks.end(),
                                    [&](const LumethPuckEntry& puck) { return puck.instance == instanceID; });
    if (match != pucks.end()) {
        view->setActivePuck(std::size_t(match - pucks.begin()));
        view->update();
    } else if (view->activePuck() >= pucks.size()) {
        view->setActivePuck(0);
    }
}

// Stamps a new instance into a copy of the timeline, publishes it in a write group of its own,
// selects the new puck and starts picking a colour for it.
void LumethColorPanelController::addSlotInstance() {
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr) return;
    const std::string source = entrySource(timeline);
    const auto group = addableSlotGroup(*timeline, source);
    if (!group) return;
    const auto prototypes = LumethSlotPrototypeLanes(source, *group);
    if (prototypes.empty()) {
        logWarning(__FILE__, __func__, __LINE__, "[Slots] \"" + *group + "\" declares no controls to stamp");
        return;
    }
    // Ends a running drag before the new group opens, so the drag's group closes under its own
    // reason and not as one superseded.
    endPuckDrag("a slot instance was added");
    QVTimeline edited = *timeline;
    const std::string instance =
        QVTimelineStampSlotInstance(edited, LumethScopedSlotGroup(*group, selectedRackEntryID_), prototypes);
    // Without an instance ID nothing was stamped, so the copy is dropped and no group is opened.
    if (instance.empty()) return;
    beginWriteGroup("add slot instance");
    publish(edited);
    endWriteGroup("add slot instance");
    if (onCodeCommitted) onCodeCommitted(source);
    // Refreshed twice on purpose. The first run gives the circle the new puck so that it can be
    // selected; the second brings the buttons, overrides and readout in line with that selection.
    refreshPuck();
    if (const QVTimeline* now = currentTimeline()) selectSlotPuck(instance, *now, source);
    refreshPuck();
    // Disarmed first, so that the toggle arms picking for the new puck instead of switching off a
    // pick already under way.
    disarmPicking();
    togglePickFromClip();
}

// Removes the active puck's instance from a copy of the timeline, relabels the ones that remain,
// publishes the result and moves the selection to a neighbour.
void LumethColorPanelController::removeSlotInstance() {
    const QVTimeline* timeline = currentTimeline();
    if (timeline == nullptr) return;
    const std::string source = entrySource(timeline);
    const auto puck = activeSlotPuck(*timeline, source);
    if (!puck || puck->group.empty() || puck->instance.empty()) return;
    const auto group = slotGroupNamed(utf16FromUTF8(source), puck->group);
    const std::string scope = LumethScopedSlotGroup(puck->group, selectedRackEntryID_);
    const auto ids = QVTimelineSlotInstanceIDs(*timeline, scope);
    // The group's minimum must survive: with a minimum of 1, the last instance stays. A group no
    // longer found in the source counts as having a minimum of 0.
    if (long(ids.size()) <= long(group ? group->min : 0)) return;
    // The neighbour before the removed instance takes the selection (the second for the first).
    std::string selectAfter;
    // Worked out before the removal, while ids still contains the instance. With a single instance
    // there is no neighbour and selectAfter stays empty.
    if (const auto at = std::find(ids.begin(), ids.end(), puck->instance); at != ids.end() && ids.size() >= 2) {
        selectAfter = at == ids.begin() ? ids[1] : *(at - 1);
    }
    endPuckDrag("a slot instance was removed");
    QVTimeline edited = *timeline;
    const auto prototypes = LumethSlotPrototypeLanes(source, puck->group);
    // A failed removal leaves the owner's timeline as it was, since just the copy was touched.
    if (!QVTimelineRemoveSlotInstance(edited, scope, puck->instance)) return;
    QVTimelineRestampSlotLabels(edited, scope, prototypes);
    disarmPicking();
    beginWriteGroup("remove slot instance");
    publish(edited);
    endWriteGroup("remove slot instance");
    if (onCodeCommitted) onCodeCommitted(source);
    refreshPuck();
    // Looks the timeline up again, because the pucks must be matched against the published state
    // and not the one read at the start.
    if (const QVTimeline* now = currentTimeline()) selectSlotPuck(selectAfter, *now, source);
    refreshPuck();
}

// Shows each button when its action has something to work on. Without a timeline both are hidden
// and their tooltips emptied.
void LumethColorPanelController::refreshSlotButtons(const QVTimeline* timeline, const std::string& source) {
    if (addSlotButton_ == nullptr || removeSlotButton_ == nullptr) return;
    const auto addable = timeline != nullptr ? addableSlotGroup(*timeline, source) : std::nullopt;
    addSlotButton_->setVisible(addable.has_value());
    addSlotButton_->setToolTip(addable ? formatted("Add another %@ and aim it at a color in the preview.", *addable)
                                       : QString());
    bool removable = false;
    std::string name;
    if (timeline != nullptr) {
        if (const auto puck = activeSlotPuck(*timeline, source); puck && !puck->group.empty()) {
            const auto group = slotGroupNamed(utf16FromUTF8(source), puck->group);
            const auto count =
                QVTimelineSlotInstanceIDs(*timeline, LumethScopedSlotGroup(puck->group, selectedRackEntryID_)).size();
            // The same test as in removeSlotInstance, so the button disappears once the group is
            // down to its minimum.
            removable = long(count) > long(group ? group->min : 0);
            name = puck->name;
        }
    }
    removeSlotButton_->setVisible(removable);
    removeSlotButton_->setToolTip(removable ? formatted("Remove %@.", name) : QString());
}

}  // namespace vantrel
