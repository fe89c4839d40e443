/*
 * Checks the toolbar as plain data: which item tags it is built with, how applying a UI state
 * changes its active tags, icons and labels, and how tags, letters, spacings and selections map to
 * actions. The tag numbers tie these together, since building, state and lookup all identify an
 * item by its tag.
 */
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

std::vector<std::int32_t> tags(const QVToolbar& toolbar) {
    std::vector<std::int32_t> result;
    for (const QVToolbarItem& item : toolbar.items()) result.push_back(item.tag);
    return result;
}

TEST(SkorraToolbar, ShowsThePathOperationsAskedFor) {
    using V = std::vector<std::int32_t>;
    // Tag 0 stands between groups. With all three flags off, the whole 120s group goes together
    // with its 0, so two never stand side by side.
    EXPECT_EQ(tags(SkorraMakeToolbar(false, true, false)),
              (V{100, 101, 102, 103, 104, 0, 121, 122, 123, 124, 0, 110, 111, 112, 113}));
    EXPECT_EQ(tags(SkorraMakeToolbar(true, true, true)),
              (V{100, 101, 102, 103, 104, 0, 120, 125, 121, 122, 123, 124, 0, 110, 111, 112, 113}));
    EXPECT_EQ(tags(SkorraMakeToolbar(false, false, false)), (V{100, 101, 102, 103, 104, 0, 110, 111, 112, 113}));

    QVToolbar toolbar = SkorraMakeToolbar(false, false, false);
    EXPECT_TRUE(toolbar.activeTags() == std::set<std::int32_t>{0});
    EXPECT_EQ(SkorraToolbarItemWithTag(toolbar, 102)->shortcutLabel, "^X");
    EXPECT_EQ(SkorraToolbarItemWithTag(toolbar, 110)->tooltip, "Show grid");
    EXPECT_EQ(SkorraToolbarItemWithTag(toolbar, 999), nullptr);
}

TEST(SkorraToolbar, ReflectsTheUIState) {
    QVToolbar toolbar = SkorraMakeToolbar(false, false, false);
    // The first and third flags light 110 and 113, and the second lights 111 and changes its icon.
    // A spacing of 0 is labelled 10.
    SkorraToolbarApplyState(&toolbar, 102, true, false, true, 0);
    EXPECT_TRUE(toolbar.activeTags() == (std::set<std::int32_t>{102, 110, 113}));
    EXPECT_EQ(SkorraToolbarItemWithTag(toolbar, 111)->icon, "squareshape.split.2x2");
    EXPECT_EQ(SkorraToolbarItemWithTag(toolbar, 112)->shortcutLabel, "10");
    // Applied to the same toolbar on purpose: 102, 110 and 113 must go out again, so a state
    // replaces the one before it instead of adding to it.
    SkorraToolbarApplyState(&toolbar, 101, false, true, false, 50);
    EXPECT_TRUE(toolbar.activeTags() == (std::set<std::int32_t>{101, 111}));
    EXPECT_EQ(SkorraToolbarItemWithTag(toolbar, 111)->icon, "squareshape.split.2x2.dotted");
    EXPECT_EQ(SkorraToolbarItemWithTag(toolbar, 112)->shortcutLabel, "50");
    // A null toolbar must be accepted; the check is simply that the call returns.
    SkorraToolbarApplyState(nullptr, 101, false, true, false, 50);
}

TEST(SkorraToolbar, MapsTagsLettersAndSpacings) {
    struct Spacing {
        std::int64_t from, to;
    };
    // The spacings form a ring, 10, 20, 50, 100 and back to 10. Values outside it, such as 30 and
    // 0, restart at 10.
    for (const Spacing s : {Spacing{10, 20}, Spacing{20, 50}, Spacing{50, 100}, Spacing{100, 10}, Spacing{30, 10},
                            Spacing{0, 10}}) {
        EXPECT_EQ(SkorraToolbarNextGridSpacing(s.from), s.to) << s.from;
    }

    struct Op {
        std::int32_t tag;
        bool known, outline;
        std::int32_t booleanOp;
        bool centerline;
    };
    for (const Op o : {Op{120, true, true, -1, false}, Op{121, true, false, 0, false}, Op{124, true, false, 3, false},
                       Op{125, true, false, -1, true}, Op{126, false, false, -1, false},
                       Op{101, false, false, -1, false}}) {
        // Both flags start as true so that a row expecting false proves the function wrote them,
        // even for a tag it doesn't know, such as 126.
        bool outline = true;
        bool centerline = true;
        std::int32_t booleanOp = -1;
        EXPECT_EQ(SkorraToolbarTagToPathOp(o.tag, outline, booleanOp, centerline), o.known) << o.tag;
        EXPECT_EQ(outline, o.outline) << o.tag;
        EXPECT_EQ(booleanOp, o.booleanOp) << o.tag;
        EXPECT_EQ(centerline, o.centerline) << o.tag;
    }

    // Only the lower-case letter counts: v gives 101 but V gives 0, the same as a letter with no
    // tool.
    for (const auto& [letter, tag] : std::vector<std::pair<char32_t, std::int32_t>>{
             {U'v', 101}, {U'x', 102}, {U'b', 103}, {U'g', 104}, {U'V', 0}, {U'q', 0}}) {
        EXPECT_EQ(SkorraToolbarToolTagForLetter(letter), tag);
    }
}

TEST(SkorraToolbar, PathOperationsFollowTheSelectedLayers) {
    QVBezierPath stroked, filled, picture, group;
    stroked.layerID = "stroked";
    stroked.strokeEnabled = true;
    filled.layerID = "filled";
    filled.strokeEnabled = false;
    filled.fillEnabled = true;
    picture.layerID = "picture";
    picture.isImage = true;
    picture.imagePath = "/tmp/picture.png";
    group.layerID = "group";
    group.isGroup = true;
    const std::vector<QVBezierPath> layers{stroked, filled, picture, group};
    struct Case {
        std::vector<std::string> selected;
        bool outline, booleans, centerline;
    };
    // One stroked layer is enough for outline, and one filled layer or picture for centerline.
    // Booleans need more than a count: stroked with filled qualifies, but stroked with a picture
    // and a group does not, although three are selected.
    for (const Case& c : {Case{{"stroked"}, true, false, false}, Case{{"filled"}, false, false, true},
                          Case{{"stroked", "filled"}, true, true, true}, Case{{"picture"}, false, false, true},
                          Case{{"picture", "group", "stroked"}, true, false, true}, Case{{}, false, false, false}}) {
        const SkorraPathOpFlags flags = SkorraPathOpFlagsForSelection(layers, c.selected);
        EXPECT_EQ(flags.outline, c.outline) << c.selected.size();
        EXPECT_EQ(flags.booleans, c.booleans) << c.selected.size();
        EXPECT_EQ(flags.centerline, c.centerline) << c.selected.size();
    }
}

}  // namespace
}  // namespace vantrel
