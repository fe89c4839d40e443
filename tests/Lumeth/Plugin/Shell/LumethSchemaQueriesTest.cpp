/*
 * Checks the queries that read a timeline's shader code and report what it offers: parameter
 * lanes, entry labels, link manifest names and signatures, and on-screen control keys. A timeline
 * holds either one unscoped "Lumeth" lane or a "~Rack" slot group whose entries each have their
 * own code lane, and most tests compare how keys are scoped in these two forms. Expected rack keys
 * are built with QVSlotLaneKey instead of being spelled out, so the tests don't depend on the key
 * format. Several queries also accept override code that stands in for the code stored in the
 * timeline.
 */
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"

#include <gtest/gtest.h>

#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

// The two shaders differ only in the name of their single control, so the lane key that comes back
// reveals which source was read.
constexpr const char* kOneControl = "// #float\nuniform float Amount;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(Amount); }";
constexpr const char* kOtherControl = "// #float\nuniform float Width;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(Width); }";

// An empty save name stands for unnamed code, which makes the label and display name queries use
// their fallbacks.
QVLane codeLane(const std::string& key, const std::string& code, const std::string& saveName = {}) {
    QVLane lane;
    lane.key = key;
    lane.codeString = code;
    lane.codeSaveName = saveName;
    return lane;
}

bool hasKey(const std::vector<QVLane>& lanes, const std::string& key) {
    for (const QVLane& lane : lanes) {
        if (lane.key == key) return true;
    }
    return false;
}

TEST(LumethSchemaQueries, SingleShaderLanesAreUnscopedWithoutEnableLane) {
    QVTimeline timeline;
    timeline.lanes = {codeLane("Lumeth", kOneControl)};
    // Passing empty code makes the query read the shader from the timeline's own lane.
    const auto lanes = LumethAvailableLanes("", nullptr, &timeline);
    EXPECT_TRUE(hasKey(lanes, "Amount"));
    for (const QVLane& lane : lanes) {
        EXPECT_TRUE(lane.layerKey.empty()) << lane.key;
        // A lone shader has no on/off switch; the Enabled toggle exists for rack entries.
        EXPECT_EQ(lane.key.find("Enabled"), std::string::npos);
    }
    // Code passed in wins over the lane's code, so Width appears although the timeline still holds
    // the Amount shader.
    EXPECT_TRUE(hasKey(LumethAvailableLanes(kOtherControl, nullptr, &timeline), "Width"));
    EXPECT_EQ(LumethLinkManifestDisplayName(&timeline), "Lumeth");
    timeline.lanes[0].codeSaveName = "Glow";
    EXPECT_EQ(LumethLinkManifestDisplayName(&timeline), "Glow");
}

TEST(LumethSchemaQueries, RackEntriesAreScopedLabelledAndGetAnEnableLane) {
    QVTimeline timeline;
    // The slot group lists the entries and their order; the code lanes are found through keys
    // built from the same ids.
    timeline.slotGroups["~Rack"] = {"a", "b", "c"};
    timeline.lanes = {codeLane(QVSlotLaneKey("~Rack", "a", "Lumeth"), kOneControl, "N"),
                      codeLane(QVSlotLaneKey("~Rack", "b", "Lumeth"), kOneControl, "N"),
                      codeLane(QVSlotLaneKey("~Rack", "c", "Lumeth"), kOneControl)};
    // Labels must tell entries apart: the second "N" gains a number, and the entry without a save
    // name takes the localized word for a shader.
    EXPECT_EQ(LumethRackEntryLabels(&timeline),
              (std::vector<std::string>{"N", "N 2", LumethLocalized("Shader")}));

    const auto lanes = LumethAvailableLanes(kOtherControl, nullptr, &timeline, "b");
    ASSERT_FALSE(lanes.empty());
    // The toggle comes before the entry's own parameters, and entries follow the order of the slot
    // group, so the first lane belongs to "a".
    EXPECT_EQ(lanes.front().key, QVSlotLaneKey("~Rack", "a", "Enabled"));
    EXPECT_TRUE(lanes.front().isToggle);
    EXPECT_EQ(lanes.front().layerLabel, "N");
    EXPECT_TRUE(hasKey(lanes, QVSlotLaneKey("~Rack", "a", "Amount")));
    EXPECT_TRUE(hasKey(lanes, QVSlotLaneKey("~Rack", "b", "Width")));  // the override reaches only "b"
    EXPECT_FALSE(hasKey(lanes, QVSlotLaneKey("~Rack", "b", "Amount")));
    EXPECT_TRUE(hasKey(lanes, QVSlotLaneKey("~Rack", "c", "Amount")));
    for (const QVLane& lane : lanes) EXPECT_FALSE(lane.layerKey.empty()) << lane.key;
}

TEST(LumethSchemaQueries, SlotPrototypeLanesBelongToTheNamedGroup) {
    // Two slot groups with an ordinary uniform between them, so a query that ran past the end
    // marker would pick up uAmount.
    const std::string source =
        "// #slots name=\"Lights\" max=3\n// #float label=\"P {n}\"\nuniform float uPower;\n// #slots-end\n"
        "// #float\nuniform float uAmount;\n"
        "// #slots name=\"Rings\" max=2\n// #float label=\"R {n}\"\nuniform float uRadius;\n// #slots-end\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(uPower + uAmount + uRadius); }";
    const auto lights = LumethSlotPrototypeLanes(source, "Lights");
    ASSERT_FALSE(lights.empty());
    // A search limited to position 0 is a prefix test. The keys may carry a suffix after the
    // uniform's name, so equality would be too strict.
    for (const QVLane& lane : lights) EXPECT_EQ(lane.key.rfind("uPower", 0), 0u) << lane.key;
    const auto rings = LumethSlotPrototypeLanes(source, "Rings");
    ASSERT_FALSE(rings.empty());
    EXPECT_EQ(rings.front().key.rfind("uRadius", 0), 0u);
    EXPECT_TRUE(LumethSlotPrototypeLanes(source, "Missing").empty());
    // An empty group name matches nothing; it doesn't mean every group.
    EXPECT_TRUE(LumethSlotPrototypeLanes(source, "").empty());
}

TEST(LumethSchemaQueries, LinkManifestNamesAndSignatures) {
    QVTimeline timeline;
    timeline.slotGroups["~Rack"] = {"1", "2", "3"};
    timeline.lanes = {codeLane(QVSlotLaneKey("~Rack", "1", "Lumeth"), kOneControl, "A"),
                      codeLane(QVSlotLaneKey("~Rack", "2", "Lumeth"), kOneControl, "B"),
                      codeLane(QVSlotLaneKey("~Rack", "3", "Lumeth"), kOneControl, "A")};
    // Names are joined in rack order, and the repeated save name is numbered just as in the
    // labels, giving "A 2" for the third entry.
    EXPECT_EQ(LumethLinkManifestDisplayName(&timeline), "A > B > A 2");
    EXPECT_EQ(LumethLinkManifestDisplayName(nullptr), "Lumeth");

    const nlohmann::json tickets = {{"17", "ticket"}};
    const auto before = LumethLinkManifestPublishSignature("{}", tickets, 10.0, 4.0);
    // Both numbers belong to the signature at limited precision. 12.5 differs from 10, while
    // 10.00001 rounds to 10.0000 and leaves it unchanged, so tiny jitter does not count as a
    // change.
    EXPECT_NE(before, LumethLinkManifestPublishSignature("{}", tickets, 12.5, 4.0));
    EXPECT_EQ(before, LumethLinkManifestPublishSignature("{}", tickets, 10.00001, 4.0));  // four decimals
    // The lanes signature covers the tickets as well, so a null in their place must produce a
    // different value.
    EXPECT_NE(LumethLinkManifestLanesSignature("{}", tickets), LumethLinkManifestLanesSignature("{}", nullptr));
    EXPECT_EQ(LumethShaderSourceFromTimeline(&timeline, "2"), kOneControl);
}

TEST(LumethSchemaQueries, OSCCompoundsFollowEachBlocksPrimitive) {
    // Six blocks, four of which yield compounds. Loose binds no uniform and Odd names an unknown
    // primitive, so both are dropped without disturbing the others.
    const std::string source =
        "// @osc Spin\n//   binds = uAngle\n//   primitive = rotate\n//   axes = Y x\n"
        "// @osc Turn\n//   binds = uTurn\n//   primitive = rotate\n"
        "// @osc Move\n//   binds = uPos\n//   primitive = position\n"
        "// @osc Dot\n//   binds = uDot\n//   primitive = point\n"
        "// @osc Loose\n//   primitive = point\n"
        "// @osc Odd\n//   binds = uOdd\n//   primitive = spiral\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(1); }";
    // Axes come out in X, Y order and upper case although the block says "Y x", and a rotate
    // without axes turns about Z. The position block yields two compounds, its key and a separate
    // path, which makes five in all.
    const LumethOSCCompounds expected = {
        {"uAngle", "uAngle.X", "uAngle.Y"}, {"uTurn", "uTurn.Z"}, {"uPos"}, {"uPos Path"}, {"Dot"}};
    EXPECT_EQ(LumethOSCCompoundsForShaderSource(source), expected);
    // Entry "0" uses the plain keys, the same as passing no entry.
    EXPECT_EQ(LumethOSCCompoundsForShaderSource(source, "0"), expected);
    EXPECT_TRUE(LumethOSCCompoundsForShaderSource("").empty());

    const auto scoped = LumethOSCCompoundsForShaderSource(source, "a");
    ASSERT_EQ(scoped.size(), expected.size());
    EXPECT_EQ(scoped[0][0], QVSlotLaneKey("~Rack", "a", "uAngle"));
    // The axis suffix is added after the scoped key, not inside the part that gets scoped.
    EXPECT_EQ(scoped[0][1], QVSlotLaneKey("~Rack", "a", "uAngle") + ".X");
    EXPECT_EQ(scoped[4][0], QVSlotLaneKey("~Rack", "a", "Dot"));  // a point is keyed by its block's name
}

TEST(LumethSchemaQueries, OSCElementKeysCoverEveryRackEntry) {
    const std::string dot = "// @osc Dot\n//   binds = uDot\n//   primitive = point\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1); }";
    const std::string move = "// @osc Move\n//   binds = uPos\n//   primitive = position\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1); }";
    QVTimeline timeline;
    timeline.slotGroups["~Rack"] = {"a", "b"};
    timeline.lanes = {codeLane(QVSlotLaneKey("~Rack", "a", "Lumeth"), dot),
                      codeLane(QVSlotLaneKey("~Rack", "b", "Lumeth"), move)};
    const std::string a = QVSlotLaneKey("~Rack", "a", "Dot");
    const std::string b = QVSlotLaneKey("~Rack", "b", "uPos");
    // The flat list runs through the entries in rack order and the compounds of each: one point
    // key from "a", then the position key and its path from "b".
    EXPECT_EQ(LumethOSCElementKeysForRackTimeline(&timeline), (std::vector<std::string>{a, b, b + " Path"}));
    // Override code reaches only the named entry.
    EXPECT_EQ(LumethOSCCompoundsForRackTimeline(&timeline, std::string(move), "a"),
              (LumethOSCCompounds{{QVSlotLaneKey("~Rack", "a", "uPos")}, {QVSlotLaneKey("~Rack", "a", "uPos") + " Path"},
                                  {b}, {b + " Path"}}));
    // Without a timeline only entry "0", with the built-in shader, is asked.
    EXPECT_EQ(LumethOSCCompoundsForRackTimeline(nullptr, std::nullopt, {}),
              LumethOSCCompoundsForShaderSource(LumethShaderSourceFromTimeline(nullptr), "0"));
}

}  // namespace
}  // namespace vantrel
