#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// What the layer list reads and writes in the host: the instance's layer parameter (its text, as
// in SkorraLayerParameter.hpp), undo grouping and the host's undo and redo. Main thread.
class SkorraLayerListStore {
public:
    virtual ~SkorraLayerListStore() = default;
    virtual std::string readLayerText() = 0;
    // Writes the text as one undoable action; false when nothing was written (no host).
    virtual bool writeLayerText(const std::string& text) = 0;
    // Runs `edit` so that the host shows its writes as one undo step named `undoName`.
    virtual void runInUndoGroup(const std::string& undoName, const std::function<void()>& edit) = 0;
    // One of the host's commands (FxCommandAPI.hpp): undo or redo.
    virtual void performHostCommand(int command) = 0;
};

// Where a drop lands: the flat index, the group it goes into (empty for the top level), and the
// insertion line's position in the list's document (top edge y and indent), in points.
struct SkorraLayerDrop {
    std::size_t flatIndex = 0;
    std::string parentGroupID;
    double lineY = 0.0;
    double lineIndent = 0.0;
};

// A row as shown: its layer's flat index and its frame's top edge and height in the document.
struct SkorraLayerRowFrame {
    std::size_t flatIndex = 0;
    double top = 0.0;
    double height = 0.0;
};

// The keyboard commands of the list.
enum class SkorraLayerListCommand {
    none,
    deleteSelection,
    undo,
    redo,
    group,
    duplicate,
    moveUp,
    moveDown,
    selectPrevious,
    selectNext,
};
// The command a key gives, with `character` the key's character ignoring modifiers (lower case) or
// a named key. Modifier flags as the mini viewer's events carry them.
enum class SkorraListKey { character, deleteBackward, deleteForward, upArrow, downArrow };
inline constexpr std::uint64_t kSkorraShiftFlag = 1ull << 17;
inline constexpr std::uint64_t kSkorraControlFlag = 1ull << 18;
inline constexpr std::uint64_t kSkorraOptionFlag = 1ull << 19;
inline constexpr std::uint64_t kSkorraCommandFlag = 1ull << 20;
SkorraLayerListCommand SkorraLayerListCommandForKey(SkorraListKey key, char character, std::uint64_t modifiers);

// How strongly the list's two edge shades show (0..1), which tell that rows lie beyond the top or
// the bottom of its scroll well: from the height of all rows, the visible height and how far the
// rows are scrolled (points). Rows that fit (within half a point) show neither; at the top only
// the bottom one shows, at the end only the top one. Any value that is not finite shows neither.
struct SkorraLayerListShades {
    double top = 0;
    double bottom = 0;
    friend bool operator==(const SkorraLayerListShades&, const SkorraLayerListShades&) = default;
};
SkorraLayerListShades SkorraLayerListScrollShades(double documentHeight, double visibleHeight, double offset);

// The state and the edits of the drawing plug-in's layer list, without its widgets: the layers as
// last read from or written to the layer parameter (index 0 is the top row), the selection by flat
// index, collapsed groups, layers that may not be selected now, and the inline rename.
//
// The tree lives in the IDs: a group is a layer with `isGroup` named by `groupID`, its members name
// it in `parentGroupID` and follow it directly in the list. Every edit changes the layers, writes
// them back through the store as one undoable action and asks the view to rebuild its rows. The
// host sends each change of the parameter back as a reload; the model recognises its own writes by
// their text and skips those echoes only. Edits given an index outside the list change and write
// nothing. Main thread.
class SkorraLayerListModel {
public:
    explicit SkorraLayerListModel(SkorraLayerListStore* store);

    // Calls out. `onPrimaryLayerSelected` gets the first selected layer's ID (nothing when none)
    // after a click selection and after every edit; `onRowsChanged` asks the view to rebuild;
    // `onSelectionChanged`, when set, stands in for it when only the selection changed, so that
    // the rows under the pointer stay what they are through a click, a double click or a drag.
    std::function<void(const std::optional<std::string>&)> onPrimaryLayerSelected;
    std::function<void()> onRowsChanged;
    std::function<void()> onSelectionChanged;

    const std::vector<QVBezierPath>& layers() const { return layers_; }
    const std::set<std::size_t>& selection() const { return selection_; }

    // Reading. `reloadFromParam` is what the host's report of a changed layer parameter calls: an
    // echo of the model's own write is skipped, anything else is read again with the selection
    // kept on the same layer IDs.
    void readFromStore();
    void reloadFromParam();

    // Tree queries.
    std::optional<std::size_t> indexOfGroupID(const std::string& groupID) const;
    std::size_t subtreeEndFlatIndex(std::size_t index) const;
    std::size_t depthOfRow(std::size_t index) const;
    std::size_t depthOfParentGroupID(const std::string& groupID) const;
    bool isRowHiddenByCollapse(std::size_t index) const;
    // The flat indices of the rows shown, top to bottom.
    std::vector<std::size_t> shownRows() const;
    bool isGroupCollapsed(const std::string& groupID) const { return collapsedGroups_.contains(groupID); }
    void toggleCollapse(std::size_t index);

    // Selection.
    bool isRowSelected(std::size_t index) const { return selection_.contains(index); }
    bool isRowLocked(std::size_t index) const;
    bool isRowNonSelectable(std::size_t index) const;
    // Stores the set (empty counts as none); true when it changed and rows need restyling.
    bool setNonSelectableLayerIDs(const std::set<std::string>& layerIDs);
    void selectIndex(std::size_t index, std::uint64_t modifiers);
    void highlightLayerID(const std::string& layerID);
    void setSelectionToLayerIDs(const std::vector<std::string>& layerIDs);
    std::vector<std::string> selectedLayerIDs() const;
    void moveSelectionByOffset(int offset);
    void notifyPrimaryLayerSelected() const;

    // Edits.
    void toggleVisibility(std::size_t index, bool solo);
    void toggleLock(std::size_t index);
    void deleteRow(std::size_t index);
    void deleteSelectedRows();
    void duplicateRow(std::size_t index);
    void duplicateSelectedRows();
    void groupRow(std::size_t index);
    void groupSelectedRows();
    void ungroupRow(std::size_t index);
    void removeFromGroup(std::size_t index);
    void moveSelectedRowByOffset(int offset);
    // Moves the rows (with the subtrees of moved groups) as one block to `flatIndex` under the group
    // `parentGroupID` (empty: top level) and selects them.
    void performRowReorder(const std::set<std::size_t>& indices, std::size_t flatIndex,
                           const std::string& parentGroupID);
    // The rows that move with a row: the selection when the row is in it, else the row; locked
    // layers never move.
    std::set<std::size_t> dragIndicesForRow(std::size_t index) const;
    // Runs a keyboard command on the selection; the undo and redo go to the host.
    void performCommand(SkorraLayerListCommand command);

    // Inline rename: the row being renamed, if any, and the text its field starts with.
    std::optional<std::size_t> editingIndex() const { return editingIndex_; }
    std::string displayName(std::size_t index) const;
    void beginRename(std::size_t index);
    // Ends the rename with the field's text: trimmed and not empty, it becomes the name.
    void commitRename(const std::string& text);

    // Drag and drop.
    SkorraLayerDrop computeDrop(double y, std::span<const SkorraLayerRowFrame> rows,
                                const std::set<std::size_t>* draggedRows) const;
    std::string resolveDropParent(const std::string& candidate, const std::set<std::size_t>* draggedRows) const;
    // Inserts imported files' layers at `flatIndex` under `parentGroupID`: each file's first layer
    // goes into that group (the rest are members of the first when it is a group) and is selected.
    void insertImportedLayers(const std::vector<std::vector<QVBezierPath>>& files, std::size_t flatIndex,
                              const std::string& parentGroupID);

private:
    void modify(const std::function<void(std::vector<QVBezierPath>&)>& edit);
    // Runs `edit` as one named undo step in the host; the second form modifies and then reports the
    // primary layer.
    void inUndoGroup(const std::string& undoName, const std::function<void()>& edit);
    void modifyInUndoGroup(const std::string& undoName, const std::function<void(std::vector<QVBezierPath>&)>& edit);
    void write();
    void rebuild() const;
    std::vector<std::size_t> targetsWithDescendants(std::size_t index) const;
    std::vector<std::size_t> withDescendants(std::vector<std::size_t> indices) const;
    std::optional<std::size_t> firstSelected() const;
    void setFlag(std::size_t index, bool hidden, bool value);

    SkorraLayerListStore* store_;
    std::vector<QVBezierPath> layers_;
    std::set<std::size_t> selection_;
    std::set<std::string> collapsedGroups_;
    std::set<std::string> nonSelectableLayerIDs_;
    std::optional<std::size_t> editingIndex_;
    // The texts of our own writes whose echo has not come back yet, oldest first.
    void selectionChanged() const;
    std::deque<std::string> pendingWrites_;
    // The parameter text the layers were last read from or written as: a reload that finds it
    // again changes nothing.
    std::string shownText_;
};

}  // namespace vantrel
