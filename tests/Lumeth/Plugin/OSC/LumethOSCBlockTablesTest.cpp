/*
 * Checks the tables that sort a shader's `@osc` blocks into positions and other elements and
 * translate viewer part numbers into element keys. `sync` must run first: it builds the runtimes
 * for a source and rack entry, and the lookups then answer from that state until the source or the
 * entry changes. The remaining checks cover free functions that choose an element kind, cursor,
 * axis mask or scoped template lane from a block's settings. Part numbers depend on block order,
 * so reordering the sample shader changes the expected keys.
 */
#include "Lumeth/Plugin/OSC/LumethOSCBlockTables.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// A point, a position, a ring and another position, in this order.
const char* kSource =
    "// #point\nuniform vec2 uDot;\n// #point\nuniform vec2 uA;\n// #point\nuniform vec2 uB;\n"
    "// #float min=0 max=1\nuniform float uR;\n// #float\nuniform float uTurn;\n"
    "// @osc Dot\n//   primitive = point\n//   binds = uDot\n//   style = square\n//   toPos = uDot\n\n"
    "// @osc A\n//   primitive = position\n//   binds = uA\n//   toPos = uA\n//   fromPos = mouse\n\n"
    "// @osc R\n//   primitive = ring\n//   binds = uR\n//   toR = uR\n//   fromR = r\n\n"
    "// @osc B\n//   primitive = position\n//   binds = uB\n//   skipsnapping\n\n"
    "// @osc Turn\n//   primitive = rotate\n//   binds = uTurn\n//   axes = XY\n\n";

TEST(LumethOSCBlockTables, NumbersPositionsAndElementsAndRebuildsOnlyOnANewSourceOrEntry) {
    LumethOSCBlockTables tables;
    ASSERT_TRUE(tables.sync("", kSource, {}));
    ASSERT_EQ(tables.positions().size(), 2u);
    EXPECT_EQ(tables.positions()[0].laneKey, "uA");
    EXPECT_EQ(tables.positions()[0].pathLabel, "uA Path");
    EXPECT_TRUE(tables.positions()[0].warped);
    EXPECT_FALSE(tables.positions()[1].warped);  // no expressions: the lane is the point
    EXPECT_TRUE(tables.positions()[1].snapDisabled);
    // The two `position` blocks are kept out of this list, so Dot, R and Turn move up to indices
    // 0, 1 and 2 although they are not neighbours in the source. `allRuntimes` still holds all
    // five.
    ASSERT_EQ(tables.elements().size(), 3u);
    EXPECT_EQ(tables.elements()[0].kind, LumethOSCElementKind::squarePoint);
    EXPECT_EQ(tables.elements()[1].kind, LumethOSCElementKind::ring);
    EXPECT_EQ(tables.elements()[2].kind, LumethOSCElementKind::rotation);
    EXPECT_EQ(tables.allRuntimes().size(), 5u);

    // "" and "0" name the same unscoped entry, so going from one to the other is no change, and
    // `sync` reports false.
    EXPECT_FALSE(tables.sync("0", kSource, {QVLane::laneWithKey("uR", "R")}));  // lanes alone: kept
    EXPECT_TRUE(tables.sync("e2", kSource, {}));
    EXPECT_EQ(tables.rackEntryID(), "e2");
    EXPECT_NE(tables.positions()[0].laneKey, "uA");
    // An empty source counts as a new source: `sync` returns true and the old entries are cleared
    // instead of staying behind.
    EXPECT_TRUE(tables.sync("e2", "", {}));
    EXPECT_TRUE(tables.positions().empty());
    EXPECT_TRUE(tables.elements().empty());
}

TEST(LumethOSCBlockTables, NamesTheElementOfEachActivePart) {
    LumethOSCBlockTables tables;
    tables.sync("", kSource, {});
    struct Case {
        std::int32_t part;
        std::int32_t axis;
        bool anchorHovered;
        std::optional<std::string> key;
    };
    // Each position takes two numbers from 1000 on, the handle and then its path: A has 1000 and
    // 1001, B has 1002 and 1003. Other elements take one number each from 5000. A hovered anchor
    // turns A's handle into its path. For a rotation, axis 1 adds ".Y", while axis 7 does not
    // exist and leaves the bare key. Numbers past the end give no key.
    const Case cases[] = {
        {1000, -1, false, "uA"},      {1001, -1, false, "uA Path"}, {1000, -1, true, "uA Path"},
        {1002, -1, false, "uB"},      {1003, -1, false, "uB Path"}, {1004, -1, false, std::nullopt},
        {5000, -1, false, "Dot"},     {5001, -1, false, "R"},       {5002, 1, false, "uTurn.Y"},
        {5002, 7, false, "uTurn"},    {5003, -1, false, std::nullopt}, {0, -1, false, std::nullopt},
        {kLumethOSCCompareDividerPart, -1, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tables.elementKeyForActivePart(c.part, c.axis, c.anchorHovered), c.key) << c.part;
    }
}

TEST(LumethOSCBlockTables, ChoosesElementsCursorsAxesAndScopedTemplates) {
    struct Kind {
        const char* primitive;
        const char* style;
        LumethOSCElementKind kind;
    };
    // The style counts only for `point`; the other primitives keep their kind whatever it says.
    // Style names are matched by case, so "Square" falls back to a plain point.
    const Kind kinds[] = {
        {"position", "square", LumethOSCElementKind::position}, {"ring", "hollow", LumethOSCElementKind::ring},
        {"rotate", "", LumethOSCElementKind::rotation},          {"box", "arc", LumethOSCElementKind::crop},
        {"point", "hollow", LumethOSCElementKind::hollowRing},   {"point", "arc", LumethOSCElementKind::arc},
        {"point", "square", LumethOSCElementKind::squarePoint},  {"point", "Square", LumethOSCElementKind::point},
    };
    for (const auto& k : kinds) EXPECT_EQ(LumethOSCElementKindForBlock(k.primitive, k.style), k.kind) << k.style;

    EXPECT_EQ(LumethOSCCursorForName("resize-h"), FxCursor::resizeLeftRight);
    EXPECT_EQ(LumethOSCCursorForName("resize-v"), FxCursor::resizeUpDown);
    EXPECT_EQ(LumethOSCCursorForName("crosshair"), FxCursor::crosshair);
    EXPECT_EQ(LumethOSCCursorForName("Crosshair"), FxCursor::move);
    EXPECT_EQ(LumethOSCCursorForName(""), FxCursor::move);

    // One bit per axis: x is 1, y is 2 and z is 4, so "XY" gives 3. Text that names no axis falls
    // back to z.
    EXPECT_EQ(LumethOSCRotationAxesMask("XY"), 3u);
    EXPECT_EQ(LumethOSCRotationAxesMask("z"), 4u);
    EXPECT_EQ(LumethOSCRotationAxesMask(""), 4u);
    EXPECT_EQ(LumethOSCRotationAxesMask("w"), 4u);

    QVLane lane = QVLane::laneWithKey("uA", "Centre");
    // Only `uA` gets a declared lane. That is why A has a template to scope, while Dot at index 0
    // yields none at the end of the test.
    const auto runtimes = LumethOSCBlockRuntime::runtimesForSource(kSource, {lane}, "e2");
    ASSERT_FALSE(runtimes.empty());
    const auto& block = *runtimes[1];  // position A, scoped to e2
    const auto scoped = LumethOSCScopedTemplateLane(block);
    ASSERT_TRUE(scoped);
    EXPECT_EQ(scoped->key, block.laneKey);
    EXPECT_EQ(block.templateLane->key, "uA");  // the block's own template is untouched
    EXPECT_EQ(scoped->label, "Centre");
    EXPECT_FALSE(LumethOSCScopedTemplateLane(*runtimes[0]));
}

}  // namespace
}  // namespace vantrel
