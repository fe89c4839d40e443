/*
 * Checks how stroke settings are resolved at a point in time from a layer's static fields, its
 * lanes and an optional live timeline. The fixture gives the layer static values that differ from
 * those in the lanes, so each result shows which source was used. A lane without keyposes falls
 * back to the static field, and out-of-range values are clamped or wrapped on reading. The
 * sampling fraction is 0.5 throughout.
 */
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"

#include <gtest/gtest.h>

#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

namespace vantrel {
namespace {

// Builds a lane that exists but holds no keyposes, to tell a lane being present apart from a lane
// having a value.
QVLane emptyLane(const std::string& key) {
    return QVLane::laneWithKey(key, key);
}

QVBezierPath layerWithLanes(std::vector<QVLane> lanes) {
    QVBezierPath layer;
    layer.setLinearPositions(std::vector<QVFloat2>{{0.2f, 0.2f}, {0.8f, 0.8f}}, false);
    layer.strokeWidth = 12.0f;
    // An end width of 0 means "same as the start", so the static layer resolves to 12 at both ends
    // and not to a taper down to nothing.
    layer.endWidth = 0.0f;
    layer.lineCap = kSkorraLineCapRound;
    layer.lineJoin = kSkorraLineJoinBevel;
    SkorraTestSetLayerLanes(layer, std::move(lanes));
    return layer;
}

TEST(SkorraStrokeLanes, WidthFollowsItsLaneOnlyWithKeyposes) {
    struct Case {
        const char* name;
        std::vector<QVLane> lanes;
        float start;
        float end;
    };
    const Case cases[] = {
        {"no lane: static, end width 0 means the start width", {}, 12, 12},
        {"lane without keyposes keeps the static width", {emptyLane("Stroke Width")}, 12, 12},
        {"one component sets both ends", {SkorraTestKeyedLane("Stroke Width", {30})}, 30, 30},
        {"two components taper", {SkorraTestKeyedLane("Stroke Width", {30, 4})}, 30, 4},
        {"negative widths are clamped", {SkorraTestKeyedLane("Stroke Width", {-3, -1})}, 0, 0},
    };
    // A single component sets both ends, so a lane of 30 also overrides the static end width. Two
    // components, 30 and 4, set the start and the end separately.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SkorraStrokeWidths widths = SkorraStrokeWidthAtFraction(layerWithLanes(c.lanes), nullptr, 0.5);
        EXPECT_FLOAT_EQ(widths.start, c.start);
        EXPECT_FLOAT_EQ(widths.end, c.end);
    }
}

TEST(SkorraStrokeLanes, CapAndJoinLanesCountWithKeyposesOrALink) {
    QVLane linkedCap = emptyLane("Line Cap");
    linkedCap.linkExpression = "other.Line Cap";
    struct Case {
        const char* name;
        std::vector<QVLane> lanes;
        std::uint8_t cap;
        std::uint8_t join;
    };
    // Lane values are numbers, so they must be turned into whole cap and join codes: 2 selects the
    // square cap and 0.4 falls to the miter join.
    const Case cases[] = {
        {"static", {}, kSkorraLineCapRound, kSkorraLineJoinBevel},
        {"lanes without keyposes or links",
         {emptyLane("Line Cap"), emptyLane("Line Join")},
         kSkorraLineCapRound,
         kSkorraLineJoinBevel},
        {"keyed",
         {SkorraTestKeyedLane("Line Cap", {2}), SkorraTestKeyedLane("Line Join", {0.4})},
         kSkorraLineCapSquare,
         kSkorraLineJoinMiter},
        // Outside a link scope a linked lane without keyposes has no value, so the static one stays.
        {"linked but unresolved", {linkedCap}, kSkorraLineCapRound, kSkorraLineJoinBevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SkorraStrokeCapJoin capJoin = SkorraStrokeCapJoinAtFraction(layerWithLanes(c.lanes), nullptr, 0.5);
        EXPECT_EQ(capJoin.cap, c.cap);
        EXPECT_EQ(capJoin.join, c.join);
    }
}

TEST(SkorraStrokeLanes, EnabledStyleAndColour) {
    const QVBezierPath keyed =
        layerWithLanes({SkorraTestKeyedLane("Enabled", {0}), SkorraTestKeyedLane("Stroke Style", {2}),
                        SkorraTestKeyedLane("Dot Gap", {-5}), SkorraTestKeyedLane("Marching Ants Speed", {-2.5})});
    EXPECT_FALSE(SkorraStrokeEnabledAtFraction(keyed, nullptr, 0.5));
    // A negative dot gap is clamped to 0, but a negative speed is kept. The dash length has no
    // lane here, so it comes from the layer.
    const SkorraStrokeStyle style = SkorraStrokeStyleAtFraction(keyed, nullptr, 0.5);
    EXPECT_EQ(style.style, kSkorraStrokeStyleDotted);
    EXPECT_FLOAT_EQ(style.dotGap, 0.0f);
    EXPECT_FLOAT_EQ(style.marchingAntsSpeed, -2.5f) << "the speed keeps its sign";
    EXPECT_FLOAT_EQ(style.dashLength, keyed.dashLength);

    QVBezierPath plain = layerWithLanes({});
    plain.strokeColorMode = 1;
    plain.strokeR = 0.25f;
    const QVColorRecord staticColour = SkorraStrokeColorAtFraction(plain, nullptr, 0.5);
    EXPECT_EQ(staticColour.mode, 1);
    EXPECT_FLOAT_EQ(staticColour.r, 0.25f);

    // The solid colour lane holds red, green, blue and alpha in that order, so the third component
    // is the blue checked below. It resolves to mode 0.
    const QVBezierPath coloured =
        layerWithLanes({SkorraTestKeyedLane(QVColorLanesSolidLabel("Stroke"), {0.1, 0.2, 0.3, 1})});
    const QVColorRecord laneColour = SkorraStrokeColorAtFraction(coloured, nullptr, 0.5);
    EXPECT_EQ(laneColour.mode, 0);
    EXPECT_FLOAT_EQ(laneColour.b, 0.3f);

    // An editor's live timeline replaces the stored one for its layer only.
    auto live = std::make_shared<QVTimeline>();
    // The live lane says 1 where the stored lane says 0, so the two results below show which
    // timeline was read.
    live->lanes = {SkorraTestKeyedLane("Enabled", {1})};
    const SkorraTimelineOverride forKeyed{keyed.layerID, live};
    const SkorraTimelineOverride forOther{"someone else", live};
    EXPECT_TRUE(SkorraStrokeEnabledAtFraction(keyed, &forKeyed, 0.5));
    // The override's layer ID does not match this layer, so the stored 0 still applies.
    EXPECT_FALSE(SkorraStrokeEnabledAtFraction(keyed, &forOther, 0.5));
}

TEST(SkorraStrokeLanes, DrawOnReadsPercentAndWrapsTheOffset) {
    QVBezierPath still = layerWithLanes({});
    // Static draw-on fields are fractions, while the lanes further down hold percentages. Start
    // and end are clamped to the range 0 to 1, but the offset wraps: 1.25 becomes 0.25.
    still.drawOnStart = -1.0f;
    still.drawOnEnd = 2.0f;
    still.drawOnOrigin = 1.25f;
    const SkorraDrawOnState fromLayer = SkorraStrokeDrawOnAtFraction(still, nullptr, 0.5);
    EXPECT_FLOAT_EQ(fromLayer.start, 0.0f);
    EXPECT_FLOAT_EQ(fromLayer.end, 1.0f);
    EXPECT_FLOAT_EQ(fromLayer.offset, 0.25f);
    EXPECT_TRUE(fromLayer.offsetActive);

    QVLane offset = SkorraTestKeyedLane("Draw On Offset", {-30});
    // Switching the offset lane off does not remove its keyposes, and its value is still expected
    // in the result.
    offset.enabled = false;
    const SkorraDrawOnState fromLanes = SkorraStrokeDrawOnAtFraction(
        layerWithLanes({SkorraTestKeyedLane("Draw On Start", {20}), SkorraTestKeyedLane("Draw On End", {150}), offset}),
        nullptr, 0.5);
    // Percentages are divided by 100 before clamping: 20 gives 0.2, and 150 gives 1.5, which is
    // cut to 1.
    EXPECT_FLOAT_EQ(fromLanes.start, 0.2f);
    EXPECT_FLOAT_EQ(fromLanes.end, 1.0f);
    EXPECT_NEAR(fromLanes.offset, 0.7f, 1e-6f) << "-30 % wraps to 70 %";
    EXPECT_TRUE(fromLanes.offsetActive);
}

}  // namespace
}  // namespace vantrel
