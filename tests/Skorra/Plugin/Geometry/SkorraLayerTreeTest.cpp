/*
 * Checks the walks up and down a layer tree that is stored as a flat list, where a layer names its
 * parent group by ID, along with deletion from that list and the naming of the mini viewer's
 * files. Most tree tests share one small nested list and compare indices into it, so its order
 * matters as much as its nesting. Deletion changes the list it is given and returns the ID to
 * select next.
 */
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

QVBezierPath layer(const std::string& id, const std::string& parent = {}) {
    QVBezierPath path;
    path.layerID = id;
    path.parentGroupID = parent;
    return path;
}

// A group has two IDs: members refer to it by groupID ("G1"), while deletion names it by layerID
// ("g1").
QVBezierPath group(const std::string& id, const std::string& groupID, const std::string& parent = {}) {
    QVBezierPath path = layer(id, parent);
    path.isGroup = true;
    path.groupID = groupID;
    return path;
}

std::vector<std::string> ids(const std::vector<QVBezierPath>& layers) {
    std::vector<std::string> result;
    for (const QVBezierPath& path : layers) result.push_back(path.layerID);
    return result;
}

// g1 > (a, g2 > (b, c)), d; a group precedes its members.
std::vector<QVBezierPath> nestedList() {
    // The tests rely on these positions: g1 is 0, a 1, g2 2, b 3, c 4 and d 5.
    return {group("g1", "G1"), layer("a", "G1"), group("g2", "G2", "G1"), layer("b", "G2"), layer("c", "G2"),
            layer("d")};
}

TEST(SkorraLayerTree, FindsDescendantsAndAncestors) {
    const auto layers = nestedList();
    // Members of the nested group count too, and the group itself does not.
    EXPECT_EQ(SkorraLayerDescendantIndices(0, layers), (std::vector<std::size_t>{1, 2, 3, 4}));
    EXPECT_EQ(SkorraLayerDescendantIndices(2, layers), (std::vector<std::size_t>{3, 4}));
    EXPECT_TRUE(SkorraLayerDescendantIndices(1, layers).empty()) << "not a group";
    EXPECT_TRUE(SkorraLayerDescendantIndices(9, layers).empty()) << "out of range";

    struct Case {
        const char* name;
        std::size_t index;
        std::vector<std::size_t> ancestors;
    };
    // Ancestors come in ascending index order and leave out the layer itself. With groups stored
    // before their members, that is outermost first.
    const Case cases[] = {
        {"top level", 5, {}},
        {"in one group", 1, {0}},
        {"in a nested group", 3, {0, 2}},
        {"a nested group itself", 2, {0}},
        {"out of range", 17, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SkorraLayerAncestorIndices(c.index, layers), c.ancestors);
    }
    EXPECT_TRUE(SkorraLayerAncestorIndicesForParentID("", layers).empty());

    const auto path = SkorraLayerPathWithAncestors(&layers[4], layers);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0]->layerID, "g1");
    EXPECT_EQ(path[1]->layerID, "g2");
    // The path ends with the layer itself, as a pointer into the list and not a copy.
    EXPECT_EQ(path[2], &layers[4]);
    EXPECT_TRUE(SkorraLayerPathWithAncestors(nullptr, layers).empty());
}

TEST(SkorraLayerTree, AncestorChainsStopAtThirtyTwoGroupsAndAtMissingParents) {
    std::vector<QVBezierPath> deep;
    for (int i = 0; i < 40; ++i) {
        deep.push_back(group("g" + std::to_string(i), "G" + std::to_string(i), i ? "G" + std::to_string(i - 1) : ""));
    }
    deep.push_back(layer("leaf", "G39"));
    const auto ancestors = SkorraLayerAncestorIndices(40, deep);
    ASSERT_EQ(ancestors.size(), 32u);
    // The leaf's ancestors are 39 down to 0. Keeping 32 of them leaves 39 down to 8, so the
    // outermost groups are the ones lost.
    EXPECT_EQ(ancestors.front(), 8u) << "the 32 nearest the layer";
    EXPECT_EQ(ancestors.back(), 39u);

    // Two groups naming each other end after the depth limit with both found.
    const std::vector<QVBezierPath> cycle{group("x", "X", "Y"), group("y", "Y", "X"), layer("leaf", "X")};
    // The walk meets x, then y, then x again, yet each is reported once. The order is by index:
    // outermost first would have put y, index 1, in front.
    EXPECT_EQ(SkorraLayerAncestorIndices(2, cycle), (std::vector<std::size_t>{0, 1}));

    const std::vector<QVBezierPath> orphan{layer("o", "missing")};
    // A parent ID that matches no group ends the walk, and the layer is treated as top level.
    EXPECT_TRUE(SkorraLayerAncestorIndices(0, orphan).empty());
    const auto path = SkorraLayerPathWithAncestors(&orphan[0], orphan);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0], &orphan[0]);
}

TEST(SkorraLayerTree, DeletesByIDAndPicksTheNextSelection) {
    struct Case {
        const char* name;
        std::set<std::string> remove;
        std::vector<std::string> left;
        std::optional<std::string> next;
    };
    // The next selection is the layer that moves into the deleted place, or the last one left if
    // nothing follows. Deleting g2 also removes b and c, and d takes over index 2; deleting d at
    // the end selects c. Without a deletion there is no new selection.
    const Case cases[] = {
        {"a group with its nested group", {"g1"}, {"d"}, "d"},
        {"a nested group", {"g2"}, {"g1", "a", "d"}, "d"},
        {"one member", {"b"}, {"g1", "a", "g2", "c", "d"}, "c"},
        {"the last layer", {"d"}, {"g1", "a", "g2", "b", "c"}, "c"},
        {"everything", {"g1", "d"}, {}, std::nullopt},
        {"nothing matches", {"zz"}, {"g1", "a", "g2", "b", "c", "d"}, std::nullopt},
        {"no IDs", {}, {"g1", "a", "g2", "b", "c", "d"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deletion changes the list, so each case starts from a fresh one.
        auto layers = nestedList();
        EXPECT_EQ(SkorraDeleteLayersByID(layers, c.remove), c.next);
        EXPECT_EQ(ids(layers), c.left);
    }
    std::vector<QVBezierPath> empty;
    EXPECT_EQ(SkorraDeleteLayersByID(empty, {"a"}), std::nullopt);
}

TEST(SkorraLayerTree, NamesTheMiniViewerFilesAfterTheInstance) {
    const std::string uuid = "1B4E28BA-2FA1-41D2-883F-0016D3CCA427";
    // Only the end of the path is checked, which leaves the directory open. The slash shows that
    // the name starts right after it.
    EXPECT_NE(SkorraMiniViewerRequestPathForUUID(uuid).find("/skorra-miniviewer-request-" + uuid + ".json"), std::string::npos);
    EXPECT_NE(SkorraMiniViewerDescriptorPathForUUID(uuid).find("/skorra-miniviewer-feed-" + uuid + ".json"), std::string::npos);
    EXPECT_TRUE(SkorraMiniViewerDescriptorPathForUUID("").empty());
    // Only a UUID may become part of the file name.
    EXPECT_TRUE(SkorraMiniViewerDescriptorPathForUUID("ABC").empty());
    EXPECT_TRUE(SkorraMiniViewerRequestPathForUUID("../x/1B4E28BA-2FA1-41D2-883F-0016D3CC").empty());
    EXPECT_TRUE(SkorraLayerImageExtensions().contains("heic"));
    // Entries match by exact spelling, so an upper-case extension is not found.
    EXPECT_FALSE(SkorraLayerImageExtensions().contains("PNG"));
}

}  // namespace
}  // namespace vantrel
