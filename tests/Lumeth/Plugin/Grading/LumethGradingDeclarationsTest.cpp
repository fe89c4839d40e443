/*
 * Exercises the reading of shader comment directives: first the attributes of a single directive,
 * then the responses, pucks and picks gathered from a whole source. The whole-source tests pass
 * the ring kinds and an optional slot registry beside the text, then ask for a ring by its index
 * in those kinds. A registry turns a slot group's member into one response per instance, keyed by
 * instance id. The last tests cover the keys that tie lanes and slot groups to a rack entry, and
 * the ring kinds a panel keeps.
 */
#include "Lumeth/Plugin/Grading/LumethGradingDeclarations.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

// Takes the part of a directive after its type word, which is why the literals below start with a
// space.
LumethSurfaceResponse parse(const char* rest) { return LumethParseSurfaceResponse(utf16FromUTF8(rest)); }

TEST(LumethGradingDeclarations, ResponsesReadTheirGainsRingTrackRangeAndDefault) {
    // Without gains in the surface text there is no response, whatever the puck, track or default
    // say.
    EXPECT_FALSE(parse(R"( surface="warm" puck="Lift" default=0.5 track=0.5)").hasSurface);
    EXPECT_FALSE(parse(R"( default=1)").hasSurface);

    // Coefficient letters and ring words are read in either case.
    const auto light = parse(R"( surface="X:0.5 Light")");
    EXPECT_TRUE(light.hasSurface);
    EXPECT_EQ(light.x, 0.5);
    EXPECT_EQ(light.ring, LumethRingKind::light);
    EXPECT_TRUE(light.hasRing);

    const auto full = parse(R"( surface="x:+30 y:-4 r:0.2 a:2 x:31 hue" puck={"Gain", "sun.max"} min=-1 max=2 default=0.25)");
    EXPECT_EQ(full.x, 31);  // a later coefficient of the same letter wins
    EXPECT_EQ(full.y, -4);
    EXPECT_EQ(full.r, 0.2);
    EXPECT_EQ(full.a, 2);
    EXPECT_EQ(full.ring, LumethRingKind::hue);
    EXPECT_STREQ(full.puckName, "Gain");
    EXPECT_STREQ(full.puckSymbol, "sun.max");
    EXPECT_TRUE(full.hasRange);
    EXPECT_EQ(full.minValue, -1);
    EXPECT_EQ(full.maxValue, 2);
    EXPECT_TRUE(full.hasDefault);
    EXPECT_EQ(full.defaultValue, 0.25);
    EXPECT_FALSE(full.defaultIsHue);

    struct TrackCase {
        const char* rest;
        double track;
    };
    // Positive tracks are held within 0.1 to 1, so 5 becomes 1 and 0.05 becomes 0.1, while zero
    // and negative values both give 0.
    for (const auto& c : {TrackCase{R"( surface="x:1" track=5)", 1}, TrackCase{R"( surface="x:1" track=0.05)", 0.1},
                          TrackCase{R"( surface="x:1" track=0)", 0}, TrackCase{R"( surface="x:1" track=-2)", 0},
                          TrackCase{R"( surface="x:1" track=0.75)", 0.75}}) {
        EXPECT_DOUBLE_EQ(parse(c.rest).track, c.track) << c.rest;
    }
    // A range needs both ends, with the maximum above the minimum.
    EXPECT_FALSE(parse(R"( surface="x:1" min=1 max=1)").hasRange);
    EXPECT_FALSE(parse(R"( surface="x:1" min=1)").hasRange);
}

TEST(LumethGradingDeclarations, AColourDefaultGivesItsHueUnlessItIsGreyOrMalformed) {
    // White and mid grey have no hue to use as a default. The two cases after them fail on form:
    // five digits, then digits that are not hexadecimal.
    EXPECT_FALSE(parse(R"( surface="a:1" default="#fff")").hasDefault);
    EXPECT_FALSE(parse(R"( surface="a:1" default="#808080")").hasDefault);
    EXPECT_FALSE(parse(R"( surface="a:1" default="#ff000")").hasDefault);
    EXPECT_FALSE(parse(R"( surface="a:1" default="#ff00zz")").hasDefault);
    // The leading # may be left out, and the last two of eight digits do not change the hue. The
    // three-digit form below gives the same angle.
    const auto red = parse(R"( surface="a:1" default="ff0000cc")");
    ASSERT_TRUE(red.hasDefault);
    EXPECT_TRUE(red.defaultIsHue);
    EXPECT_NEAR(red.defaultValue, 29.23, 0.01);  // OKLab hue of sRGB red
    EXPECT_NEAR(parse(R"( surface="a:1" default="#f00")").defaultValue, red.defaultValue, 1e-9);
}

// The third response names no ring, so with two surfaces it is missing from the hue ring's
// responses and the light ring's pucks.
constexpr const char* kTwoRings = R"(// #color-surface ring=hue
// #color-surface ring=light
// #float surface="x:1 hue" puck="Shadows" default=0
uniform float uHueX;
// #float surface="y:1 light" puck="Lift" default=0
uniform float uLightY;
// #float surface="x:1" puck="Stray" default=0
uniform float uStray;
)";

TEST(LumethGradingDeclarations, WithTwoSurfacesResponsesAndPucksBelongToTheRingTheyName) {
    // The kinds come in source order, and a position in this list is the index passed to
    // responsesForRing and pucksForRing.
    const auto kinds = LumethSurfaceRingKinds(utf16FromUTF8(kTwoRings));
    ASSERT_EQ(kinds, (std::vector<LumethRingKind>{LumethRingKind::hue, LumethRingKind::light}));
    LumethGradingDeclarations declarations(kTwoRings, kinds, nullptr);
    EXPECT_TRUE(declarations.filtersByRing());
    const auto hue = declarations.responsesForRing(0);
    ASSERT_EQ(hue.size(), 1u);
    EXPECT_TRUE(hue.contains("uHueX"));
    EXPECT_TRUE(declarations.responsesForRing(1).contains("uLightY"));
    const auto pucks = declarations.pucksForRing(1);
    ASSERT_EQ(pucks.size(), 1u);
    EXPECT_EQ(pucks[0].name, "Lift");

    // With one surface, ring words filter nothing.
    const std::string one = std::string("// #color-surface ring=hue\n") + (kTwoRings + std::string(kTwoRings).find("// #float"));
    // The text keeps one surface line and everything from the first float directive on, so the
    // light response and the one without a ring word now land on the hue ring too.
    LumethGradingDeclarations single(one, {LumethRingKind::hue}, nullptr);
    EXPECT_EQ(single.responsesForRing(0).size(), 3u);
    EXPECT_EQ(single.pucksForRing(0).size(), 3u);
}

TEST(LumethGradingDeclarations, PucksMergeByNameAndASourceWithoutResponsesHasTheUnnamedPuck) {
    // Three directives share one puck name. The first gives neither symbol nor track, the second
    // fills in both, and the third cannot replace them, so the merged entry holds sun.min and 0.5.
    const char* source = R"(// #color-surface ring=light
// #float surface="x:1" puck="Lift" default=0
uniform float a;
// #float surface="y:1" puck={"Lift", "sun.min"} track=0.5 default=0
uniform float b;
// #float surface="y:1" puck={"Lift", "moon"} track=0.8 default=0
uniform float c;
)";
    LumethGradingDeclarations declarations(source, {LumethRingKind::light}, nullptr);
    EXPECT_EQ(declarations.pucksForRing(0), (std::vector<LumethPuckEntry>{{"Lift", "sun.min", "0.5", {}, {}, {}}}));
    // The directive has no surface, so there are no responses, yet the ring still gets one default
    // entry to show as its puck.
    LumethGradingDeclarations none("// #float min=0\nuniform float a;\n", {}, nullptr);
    EXPECT_EQ(none.pucksForRing(0), std::vector<LumethPuckEntry>{LumethPuckEntry{}});
    EXPECT_TRUE(none.responsesForRing(0).empty());
}

TEST(LumethGradingDeclarations, ADirectiveFollowedByAnotherDeclaresNothing) {
    // A directive takes the uniform that follows it directly. The first one meets another
    // directive instead, so it stays in the list without a uniform.
    const auto lines = LumethDirectiveLines(utf16FromUTF8("// #float surface=\"x:1\"\n// #float\nuniform float b;\n"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].uniform);
    EXPECT_EQ(lines[1].uniform, "b");
}

// The member between the slots markers is repeated per instance, with {n} replaced by the
// instance's number, while uMain stands outside the group and keeps its plain key.
constexpr const char* kSlots = R"(// #template filter
// #color-surface ring=hue
// #slots name="Glow" max=4 default=1
// #float label="Glow {n}" surface="x:1" puck="Glow {n}" default=0 pick=hue
uniform float uAmount;
// #slots-end
// #float surface="y:1" puck="Main" default=0 pick=luma
uniform float uMain;
)";

TEST(LumethGradingDeclarations, SlotMembersRepeatPerInstanceOfTheRegistry) {
    // The registry alone decides how many instances exist: the default=1 in the source adds none
    // here.
    QVTimeline registry;
    LumethGradingDeclarations empty(kSlots, {LumethRingKind::hue}, &registry);
    auto pucks = empty.pucksForRing(0);
    ASSERT_EQ(pucks.size(), 1u);  // a group without instances drops its puck
    EXPECT_EQ(pucks[0].name, "Main");

    // Ids need not be consecutive. Names count positions from 1 while keys keep the id, so id 7 in
    // third place becomes "Glow 3".
    registry.slotGroups["Glow"] = {"1", "4", "7"};
    LumethGradingDeclarations three(kSlots, {LumethRingKind::hue}, &registry);
    pucks = three.pucksForRing(0);
    ASSERT_EQ(pucks.size(), 4u);
    EXPECT_EQ(pucks[0], (LumethPuckEntry{"Glow 1", "", "", 1, "Glow", "1"}));
    EXPECT_EQ(pucks[2], (LumethPuckEntry{"Glow 3", "", "", 3, "Glow", "7"}));
    EXPECT_EQ(pucks[3].name, "Main");

    const auto responses = three.responsesForRing(0);
    // Three instances and uMain make four. The bare key uAmount is gone, since its place is taken
    // by one key per instance.
    ASSERT_EQ(responses.size(), 4u);
    EXPECT_FALSE(responses.contains("uAmount"));
    EXPECT_STREQ(responses.at(QVSlotLaneKey("Glow", "4", "uAmount")).puckName, "Glow 2");
    const auto picks = three.picks();
    EXPECT_EQ(picks.at(QVSlotLaneKey("Glow", "7", "uAmount")), LumethPickKind::hue);
    EXPECT_EQ(picks.at("uMain"), LumethPickKind::luma);
    EXPECT_EQ(three.puckNames().at(QVSlotLaneKey("Glow", "1", "uAmount")), "Glow 1");

    // A label without "{n}" inside the body spoils every group: the members are plain uniforms.
    std::string broken = kSlots;
    // The search text runs on into the surface attribute so that it hits the label and not the
    // puck name, which keeps its {n}.
    broken.replace(broken.find("Glow {n}\" surface"), 8, "Glow");
    LumethGradingDeclarations plain(broken, {LumethRingKind::hue}, &registry);
    EXPECT_TRUE(plain.responsesForRing(0).contains("uAmount"));
}

TEST(LumethGradingDeclarations, RackEntriesScopeKeysAndSlotGroups) {
    // Entry "0" and an empty entry id leave the group name as it is; another id wraps it in a key
    // under "~Rack".
    EXPECT_EQ(LumethScopedSlotGroup("Glow", "0"), "Glow");
    EXPECT_EQ(LumethScopedSlotGroup("Glow", ""), "Glow");
    EXPECT_EQ(LumethScopedSlotGroup("Glow", "e7"), QVSlotLaneKey("~Rack", "e7", "Glow"));

    const QVLane plain = QVLane::laneWithKey("uAmount", "Amount");
    const QVLane scoped = QVLane::laneWithKey(QVSlotLaneKey("~Rack", "e7", "uAmount"), "Amount");
    // A bare key belongs to entry "0" and a wrapped key to the entry it names; asking for the
    // wrong entry gives nullopt, not a guess.
    EXPECT_EQ(LumethBareKeyForLane(plain, "0"), "uAmount");
    EXPECT_EQ(LumethBareKeyForLane(plain, "e7"), std::nullopt);
    EXPECT_EQ(LumethBareKeyForLane(scoped, "e7"), "uAmount");
    EXPECT_EQ(LumethBareKeyForLane(scoped, "0"), std::nullopt);

    QVTimeline timeline;
    timeline.slotGroups["~Rack"] = {"e7"};
    timeline.slotGroups["Glow"] = {"1"};
    timeline.slotGroups[QVSlotLaneKey("~Rack", "e7", "Glow")] = {"2", "3"};
    EXPECT_EQ(LumethEntryScopedRegistry(&timeline, "0")->slotGroups, timeline.slotGroups);
    // For e7 the wrapped group comes back under its bare name with ids 2 and 3, and the timeline's
    // own "Glow" and "~Rack" groups are left out.
    EXPECT_EQ(LumethEntryScopedRegistry(&timeline, "e7")->slotGroups,
              (std::map<std::string, std::vector<std::string>>{{"Glow", {"2", "3"}}}));
    EXPECT_FALSE(LumethEntryScopedRegistry(nullptr, "e7"));
}

TEST(LumethGradingDeclarations, ThePanelKeepsItsRingsUnlessTheSourceHasOneOrTwoSurfaces) {
    // With no surface or three of them the previous rings come back unchanged; a single one
    // replaces them, its ring word read in either case.
    const std::vector<LumethRingKind> previous{LumethRingKind::light};
    EXPECT_EQ(LumethPanelRingKinds(previous, u"// #float\n"), previous);
    EXPECT_EQ(LumethPanelRingKinds(previous, u"// #color-surface ring=HUE\n"), std::vector{LumethRingKind::hue});
    EXPECT_EQ(LumethPanelRingKinds(previous, u"// #color-surface\n// #color-surface\n// #color-surface\n"), previous);
}

}  // namespace
}  // namespace vantrel
