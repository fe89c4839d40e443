/*
 * Drives SkorraLayerListModel through selection, tree edits, renaming, drops and key commands,
 * with a ParameterStore in place of the host. The list is flat: a group is followed by its
 * subtree, and a child names its parent by group ID. Most tests start from tree(), whose flat
 * indices are A 0, G 1, g1 2, H 3, h1 4, g2 5, B 6 and C 7. They act through the model, then
 * compare rows, selection, stored layers, undo names or the number of writes. A ListFixture is
 * built anew for each scenario, so no state carries over.
 */
#include "Skorra/Plugin/Core/SkorraLayerListModel.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "tests/Skorra/Plugin/Core/SkorraLayerListFixtures.hpp"

namespace vantrel {
namespace {

using testing::ParameterStore;

// The ID doubles as the name, so either can be compared in an expectation. The second argument is
// the parent's group ID, such as "g-G", and not its layer ID.
QVBezierPath layer(const std::string& id, const std::string& parent = "") {
    QVBezierPath made;
    made.layerID = id;
    made.name = id;
    made.parentGroupID = parent;
    made.setLinearPositions(std::vector<QVFloat2>{{0.2f, 0.2f}, {0.4f, 0.3f}}, false);
    return made;
}

// Gives the group a group ID that differs from its layer ID, so code that mixes up the two fails.
// The "g-" prefix is what outline() strips to print the parent.
QVBezierPath group(const std::string& id, const std::string& parent = "") {
    QVBezierPath made = layer(id, parent);
    made.isGroup = true;
    made.groupID = "g-" + id;
    return made;
}

// The layer IDs in list order, with each layer's parent group's layer ID after a slash.
std::vector<std::string> outline(const std::vector<QVBezierPath>& layers) {
    std::vector<std::string> rows;
    for (const QVBezierPath& l : layers) {
        std::string row = l.layerID;
        if (!l.parentGroupID.empty()) {
            // Groups made by the model get generated IDs without this prefix, and a child of one
            // prints as "?". Tests that create groups therefore compare the IDs directly.
            const std::string parent = l.parentGroupID.rfind("g-", 0) == 0 ? l.parentGroupID.substr(2) : "?";
            row += "/" + parent;
        }
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

// Joins a store and a model that has already read it. The store is declared first because members
// are built in order and the model takes its address.
struct ListFixture {
    ParameterStore store;
    SkorraLayerListModel model{&store};
    // Collects the reported primary layers in order; an entry without a value means the selection
    // became empty.
    std::vector<std::optional<std::string>> primaries;

    explicit ListFixture(const std::vector<QVBezierPath>& layers) {
        store.setLayers(layers);
        // Reading comes before the callback is attached, so primaries holds only what the test's
        // own actions report.
        model.readFromStore();
        model.onPrimaryLayerSelected = [this](const std::optional<std::string>& id) { primaries.push_back(id); };
    }
    Rows rows() const { return outline(model.layers()); }
    std::vector<std::string> selected() const { return model.selectedLayerIDs(); }
};

// A: top level; G: group with children g1, g2; H: group inside G with h1; B, C: top level.
std::vector<QVBezierPath> tree() {
    return {layer("A"),         group("G"),         layer("g1", "g-G"), group("H", "g-G"),
            layer("h1", "g-H"), layer("g2", "g-G"), layer("B"),         layer("C")};
}

TEST(SkorraLayerListModel, TreeQueriesAndCollapse) {
    ListFixture list(tree());
    SkorraLayerListModel& model = list.model;
    // The end index is exclusive: G at 1 with its subtree up to g2 at 5 ends at 6, and a plain
    // layer ends at the next row. An index outside the list gives the list's size, 8.
    EXPECT_EQ(model.subtreeEndFlatIndex(1), 6u);
    EXPECT_EQ(model.subtreeEndFlatIndex(0), 1u);
    EXPECT_EQ(model.subtreeEndFlatIndex(99), 8u);
    EXPECT_EQ(model.depthOfRow(4), 2u);
    // This is the depth a child of that group would have. H itself sits at depth 1, so its
    // children are at 2, and an unknown group counts as the top level.
    EXPECT_EQ(model.depthOfParentGroupID("g-H"), 2u);
    EXPECT_EQ(model.depthOfParentGroupID("unknown"), 0u);
    model.toggleCollapse(1);
    EXPECT_EQ(model.shownRows(), (std::vector<std::size_t>{0, 1, 6, 7})) << "every depth under a collapsed group";
    model.toggleCollapse(1);
    model.toggleCollapse(3);
    EXPECT_EQ(model.shownRows(), (std::vector<std::size_t>{0, 1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(list.store.writes, 0) << "collapse is the view's own state";
}

TEST(SkorraLayerListModel, ClickSelection) {
    ListFixture list(tree());
    SkorraLayerListModel& model = list.model;
    // A plain click sets the anchor at 5 and the shift-click at 2 selects the range between them,
    // upwards as well as downwards. The command-clicks then add row 7 and remove row 2.
    model.selectIndex(5, 0);
    model.selectIndex(2, kSkorraShiftFlag);
    EXPECT_EQ(model.selection(), (std::set<std::size_t>{2, 3, 4, 5}));
    model.selectIndex(7, kSkorraCommandFlag);
    model.selectIndex(2, kSkorraCommandFlag);
    EXPECT_EQ(model.selection(), (std::set<std::size_t>{3, 4, 5, 7}));
    EXPECT_EQ(list.primaries.back(), "H") << "the first remaining row after a command-click removes one";

    model.setNonSelectableLayerIDs({"B"});
    // Counting the reports before the refused click shows that it also triggers no callback,
    // beyond leaving the selection alone.
    const std::size_t reports = list.primaries.size();
    model.selectIndex(6, 0);
    EXPECT_EQ(model.selection(), (std::set<std::size_t>{3, 4, 5, 7})) << "a non-selectable row changes nothing";
    EXPECT_EQ(list.primaries.size(), reports);
    EXPECT_FALSE(model.setNonSelectableLayerIDs({"B"})) << "an equal set does not restyle";
    // Clearing the set matters for the steps below, which move the selection onto B.
    EXPECT_TRUE(model.setNonSelectableLayerIDs({}));

    // An unknown ID leaves the selection as it is, while an empty ID clears it.
    model.highlightLayerID("unknown");
    EXPECT_EQ(model.selection().size(), 4u);
    model.highlightLayerID("");
    EXPECT_TRUE(model.selection().empty());
    // With G collapsed the shown rows are 0, 1, 6 and 7. From an empty selection a step down lands
    // on the first row and a step up on the last. Two more steps up go from C to B and then
    // straight to G.
    model.toggleCollapse(1);
    model.moveSelectionByOffset(1);
    EXPECT_EQ(list.selected(), Rows{"A"});
    model.highlightLayerID("");
    model.moveSelectionByOffset(-1);
    EXPECT_EQ(list.selected(), Rows{"C"});
    model.moveSelectionByOffset(-1);
    model.moveSelectionByOffset(-1);
    EXPECT_EQ(list.selected(), Rows{"G"}) << "rows inside the collapsed group are skipped";
}

TEST(SkorraLayerListModel, OwnWritesAreSkippedByTheirTextAndForeignChangesAreRead) {
    ListFixture list(tree());
    list.model.toggleLock(0);
    list.model.toggleLock(6);
    ASSERT_EQ(list.store.writes, 2);
    // The host delivers only the echo of the second write; the first one is lost.
    list.model.reloadFromParam();
    const std::vector<QVBezierPath> shown = list.model.layers();
    EXPECT_TRUE(shown[0].locked && shown[6].locked);

    // Someone else changes the parameter: the list reads it even though an echo went missing.
    std::vector<QVBezierPath> foreign = list.store.layers();
    // Removes C, so a list of seven layers proves that the foreign text was read and not taken for
    // an echo of the model's own write.
    foreign.pop_back();
    list.model.selectIndex(6, 0);
    list.store.setLayers(foreign);
    list.model.reloadFromParam();
    EXPECT_EQ(list.model.layers().size(), 7u);
    EXPECT_EQ(list.selected(), Rows{"B"}) << "the selection follows the layer IDs";
}

TEST(SkorraLayerListModel, VisibilityLockAndSolo) {
    std::vector<QVBezierPath> layers = tree();
    layers[1].hidden = true;  // G
    layers[2].hidden = true;  // g1
    ListFixture list(layers);
    SkorraLayerListModel& model = list.model;
    // The second argument asks for solo. Row 2 is hidden inside a hidden group, so showing it has
    // to clear both flags; the next toggle sets only the layer's own.
    model.toggleVisibility(2, false);
    EXPECT_FALSE(list.store.layers()[1].hidden) << "showing a layer shows its hidden group";
    model.toggleVisibility(2, false);
    EXPECT_TRUE(list.store.layers()[2].hidden);
    EXPECT_FALSE(list.store.layers()[1].hidden) << "hiding a layer leaves its group";

    model.toggleVisibility(4, true);  // solo h1
    std::vector<bool> hidden;
    for (const QVBezierPath& l : list.store.layers())
        hidden.push_back(l.hidden);
    // Soloing h1 leaves it and the groups around it, H and G, visible at rows 4, 3 and 1, and
    // hides the other five rows.
    EXPECT_EQ(hidden, (std::vector<bool>{true, false, true, false, false, true, true, true}));
    model.toggleVisibility(4, true);
    for (const QVBezierPath& l : list.store.layers())
        EXPECT_FALSE(l.hidden) << "soloing again shows every layer";

    // Locking a group locks its whole subtree, rows 1 to 5. Unlocking h1 then clears the lock on H
    // and G as well, while its relative g1 at row 2 stays locked.
    model.toggleLock(1);
    for (std::size_t i : {1, 2, 3, 4, 5})
        EXPECT_TRUE(list.store.layers()[i].locked) << i;
    model.toggleLock(4);
    EXPECT_FALSE(list.store.layers()[4].locked);
    EXPECT_FALSE(list.store.layers()[3].locked) << "unlocking a child unlocks its groups";
    EXPECT_FALSE(list.store.layers()[1].locked);
    EXPECT_TRUE(list.store.layers()[2].locked);

    const int writes = list.store.writes;
    model.toggleVisibility(99, false);
    model.toggleLock(99);
    EXPECT_EQ(list.store.writes, writes) << "a row outside the list writes nothing";
}

TEST(SkorraLayerListModel, DeleteFromMenuAndKeyboard) {
    {
        ListFixture list(tree());
        // Deleting G takes its subtree along, rows 1 to 5, in one undo step. B moves up to index 1
        // and becomes the selection. Deleting C at index 2 then leaves nothing at that index, so
        // the last row is selected instead.
        list.model.deleteRow(1);
        EXPECT_EQ(list.rows(), (Rows{"A", "B", "C"}));
        EXPECT_EQ(list.selected(), Rows{"B"}) << "the layer now at the group's index";
        EXPECT_EQ(list.store.undoGroups, std::vector<std::string>{QVUndoLabelDeleteLayer()});
        list.model.deleteRow(2);
        EXPECT_EQ(list.selected(), Rows{"B"}) << "the last layer when the end was deleted";
    }
    {
        ListFixture list(tree());
        // Picks A, H and C, which are not adjacent. H takes h1 with it although that row was not
        // selected, and a keyboard deletion leaves nothing selected, unlike the menu's.
        list.model.selectIndex(0, 0);
        list.model.selectIndex(3, kSkorraCommandFlag);
        list.model.selectIndex(7, kSkorraCommandFlag);
        list.model.performCommand(SkorraLayerListCommandForKey(SkorraListKey::deleteBackward, 0, 0));
        EXPECT_EQ(list.rows(), (Rows{"G", "g1/G", "g2/G", "B"}));
        EXPECT_TRUE(list.selected().empty());
        EXPECT_EQ(list.primaries.back(), std::nullopt);
    }
}

TEST(SkorraLayerListModel, DuplicateRemapsGroupIDs) {
    ListFixture list(tree());
    // H and its child h1 fill rows 3 and 4, so the copies land right behind them at 5 and 6 and
    // become the selection.
    list.model.selectIndex(3, 0);
    list.model.performCommand(SkorraLayerListCommand::duplicate);
    const std::vector<QVBezierPath>& layers = list.model.layers();
    ASSERT_EQ(layers.size(), 10u);
    EXPECT_EQ(list.model.selection(), (std::set<std::size_t>{5, 6}));
    const QVBezierPath& copy = layers[5];
    EXPECT_TRUE(copy.isGroup);
    // The copy needs a group ID of its own; with the old one, the children of both groups would
    // name the same parent.
    EXPECT_NE(copy.groupID, "g-H");
    EXPECT_NE(copy.layerID, "H");
    EXPECT_EQ(copy.parentGroupID, "g-G") << "a copy whose parent was not duplicated keeps it";
    EXPECT_EQ(layers[6].parentGroupID, copy.groupID) << "the copied child names the copied group";
    EXPECT_EQ(layers[6].name, "h1");
    EXPECT_EQ(list.store.undoGroups, std::vector<std::string>{QVUndoLabelDuplicateLayer()});

    // The menu's variant takes a row and needs no selection. The copy of g1 lands at index 3,
    // directly after the original.
    ListFixture single(tree());
    single.model.duplicateRow(2);
    EXPECT_EQ(single.model.layers()[3].parentGroupID, "g-G") << "the copy of a child stays in its group";
}

TEST(SkorraLayerListModel, GroupingMakesOneSubtree) {
    {
        ListFixture list(tree());
        list.model.selectIndex(6, 0);
        list.model.selectIndex(7, kSkorraCommandFlag);
        // Called on a row that is part of the selection, it groups the whole selection. The new
        // group takes index 6 and pushes B and C to 7 and 8.
        list.model.groupRow(6);
        const std::vector<QVBezierPath>& layers = list.model.layers();
        ASSERT_EQ(layers.size(), 9u);
        EXPECT_TRUE(layers[6].isGroup);
        EXPECT_EQ(layers[6].name, "Group");
        EXPECT_EQ(layers[7].parentGroupID, layers[6].groupID);
        EXPECT_EQ(layers[8].parentGroupID, layers[6].groupID);
        EXPECT_EQ(list.selected(), Rows{layers[6].layerID});
    }
    {
        // A top-level layer and a child of G: both go into the new group, so the child does not
        // end up away from its old group's subtree.
        ListFixture list(tree());
        list.model.selectIndex(0, 0);
        list.model.selectIndex(2, kSkorraCommandFlag);
        list.model.groupSelectedRows();
        const std::vector<QVBezierPath>& layers = list.model.layers();
        // The new group's ID is generated, so the test reads it from the list and compares the
        // children with it. The group takes the place of A at index 0, followed by A and g1, which
        // puts G at index 3.
        const std::string newGroup = layers[0].groupID;
        EXPECT_EQ(layers[1].parentGroupID, newGroup);
        EXPECT_EQ(layers[2].parentGroupID, newGroup) << "re-parented too";
        EXPECT_EQ(outline(layers)[3], "G");
    }
}

TEST(SkorraLayerListModel, UngroupAndRemoveFromGroup) {
    {
        ListFixture list(tree());
        // Only the group's own row goes. Its direct children move up to the top level, while h1
        // stays in H, which is kept as a group.
        list.model.ungroupRow(1);
        EXPECT_EQ(list.rows(), (Rows{"A", "g1", "H", "h1/H", "g2", "B", "C"}));
    }
    struct Case {
        const char* name;
        std::size_t row;
        Rows expected;
    };
    // A group's subtree has to stay one unbroken run of rows. A child that leaves must therefore
    // land outside that run: c4 goes behind the last remaining child and c1 goes in front of the
    // group's row.
    const std::vector<QVBezierPath> fourChildren{layer("A"),         group("G"),         layer("c1", "g-G"),
                                                 layer("c2", "g-G"), layer("c3", "g-G"), layer("c4", "g-G"),
                                                 layer("B")};
    const Case cases[] = {
        {"last child goes below the group", 5, {"A", "G", "c1/G", "c2/G", "c3/G", "c4", "B"}},
        {"first child goes above the group", 2, {"A", "c1", "G", "c2/G", "c3/G", "c4/G", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture list(fourChildren);
        list.model.removeFromGroup(c.row);
        EXPECT_EQ(list.rows(), c.expected);
    }
}

TEST(SkorraLayerListModel, MovesBySiblingAndReorder) {
    {
        ListFixture list(tree());
        list.model.selectIndex(0, 0);
        // Command with the left bracket moves a layer down the list. A passes G and its whole
        // subtree in one step, since it moves by siblings and not by rows.
        list.model.performCommand(SkorraLayerListCommandForKey(SkorraListKey::character, '[', kSkorraCommandFlag));
        EXPECT_EQ(list.rows(), (Rows{"G", "g1/G", "H/G", "h1/H", "g2/G", "A", "B", "C"})) << "past the whole group";
        EXPECT_EQ(list.store.undoGroups, std::vector<std::string>{QVUndoLabelMoveLayer(0)});
    }
    {
        ListFixture list(tree());
        list.model.selectIndex(2, 0);
        list.model.performCommand(SkorraLayerListCommand::moveUp);
        EXPECT_EQ(list.store.writes, 0) << "the first child has no earlier sibling";
    }
    {
        std::vector<QVBezierPath> layers = tree();
        // B and C are both selected, but C is locked, so dragging B to the top moves B alone.
        layers[7].locked = true;
        ListFixture list(layers);
        list.model.selectIndex(6, 0);
        list.model.selectIndex(7, kSkorraCommandFlag);
        list.model.performRowReorder(list.model.dragIndicesForRow(6), 0, "");
        EXPECT_EQ(list.rows(), (Rows{"B", "A", "G", "g1/G", "H/G", "h1/H", "g2/G", "C"})) << "the locked layer stays";
        // The target index is counted before the moved row is taken out. Here g1 at 3 goes to 7,
        // directly before C, and ends up at 6 once its old row is gone. The parent is passed
        // separately because the index alone cannot tell the end of G from the top level.
        list.model.performRowReorder({3}, 7, "g-G");
        EXPECT_EQ(list.rows(), (Rows{"B", "A", "G", "H/G", "h1/H", "g2/G", "g1/G", "C"}));
        // H is now at index 3 and brings h1 along. Both are selected afterwards, although only H
        // was given.
        list.model.performRowReorder({3}, 0, "");
        EXPECT_EQ(list.rows(), (Rows{"H", "h1/H", "B", "A", "G", "g2/G", "g1/G", "C"})) << "with its subtree";
        EXPECT_EQ(list.selected(), (Rows{"H", "h1"}));
    }
}

TEST(SkorraLayerListModel, RenameTrimsAndKeepsTheNameOnBlank) {
    std::vector<QVBezierPath> layers = tree();
    // An empty name is shown as "Layer" but stays empty in the store until a rename is committed.
    layers[0].name.clear();
    ListFixture list(layers);
    EXPECT_EQ(list.model.displayName(0), "Layer");
    list.model.beginRename(0);
    EXPECT_EQ(list.model.editingIndex(), std::optional<std::size_t>(0));
    list.model.commitRename(list.model.displayName(0));  // Escape puts the shown name back
    EXPECT_EQ(list.store.layers()[0].name, "Layer");
    list.model.beginRename(6);
    // A name of blanks alone counts as no name, so the old one is kept; otherwise spaces and line
    // breaks are cut from both ends.
    list.model.commitRename("   ");
    EXPECT_EQ(list.store.layers()[6].name, "B");
    list.model.beginRename(6);
    list.model.commitRename("  Background \n");
    EXPECT_EQ(list.store.layers()[6].name, "Background");
    EXPECT_FALSE(list.model.editingIndex());
}

TEST(SkorraLayerListModel, KeyCommands) {
    struct Case {
        const char* name;
        SkorraListKey key;
        char character;
        std::uint64_t modifiers;
        SkorraLayerListCommand expected;
    };
    // Modifiers matter differently from key to key: delete works with shift held and group works
    // with option held, but shift with group, or option with an arrow, gives no command. Keys
    // other than characters pass 0 as the character.
    const Case cases[] = {
        {"delete", SkorraListKey::deleteBackward, 0, kSkorraShiftFlag, SkorraLayerListCommand::deleteSelection},
        {"undo", SkorraListKey::character, 'z', kSkorraCommandFlag, SkorraLayerListCommand::undo},
        {"redo", SkorraListKey::character, 'z', kSkorraCommandFlag | kSkorraShiftFlag, SkorraLayerListCommand::redo},
        {"group with option", SkorraListKey::character, 'g', kSkorraCommandFlag | kSkorraOptionFlag,
         SkorraLayerListCommand::group},
        {"shift group passes", SkorraListKey::character, 'g', kSkorraCommandFlag | kSkorraShiftFlag,
         SkorraLayerListCommand::none},
        {"plain letter passes", SkorraListKey::character, 'd', 0, SkorraLayerListCommand::none},
        {"arrow", SkorraListKey::downArrow, 0, 0, SkorraLayerListCommand::selectNext},
        {"arrow with a modifier passes", SkorraListKey::upArrow, 0, kSkorraOptionFlag, SkorraLayerListCommand::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SkorraLayerListCommandForKey(c.key, c.character, c.modifiers), c.expected);
    }
    ListFixture list(tree());
    // Undo and redo are passed to the host as command numbers and do not edit the list. Group and
    // duplicate find an empty selection in this fresh list and leave the store alone.
    list.model.performCommand(SkorraLayerListCommand::undo);
    list.model.performCommand(SkorraLayerListCommand::redo);
    EXPECT_EQ(list.store.commands, (std::vector<int>{12, 13}));
    list.model.performCommand(SkorraLayerListCommand::group);
    list.model.performCommand(SkorraLayerListCommand::duplicate);
    EXPECT_EQ(list.store.writes, 0) << "commands without a selection write nothing";
}

TEST(SkorraLayerListModel, DropPositionAndParent) {
    ListFixture list(tree());
    list.model.toggleCollapse(3);  // H collapsed: h1 has no row
    std::vector<SkorraLayerRowFrame> rows;
    // Rows are 24 high and start every 25 units. The stored index is the flat one while the
    // position counts shown rows, so behind the collapsed H the fifth row, at 100, carries index
    // 5.
    for (const std::size_t index : list.model.shownRows()) {
        rows.push_back({index, double(rows.size()) * 25.0, 24.0});
    }
    struct Case {
        const char* name;
        double y;
        std::set<std::size_t> dragged;
        std::size_t flatIndex;
        std::string parent;
        double lineY;
        double indent;
    };
    // The upper half of a row drops before it, the lower half after it, or inside it when it is an
    // expanded group. The collapsed H is skipped as a whole: its row starts at 75, the line sits
    // at 75 + 24 = 99 and the index is 5, past the hidden h1. A line is indented by 14 for a child
    // of G and by 0 at the top level. Dragging G onto its own child falls back to the top level,
    // as a group cannot contain itself.
    const Case cases[] = {
        {"upper half of a child", 2 * 25 + 5, {}, 2, "g-G", 50, 14},
        {"lower half of an expanded group", 25 + 20, {}, 2, "g-G", 49, 14},
        {"lower half of a collapsed group", 3 * 25 + 20, {}, 5, "g-G", 99, 14},
        {"below the last row", 400, {}, 8, "", 174, 0},
        {"a group onto its own child", 2 * 25 + 20, {1}, 3, "", 74, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer means that no rows of the list itself are being dragged.
        const SkorraLayerDrop drop = list.model.computeDrop(c.y, rows, c.dragged.empty() ? nullptr : &c.dragged);
        EXPECT_EQ(drop.flatIndex, c.flatIndex);
        EXPECT_EQ(drop.parentGroupID, c.parent);
        EXPECT_EQ(drop.lineY, c.lineY);
        EXPECT_EQ(drop.lineIndent, c.indent);
    }
    // With no rows shown there is nothing to measure against, so the drop goes to the start of the
    // list.
    EXPECT_EQ(list.model.computeDrop(10, {}, nullptr).flatIndex, 0u);
}

TEST(SkorraLayerListModel, ImportedFilesAreInsertedAndTheirFirstLayersSelected) {
    ListFixture list(tree());
    QVBezierPath svgGroup = group("S");
    const std::vector<std::vector<QVBezierPath>> files{
        {layer("p1")}, {}, {svgGroup, layer("s1", "g-S"), layer("s2", "g-S")}, {layer("p2")}};
    // The files go in one after the other from index 2. Layers without a parent get G as theirs,
    // while s1 and s2 keep pointing at S, so the imported group stays whole. The second file gave
    // no layers and adds neither a row nor a selected layer.
    list.model.insertImportedLayers(files, 2, "g-G");
    EXPECT_EQ(list.rows(),
              (Rows{"A", "G", "p1/G", "S/G", "s1/S", "s2/S", "p2/G", "g1/G", "H/G", "h1/H", "g2/G", "B", "C"}));
    EXPECT_EQ(list.selected(), (Rows{"p1", "S", "p2"}));
}

TEST(SkorraLayerListModel, EdgeShadesFollowTheScrollPosition) {
    struct Case {
        const char* name;
        double document, visible, offset;
        SkorraLayerListShades expected;
    };
    const double nan = std::nan("");
    // With 400 units of rows in a 200 unit view there are 200 left to scroll, so an offset of 100
    // is half way and both shades are 0.5. Offsets beyond either end are held at the end's values.
    // A size that is not a number gives no shades, so nothing undefined reaches the drawing.
    const Case cases[] = {
        {"rows fit", 100, 200, 0, {0, 0}},
        {"half a point over still fits", 200.5, 200, 0, {0, 0}},
        {"at the top", 400, 200, 0, {0, 1}},
        {"half way", 400, 200, 100, {0.5, 0.5}},
        {"at the end", 400, 200, 200, {1, 0}},
        {"bounced past the end", 400, 200, 260, {1, 0}},
        {"bounced past the top", 400, 200, -20, {0, 1}},
        {"no size yet", nan, 200, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SkorraLayerListScrollShades(c.document, c.visible, c.offset), c.expected);
    }
}

}  // namespace
}  // namespace vantrel
