/*
 * Keeps the layer list's state and carries out its edits. The tree is a flat vector in which
 * groups are linked to members by groupID and parentGroupID, and a group's descendants are
 * expected right after it. Edits go through modify(), which changes layers_, writes the text to
 * the store and asks for a rebuild; reloadFromParam() brings text back and skips echoes of those
 * writes. The selection holds row indices, so an edit that moves rows must set it again or restore
 * it by layer ID. Callbacks tell the view and the owner what changed.
 */
#include "Skorra/Plugin/Core/SkorraLayerListModel.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "Platform/FxPlug/FxCommandAPI.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVUUID.hpp"

namespace vantrel {
namespace {

// Bounds the walks up the parent chain, so parent IDs that form a loop cannot hang them.
constexpr std::size_t kMaxGroupDepth = 32;
constexpr double kIndentPerLevel = 14.0;
// Echoes the host never delivered are forgotten beyond this many writes.
constexpr std::size_t kMaxPendingWrites = 64;

std::string trimmed(const std::string& text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    const auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    // The backward search stops at `begin`, so text made only of spaces gives an empty string and
    // not a reversed range.
    const auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
    return std::string(begin, end);
}

// Removes the layers at the ascending `indices` and gives them back in order.
std::vector<QVBezierPath> takeOut(std::vector<QVBezierPath>& layers, const std::vector<std::size_t>& indices) {
    std::vector<QVBezierPath> taken;
    taken.reserve(indices.size());
    for (const std::size_t i : indices)
        taken.push_back(layers[i]);
    // Erasing from the back keeps the smaller indices valid. The indices must therefore be
    // ascending, distinct and in range, which withDescendants() provides.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    return taken;
}

}  // namespace

// Delete works with any modifiers and arrows only with none. Letters need Command, and Shift is
// accepted only with z, where it turns undo into redo. Letters are compared in lower case, so redo
// must arrive as 'z' with the Shift flag.
SkorraLayerListCommand SkorraLayerListCommandForKey(SkorraListKey key, char character, std::uint64_t modifiers) {
    const bool command = modifiers & kSkorraCommandFlag;
    const bool shift = modifiers & kSkorraShiftFlag;
    const bool anyModifier =
        modifiers & (kSkorraShiftFlag | kSkorraControlFlag | kSkorraOptionFlag | kSkorraCommandFlag);
    switch (key) {
        case SkorraListKey::deleteBackward:
        case SkorraListKey::deleteForward:
            return SkorraLayerListCommand::deleteSelection;
        case SkorraListKey::upArrow:
            return anyModifier ? SkorraLayerListCommand::none : SkorraLayerListCommand::selectPrevious;
        case SkorraListKey::downArrow:
            return anyModifier ? SkorraLayerListCommand::none : SkorraLayerListCommand::selectNext;
        case SkorraListKey::character:
            break;
    }
    if (!command)
        return SkorraLayerListCommand::none;
    if (character == 'z')
        return shift ? SkorraLayerListCommand::redo : SkorraLayerListCommand::undo;
    if (shift)
        return SkorraLayerListCommand::none;
    switch (character) {
        case 'g':
            return SkorraLayerListCommand::group;
        case 'd':
            return SkorraLayerListCommand::duplicate;
        case ']':
            return SkorraLayerListCommand::moveUp;
        case '[':
            return SkorraLayerListCommand::moveDown;
        default:
            return SkorraLayerListCommand::none;
    }
}

// A null store is allowed: edits then change only layers_ in memory, and undo groups simply run
// their edit.
SkorraLayerListModel::SkorraLayerListModel(SkorraLayerListStore* store) : store_(store) {}

// Loads the text and layers without calling any callback or touching the selection.
void SkorraLayerListModel::readFromStore() {
    shownText_ = store_ ? store_->readLayerText() : std::string();
    layers_ = SkorraLayerPathsFromParameterText(shownText_);
}

void SkorraLayerListModel::reloadFromParam() {
    const std::string text = store_ ? store_->readLayerText() : std::string();
    // Our own write coming back. An echo the host never delivered is dropped with it, so a lost
    // echo cannot make us skip someone else's change later.
    if (const auto own = std::find(pendingWrites_.begin(), pendingWrites_.end(), text); own != pendingWrites_.end()) {
        // Writes are queued oldest first. With A, B and C pending, the arrival of B drops A and B
        // and leaves C still expected. The layers already hold our own edits, so nothing is parsed
        // again.
        pendingWrites_.erase(pendingWrites_.begin(), own + 1);
        return;
    }
    pendingWrites_.clear();
    // Asked again while nothing changed (the inspector reloads on every change of the selection).
    if (text == shownText_ && !text.empty()) return;
    shownText_ = text;
    // A rename in progress refers to a row index, which may mean another layer in the new list.
    editingIndex_.reset();
    // Taken before layers_ is replaced, because the selected indices mean something only in the
    // old list.
    const std::vector<std::string> selectedIDs = selectedLayerIDs();
    layers_ = SkorraLayerPathsFromParameterText(text);
    setSelectionToLayerIDs(selectedIDs);
    rebuild();
}

// The edit receives layers_ itself, not a copy, so helpers such as setFlag() that work on the
// member see the same data inside it. The write comes before the rebuild.
void SkorraLayerListModel::modify(const std::function<void(std::vector<QVBezierPath>&)>& edit) {
    edit(layers_);
    write();
    rebuild();
}

void SkorraLayerListModel::inUndoGroup(const std::string& undoName, const std::function<void()>& edit) {
    if (store_) {
        store_->runInUndoGroup(undoName, edit);
    } else {
        edit();
    }
}

// The primary layer is announced inside the undo group, after the write, so whatever the callback
// stores falls into the same step.
void SkorraLayerListModel::modifyInUndoGroup(const std::string& undoName,
                                             const std::function<void(std::vector<QVBezierPath>&)>& edit) {
    inUndoGroup(undoName, [&] {
        modify(edit);
        notifyPrimaryLayerSelected();
    });
}

void SkorraLayerListModel::write() {
    if (!store_)
        return;
    std::string text = SkorraParameterTextFromLayerPaths(layers_);
    // A refused write leaves shownText_ and the pending list alone, as no echo will come for it.
    if (!store_->writeLayerText(text))
        return;
    // Copied before the move on the next line, which leaves `text` unspecified.
    shownText_ = text;
    pendingWrites_.push_back(std::move(text));
    if (pendingWrites_.size() > kMaxPendingWrites)
        pendingWrites_.pop_front();
}

void SkorraLayerListModel::rebuild() const {
    if (onRowsChanged)
        onRowsChanged();
}

// Without a handler for selection changes the whole list is rebuilt, so the highlight still
// updates.
void SkorraLayerListModel::selectionChanged() const {
    if (onSelectionChanged) {
        onSelectionChanged();
    } else {
        rebuild();
    }
}

// ---- Tree queries

std::optional<std::size_t> SkorraLayerListModel::indexOfGroupID(const std::string& groupID) const {
    // Top-level layers have an empty parent ID, so an empty ID must never match a group.
    if (groupID.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (layers_[i].isGroup && layers_[i].groupID == groupID)
            return i;
    }
    return std::nullopt;
}

// Gives the index just past the row and its descendants: a group at 2 with 3 descendants ends at
// 6. This holds because a group's subtree follows it without gaps.
std::size_t SkorraLayerListModel::subtreeEndFlatIndex(std::size_t index) const {
    if (index >= layers_.size())
        return layers_.size();
    if (!layers_[index].isGroup)
        return index + 1;
    return index + 1 + SkorraLayerDescendantIndices(index, layers_).size();
}

std::size_t SkorraLayerListModel::depthOfRow(std::size_t index) const {
    return SkorraLayerAncestorIndices(index, layers_).size();
}

// The depth a member of this group would have: 0 for an empty or unknown ID, 1 for a top-level
// group.
std::size_t SkorraLayerListModel::depthOfParentGroupID(const std::string& groupID) const {
    const std::optional<std::size_t> group = indexOfGroupID(groupID);
    return group ? SkorraLayerAncestorIndices(*group, layers_).size() + 1 : 0;
}

bool SkorraLayerListModel::isRowHiddenByCollapse(std::size_t index) const {
    if (collapsedGroups_.empty() || index >= layers_.size())
        return false;
    // The walk starts at the parent, so a collapsed group still shows its own row and hides only
    // what lies inside it. A parent that is not in the list ends the walk as not hidden.
    std::string parent = layers_[index].parentGroupID;
    for (std::size_t step = 0; step < kMaxGroupDepth && !parent.empty(); ++step) {
        if (collapsedGroups_.contains(parent))
            return true;
        const std::optional<std::size_t> group = indexOfGroupID(parent);
        if (!group)
            return false;
        parent = layers_[*group].parentGroupID;
    }
    return false;
}

std::vector<std::size_t> SkorraLayerListModel::shownRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (!isRowHiddenByCollapse(i))
            rows.push_back(i);
    }
    return rows;
}

void SkorraLayerListModel::toggleCollapse(std::size_t index) {
    if (index >= layers_.size() || !layers_[index].isGroup || layers_[index].groupID.empty())
        return;
    const std::string& groupID = layers_[index].groupID;
    // erase() returns 0 when the group was not collapsed, and then it is added. Collapsing is not
    // stored with the layers, so this rebuilds without a write.
    if (!collapsedGroups_.erase(groupID))
        collapsedGroups_.insert(groupID);
    rebuild();
}

// ---- Selection

bool SkorraLayerListModel::isRowLocked(std::size_t index) const {
    return index < layers_.size() && layers_[index].locked;
}

bool SkorraLayerListModel::isRowNonSelectable(std::size_t index) const {
    return index < layers_.size() && !layers_[index].layerID.empty() &&
           nonSelectableLayerIDs_.contains(layers_[index].layerID);
}

// Returns whether the set changed and redraws nothing itself, leaving that to the caller.
bool SkorraLayerListModel::setNonSelectableLayerIDs(const std::set<std::string>& layerIDs) {
    if (layerIDs == nonSelectableLayerIDs_)
        return false;
    nonSelectableLayerIDs_ = layerIDs;
    return true;
}

std::optional<std::size_t> SkorraLayerListModel::firstSelected() const {
    if (selection_.empty())
        return std::nullopt;
    return *selection_.begin();
}

void SkorraLayerListModel::selectIndex(std::size_t index, std::uint64_t modifiers) {
    if (index >= layers_.size() || isRowNonSelectable(index))
        return;
    // Command toggles the row and a plain click replaces the selection. Shift extends from the
    // topmost selected row and keeps what was selected: with {2, 5}, a Shift click on 4 gives {2,
    // 3, 4, 5}.
    if (modifiers & kSkorraCommandFlag) {
        if (!selection_.erase(index))
            selection_.insert(index);
    } else if ((modifiers & kSkorraShiftFlag) && !selection_.empty()) {
        const std::size_t first = *selection_.begin();
        for (std::size_t i = std::min(first, index); i <= std::max(first, index); ++i)
            selection_.insert(i);
    } else {
        selection_ = {index};
    }
    selectionChanged();
    if (!onPrimaryLayerSelected)
        return;
    // The clicked row is primary if it is still selected. After a Command click that removed it,
    // the topmost remaining row takes over, or none.
    const std::optional<std::size_t> primary = selection_.contains(index) ? std::optional(index) : firstSelected();
    onPrimaryLayerSelected(primary ? std::optional(layers_[*primary].layerID) : std::nullopt);
}

void SkorraLayerListModel::notifyPrimaryLayerSelected() const {
    if (!onPrimaryLayerSelected)
        return;
    const std::optional<std::size_t> primary = firstSelected();
    onPrimaryLayerSelected(primary && *primary < layers_.size() ? std::optional(layers_[*primary].layerID)
                                                                : std::nullopt);
}

// Sets the highlight without calling onPrimaryLayerSelected, so a selection that came from outside
// is not reported back. An unknown ID leaves the selection unchanged; an empty one clears it.
void SkorraLayerListModel::highlightLayerID(const std::string& layerID) {
    if (layerID.empty()) {
        selection_.clear();
    } else {
        const auto found = std::find_if(layers_.begin(), layers_.end(),
                                        [&](const QVBezierPath& layer) { return layer.layerID == layerID; });
        if (found == layers_.end())
            return;
        selection_ = {static_cast<std::size_t>(found - layers_.begin())};
    }
    selectionChanged();
}

// Turns IDs back into row indices after the list has changed. IDs no longer present drop out, and
// layers without an ID are never matched.
void SkorraLayerListModel::setSelectionToLayerIDs(const std::vector<std::string>& layerIDs) {
    const std::set<std::string> wanted(layerIDs.begin(), layerIDs.end());
    selection_.clear();
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (!layers_[i].layerID.empty() && wanted.contains(layers_[i].layerID))
            selection_.insert(i);
    }
    selectionChanged();
}

std::vector<std::string> SkorraLayerListModel::selectedLayerIDs() const {
    std::vector<std::string> ids;
    for (const std::size_t i : selection_) {
        if (i < layers_.size() && !layers_[i].layerID.empty())
            ids.push_back(layers_[i].layerID);
    }
    return ids;
}

void SkorraLayerListModel::moveSelectionByOffset(int offset) {
    const auto count = static_cast<std::ptrdiff_t>(layers_.size());
    std::ptrdiff_t at =
        selection_.empty() ? (offset > 0 ? -1 : count) : static_cast<std::ptrdiff_t>(*selection_.begin());
    while (true) {
        at += offset;
        if (at < 0 || at >= count)
            return;
        const auto index = static_cast<std::size_t>(at);
        // Rows that are hidden or cannot be selected are stepped over. Running off either end
        // returns with the selection as it was.
        if (!isRowHiddenByCollapse(index) && !isRowNonSelectable(index)) {
            selectIndex(index, 0);
            return;
        }
    }
}

// ---- Edits

std::vector<std::size_t> SkorraLayerListModel::withDescendants(std::vector<std::size_t> indices) const {
    // The set removes duplicates, as when a group and its member are both selected, and returns
    // the indices ascending, as takeOut() needs. Indices out of range are skipped.
    std::set<std::size_t> all;
    for (const std::size_t i : indices) {
        if (i >= layers_.size())
            continue;
        all.insert(i);
        for (const std::size_t d : SkorraLayerDescendantIndices(i, layers_))
            all.insert(d);
    }
    return {all.begin(), all.end()};
}

std::vector<std::size_t> SkorraLayerListModel::targetsWithDescendants(std::size_t index) const {
    // An action on a row that belongs to a multiple selection applies to the whole selection; on
    // any other row it applies to that row alone.
    if (selection_.size() > 1 && selection_.contains(index))
        return withDescendants({selection_.begin(), selection_.end()});
    return withDescendants({index});
}

// `hidden` chooses the flag to set: hidden when true, locked when false. The index must be valid,
// and the call belongs inside modify(), since it writes nothing itself.
void SkorraLayerListModel::setFlag(std::size_t index, bool hidden, bool value) {
    auto set = [&](QVBezierPath& layer) { (hidden ? layer.hidden : layer.locked) = value; };
    set(layers_[index]);
    if (layers_[index].isGroup) {
        for (const std::size_t d : SkorraLayerDescendantIndices(index, layers_))
            set(layers_[d]);
    }
    // Showing or unlocking a layer inside hidden or locked groups would otherwise change nothing.
    if (!value) {
        for (const std::size_t a : SkorraLayerAncestorIndices(index, layers_))
            set(layers_[a]);
    }
}

void SkorraLayerListModel::toggleVisibility(std::size_t index, bool solo) {
    if (index >= layers_.size())
        return;
    modify([&](std::vector<QVBezierPath>& layers) {
        if (!solo) {
            setFlag(index, true, !layers[index].hidden);
            return;
        }
        // Solo keeps the row, its descendants and its ancestors visible; a hidden ancestor would
        // otherwise hide the row as well.
        std::set<std::size_t> kept{index};
        for (const std::size_t d : SkorraLayerDescendantIndices(index, layers))
            kept.insert(d);
        for (const std::size_t a : SkorraLayerAncestorIndices(index, layers))
            kept.insert(a);
        // True when exactly the kept rows are visible, which means solo is already on, and the
        // loop below then shows everything. With four top-level layers, solo on row 1 hides 0, 2
        // and 3; a second solo brings them back.
        bool soloed = true;
        for (std::size_t i = 0; i < layers.size(); ++i)
            soloed = soloed && layers[i].hidden != kept.contains(i);
        for (std::size_t i = 0; i < layers.size(); ++i)
            layers[i].hidden = !soloed && !kept.contains(i);
    });
}

void SkorraLayerListModel::toggleLock(std::size_t index) {
    if (index >= layers_.size())
        return;
    modify([&](std::vector<QVBezierPath>& layers) { setFlag(index, false, !layers[index].locked); });
}

void SkorraLayerListModel::deleteRow(std::size_t index) {
    // Worked out before the edit, while the indices and the selection still describe the same
    // list.
    const std::vector<std::size_t> targets = targetsWithDescendants(index);
    if (targets.empty())
        return;
    modifyInUndoGroup(QVUndoLabelDeleteLayer(), [&](std::vector<QVBezierPath>& layers) {
        takeOut(layers, targets);
        selection_.clear();
        // Selects the row that moved up into the gap, or the new last row: deleting row 4 of 5
        // selects row 3.
        if (!layers.empty())
            selection_.insert(std::min(targets.front(), layers.size() - 1));
    });
}

// Deletes the whole selection and leaves nothing selected, whereas deleteRow() picks a neighbour.
void SkorraLayerListModel::deleteSelectedRows() {
    const std::vector<std::size_t> targets = withDescendants({selection_.begin(), selection_.end()});
    if (targets.empty())
        return;
    modifyInUndoGroup(QVUndoLabelDeleteLayer(), [&](std::vector<QVBezierPath>& layers) {
        takeOut(layers, targets);
        selection_.clear();
    });
}

void SkorraLayerListModel::duplicateRow(std::size_t index) {
    const std::vector<std::size_t> targets = targetsWithDescendants(index);
    if (targets.empty())
        return;
    modifyInUndoGroup(QVUndoLabelDuplicateLayer(), [&](std::vector<QVBezierPath>& layers) {
        // Maps old group IDs to new ones. It is filled before any copying, so a copied member
        // finds its group's new ID whatever the order of the rows.
        std::map<std::string, std::string> newGroupIDs;
        for (const std::size_t i : targets) {
            if (layers[i].isGroup && !layers[i].groupID.empty())
                newGroupIDs[layers[i].groupID] = QVMakeUUIDString();
        }
        std::vector<QVBezierPath> copies;
        for (const std::size_t i : targets) {
            QVBezierPath copy = layers[i];
            copy.layerID = QVMakeUUIDString();
            if (copy.isGroup && newGroupIDs.contains(copy.groupID))
                copy.groupID = newGroupIDs[copy.groupID];
            // A member copied along with its group moves to the copied group. One copied without
            // its group keeps its parent and stays beside the original.
            if (const auto parent = newGroupIDs.find(copy.parentGroupID); parent != newGroupIDs.end()) {
                copy.parentGroupID = parent->second;
            }
            copies.push_back(std::move(copy));
        }
        // The copies go below the last original. Copying rows 1 to 3 inserts at 4 and selects 4, 5
        // and 6.
        const std::size_t at = std::min(targets.back() + 1, layers.size());
        layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(at), copies.begin(), copies.end());
        selection_.clear();
        for (std::size_t i = 0; i < copies.size(); ++i)
            selection_.insert(at + i);
    });
}

void SkorraLayerListModel::duplicateSelectedRows() {
    // Passing the first row is enough, because duplicateRow() widens it to the whole selection
    // when several rows are selected.
    if (const std::optional<std::size_t> first = firstSelected(); first && *first < layers_.size())
        duplicateRow(*first);
}

void SkorraLayerListModel::groupRow(std::size_t index) {
    const std::vector<std::size_t> targets = targetsWithDescendants(index);
    if (targets.empty())
        return;
    modifyInUndoGroup(QVUndoLabelGroupLayers(), [&](std::vector<QVBezierPath>& layers) {
        const std::size_t first = targets.front();
        // Read before takeOut(), after which `first` names a different layer. The new group takes
        // the parent of its topmost member.
        const std::string parent = layers[first].parentGroupID;
        std::vector<QVBezierPath> moved = takeOut(layers, targets);
        QVBezierPath group;
        group.isGroup = true;
        group.groupID = QVMakeUUIDString();
        group.parentGroupID = parent;
        group.name = "Group";
        group.strokeEnabled = false;
        group.fillEnabled = false;
        // Every moved layer goes into the new group, except those travelling inside a moved
        // group, so that a selection from several parents stays a proper subtree.
        std::set<std::string> movedGroups;
        for (const QVBezierPath& layer : moved) {
            if (layer.isGroup && !layer.groupID.empty())
                movedGroups.insert(layer.groupID);
        }
        for (QVBezierPath& layer : moved) {
            if (!movedGroups.contains(layer.parentGroupID))
                layer.parentGroupID = group.groupID;
        }
        // Rows above `first` are not removed, so the index still fits. Grouping rows 1 and 3 of a,
        // b, c, d gives a, group, b, d, c: the members go in first, then the group at the same
        // index above them.
        const std::size_t at = std::min(first, layers.size());
        layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
        layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(at), group);
        const std::vector<QVLane> lanes = SkorraAvailableLanes();
        // Done once the group and its members are in the list, since the call is given the whole
        // list along with the group.
        SkorraSeedGroupAnchor(layers[at], layers, lanes);
        selection_ = {at};
    });
}

void SkorraLayerListModel::groupSelectedRows() {
    if (const std::optional<std::size_t> first = firstSelected(); first && *first < layers_.size())
        groupRow(*first);
}

void SkorraLayerListModel::ungroupRow(std::size_t index) {
    if (index >= layers_.size() || !layers_[index].isGroup)
        return;
    // Erasing the group row shifts the indices below it, so the selection is carried over by ID
    // and restored after the edit.
    const std::vector<std::string> selectedIDs = selectedLayerIDs();
    modify([&](std::vector<QVBezierPath>& layers) {
        const std::string groupID = layers[index].groupID;
        const std::string parent = layers[index].parentGroupID;
        // A group without an ID has no members; its empty ID must not claim the top-level layers.
        if (!groupID.empty()) {
            for (std::size_t i = 0; i < layers.size(); ++i) {
                if (i != index && layers[i].parentGroupID == groupID)
                    layers[i].parentGroupID = parent;
            }
        }
        layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(index));
    });
    setSelectionToLayerIDs(selectedIDs);
    notifyPrimaryLayerSelected();
}

void SkorraLayerListModel::removeFromGroup(std::size_t index) {
    if (index >= layers_.size() || layers_[index].parentGroupID.empty())
        return;
    const std::optional<std::size_t> group = indexOfGroupID(layers_[index].parentGroupID);
    if (!group)
        return;
    // With the group at 2 and members at 3 to 6, row 5 has two members before it, and 2 * 2 >= 4
    // sends it below the group, to 7. Row 4 has one before it and goes above, to 2.
    const std::vector<std::size_t> members = SkorraLayerDescendantIndices(*group, layers_);
    const auto before = static_cast<std::size_t>(
        std::count_if(members.begin(), members.end(), [&](std::size_t m) { return m < index; }));
    // The second half of a group leaves below it, the first half above it.
    const std::size_t destination =
        !members.empty() && 2 * before >= members.size() ? subtreeEndFlatIndex(*group) : *group;
    performRowReorder({index}, destination, layers_[*group].parentGroupID);
}

void SkorraLayerListModel::moveSelectedRowByOffset(int offset) {
    const std::optional<std::size_t> first = firstSelected();
    if (!first || *first >= layers_.size())
        return;
    const std::size_t row = *first;
    const std::string parent = layers_[row].parentGroupID;
    std::optional<std::size_t> destination;
    // Moves past whole siblings and never into or out of a group. Upwards the target is the
    // nearest sibling above; downwards it is the end of the next sibling's subtree.
    if (offset < 0) {
        for (std::size_t i = row; i-- > 0;) {
            if (layers_[i].parentGroupID == parent) {
                destination = i;
                break;
            }
        }
    } else {
        for (std::size_t i = subtreeEndFlatIndex(row); i < layers_.size(); ++i) {
            if (layers_[i].parentGroupID == parent) {
                // A group below is passed together with its contents: from row 0, a group at 1
                // with two members gives destination 4.
                destination = subtreeEndFlatIndex(i);
                break;
            }
        }
    }
    if (!destination)
        return;
    // The whole selection moves with the row, minus locked rows. If nothing is left,
    // performRowReorder() does nothing.
    const std::set<std::size_t> moving = dragIndicesForRow(row);
    inUndoGroup(QVUndoLabelMoveLayer(offset < 0 ? 1 : 0), [&] { performRowReorder(moving, *destination, parent); });
}

// `flatIndex` is a position in the list before anything is taken out. The moved rows end up
// together there in their old order and become the selection. No undo group is opened here; a
// caller that wants one wraps the call.
void SkorraLayerListModel::performRowReorder(const std::set<std::size_t>& indices, std::size_t flatIndex,
                                             const std::string& parentGroupID) {
    const std::vector<std::size_t> moving = withDescendants({indices.begin(), indices.end()});
    if (moving.empty())
        return;
    modify([&](std::vector<QVBezierPath>& layers) {
        std::set<std::string> movedGroups;
        for (const std::size_t i : moving) {
            if (layers[i].isGroup && !layers[i].groupID.empty())
                movedGroups.insert(layers[i].groupID);
        }
        std::size_t at = std::min(flatIndex, layers.size());
        // Removing rows above the target shifts it up by their number: moving rows 1 and 2 to 5
        // inserts at 3.
        at -= static_cast<std::size_t>(
            std::count_if(moving.begin(), moving.end(), [at](std::size_t i) { return i < at; }));
        std::vector<QVBezierPath> moved = takeOut(layers, moving);
        for (QVBezierPath& layer : moved) {
            // Only the outermost moved layers get the new parent; those whose group moves too stay
            // in it.
            if (layer.parentGroupID.empty() || !movedGroups.contains(layer.parentGroupID)) {
                layer.parentGroupID = parentGroupID;
            }
        }
        at = std::min(at, layers.size());
        layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
        selection_.clear();
        for (std::size_t i = 0; i < moved.size(); ++i)
            selection_.insert(at + i);
    });
    notifyPrimaryLayerSelected();
}

std::set<std::size_t> SkorraLayerListModel::dragIndicesForRow(std::size_t index) const {
    std::set<std::size_t> rows = selection_.contains(index) ? selection_ : std::set<std::size_t>{index};
    // Locked rows are not dragged by themselves. Descendants are added later by
    // performRowReorder(), so a locked member still travels with its group.
    std::erase_if(rows, [&](std::size_t i) { return i >= layers_.size() || layers_[i].locked; });
    return rows;
}

void SkorraLayerListModel::performCommand(SkorraLayerListCommand command) {
    switch (command) {
        case SkorraLayerListCommand::deleteSelection:
            deleteSelectedRows();
            break;
        case SkorraLayerListCommand::undo:
            // The model keeps no history of its own: undo and redo are handed to the host through
            // the store.
            if (store_)
                store_->performHostCommand(kFxCommandUndo);
            break;
        case SkorraLayerListCommand::redo:
            if (store_)
                store_->performHostCommand(kFxCommandRedo);
            break;
        case SkorraLayerListCommand::group:
            groupSelectedRows();
            break;
        case SkorraLayerListCommand::duplicate:
            duplicateSelectedRows();
            break;
        case SkorraLayerListCommand::moveUp:
            moveSelectedRowByOffset(-1);
            break;
        case SkorraLayerListCommand::moveDown:
            moveSelectedRowByOffset(1);
            break;
        case SkorraLayerListCommand::selectPrevious:
            moveSelectionByOffset(-1);
            break;
        case SkorraLayerListCommand::selectNext:
            moveSelectionByOffset(1);
            break;
        case SkorraLayerListCommand::none:
            break;
    }
}

// ---- Rename

std::string SkorraLayerListModel::displayName(std::size_t index) const {
    if (index >= layers_.size() || layers_[index].name.empty())
        return "Layer";
    return layers_[index].name;
}

void SkorraLayerListModel::beginRename(std::size_t index) {
    if (index >= layers_.size())
        return;
    // Stored as an index, so a list that reloadFromParam() takes over from the store cancels the
    // rename.
    editingIndex_ = index;
    rebuild();
}

void SkorraLayerListModel::commitRename(const std::string& text) {
    const std::optional<std::size_t> index = editingIndex_;
    // Cleared before any rebuild, so the row is shown as a plain name again.
    editingIndex_.reset();
    if (!index || *index >= layers_.size()) {
        rebuild();
        return;
    }
    const std::string name = trimmed(text);
    modify([&](std::vector<QVBezierPath>& layers) {
        // Blank text keeps the old name.
        if (!name.empty())
            layers[*index].name = name;
    });
}

// ---- Drag and drop

std::string SkorraLayerListModel::resolveDropParent(const std::string& candidate,
                                                    const std::set<std::size_t>* draggedRows) const {
    // An empty candidate is the top level, which is never inside a dragged group. Without dragged
    // rows there is no group to avoid, so the candidate stands.
    if (candidate.empty() || !draggedRows)
        return candidate;
    std::string resolved = candidate;
    std::string current = candidate;
    // A group never goes into itself: a drop inside a dragged group goes to that group's parent.
    for (std::size_t step = 0; step < kMaxGroupDepth && !current.empty(); ++step) {
        const std::optional<std::size_t> group = indexOfGroupID(current);
        if (!group)
            break;
        // The walk goes on after a match, so the outermost dragged group decides. If A holds B and
        // both are dragged, a drop into B resolves first to A, then to A's parent.
        if (draggedRows->contains(*group))
            resolved = layers_[*group].parentGroupID;
        current = layers_[*group].parentGroupID;
    }
    return resolved;
}

SkorraLayerDrop SkorraLayerListModel::computeDrop(double y, std::span<const SkorraLayerRowFrame> rows,
                                                  const std::set<std::size_t>* draggedRows) const {
    SkorraLayerDrop drop;
    if (rows.empty())
        return drop;
    // The frames describe the view's layout and may be older than the list, so rows that no longer
    // exist are ignored.
    const auto valid = [&](const SkorraLayerRowFrame& row) { return row.flatIndex < layers_.size(); };
    const SkorraLayerRowFrame* hit = nullptr;
    for (const SkorraLayerRowFrame& row : rows) {
        // Takes the first row whose bottom edge lies below y, so the frames must run from top to
        // bottom. A y above the first row also hits that row and drops before it.
        if (valid(row) && row.top + row.height > y) {
            hit = &row;
            break;
        }
    }
    std::string candidate;
    if (hit) {
        const QVBezierPath& layer = layers_[hit->flatIndex];
        // For a row from 40 to 60, y 45 drops before it and y 55 after it. The lower half of an
        // open group instead means its first member.
        if (hit->top + hit->height / 2 > y) {
            drop.flatIndex = hit->flatIndex;
            candidate = layer.parentGroupID;
            drop.lineY = hit->top;
        } else if (layer.isGroup && !collapsedGroups_.contains(layer.groupID)) {
            drop.flatIndex = hit->flatIndex + 1;
            candidate = layer.groupID;
            drop.lineY = hit->top + hit->height;
        } else {
            // Goes past the whole subtree, so dropping below a collapsed group at 3 with two
            // hidden members gives 6, not 4.
            drop.flatIndex = subtreeEndFlatIndex(hit->flatIndex);
            candidate = layer.parentGroupID;
            drop.lineY = hit->top + hit->height;
        }
    } else {
        // Below the last row, the drop goes after that row's subtree with the same parent, so it
        // joins the group the last row belongs to.
        const auto last = std::find_if(rows.rbegin(), rows.rend(), valid);
        if (last == rows.rend())
            return drop;
        drop.flatIndex = subtreeEndFlatIndex(last->flatIndex);
        candidate = layers_[last->flatIndex].parentGroupID;
        drop.lineY = last->top + last->height;
    }
    drop.parentGroupID = resolveDropParent(candidate, draggedRows);
    // Uses the resolved parent, so the line shows the level the layers will really get: a parent
    // at depth 1 puts them at depth 2, a 28 point indent.
    drop.lineIndent = double(depthOfParentGroupID(drop.parentGroupID)) * kIndentPerLevel;
    return drop;
}

void SkorraLayerListModel::insertImportedLayers(const std::vector<std::vector<QVBezierPath>>& files,
                                                std::size_t flatIndex, const std::string& parentGroupID) {
    if (files.empty())
        return;
    modify([&](std::vector<QVBezierPath>& layers) {
        std::size_t at = std::min(flatIndex, layers.size());
        selection_.clear();
        // Copied by value, because the first layer's parent is changed before the insertion.
        for (std::vector<QVBezierPath> file : files) {
            if (file.empty())
                continue;
            // Only the first layer is attached to the drop target. In a file of several shapes
            // that is the group, and the others already name it as their parent.
            file.front().parentGroupID = parentGroupID;
            // Selects the first layer of each file. Files of 1, 0 and 3 layers dropped at 2 select
            // rows 2 and 3.
            selection_.insert(at);
            layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(at), file.begin(), file.end());
            at += file.size();
        }
    });
    notifyPrimaryLayerSelected();
}

// Gives the strengths of the two edge shades, which sum to 1 while the list overflows. A height of
// 500 in a view of 300, scrolled by 50, gives 50 / 200 = 0.25 and 0.75.
SkorraLayerListShades SkorraLayerListScrollShades(double documentHeight, double visibleHeight, double offset) {
    if (!std::isfinite(documentHeight) || !std::isfinite(visibleHeight) || !std::isfinite(offset))
        return {};
    const double overflow = documentHeight - visibleHeight;
    // An overflow of half a unit or less counts as fitting, which also keeps the division below
    // away from zero.
    if (!(overflow > 0.5))
        return {};
    // The clamp covers offsets beyond either end, such as a negative one while the list bounces.
    const double t = std::clamp(offset / overflow, 0.0, 1.0);
    return {t, 1.0 - t};
}

}  // namespace vantrel
