/*
 * Checks the mapping between a puck's position in the unit disc and the values of the lanes it
 * drives, in both directions. A test builds a timeline, reads the responses from a short shader
 * source through Ring, and makes a context that ties the two together. Applying a position writes
 * into the timeline's keyposes and returns what it wrote; deriving reads the timeline and gives
 * the position back. The start values are taken before the first write, so repeated moves begin
 * from the same state. All of it happens at fraction 0.5.
 */
#include "Lumeth/Plugin/Grading/LumethPuckMapping.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {
namespace {

// The single keypose sits at 0.5, the fraction the context and the readers below use, so what is
// written there is what is read back.
QVLane laneAt(const std::string& key, std::vector<double> values) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = {QVKeyPose::keyposeAtTime(0.5, std::move(values))};
    return lane;
}

// One ring read from the shader's declarations, with every lane drivable.
struct Ring {
    // The null registry means no slot instances, and the one ring kind means ring words filter
    // nothing.
    explicit Ring(const std::string& source)
        : responses(LumethGradingDeclarations(source, {LumethRingKind::light}, nullptr).responsesForRing(0)) {}
    LumethPuckMapContext context(const QVTimeline& timeline, std::string puck = "") const {
        LumethPuckMapContext made;
        // The context points into this Ring, so the Ring must outlive each context made from it.
        made.responses = &responses;
        made.puckName = std::move(puck);
        for (const auto& lane : timeline.lanes) made.drivable.insert(lane.key);
        for (const auto& [key, response] : responses) made.drivable.insert(key);
        // Decided from the whole ring's responses, not just those of the chosen puck.
        made.polar = LumethRingIsPolar(responses);
        made.fraction = 0.5;
        return made;
    }
    LumethGradingDeclarations::Responses responses;
};

// Keyed by lane, in the form LumethApplyPuckPosition expects for its start values.
LumethLaneValues startValues(const QVTimeline& timeline) {
    LumethLaneValues values;
    for (const auto& lane : timeline.lanes) values[lane.key] = QVTimelineLaneValueAtFraction(lane, 0.5);
    return values;
}

// The key must name a lane of the timeline, and the component must exist in its value.
double valueOf(const QVTimeline& timeline, const std::string& key, std::size_t component = 0) {
    return QVTimelineLaneValueAtFraction(*timeline.laneWithKey(key), 0.5).at(component);
}

// The mapping reads lane values through a callback; this one samples the timeline itself, so the
// result reflects the last write.
LumethPuckPoint derive(const QVTimeline& timeline, const LumethPuckMapContext& context) {
    return LumethDerivePuckPosition(timeline, context,
                                    [](const QVLane& lane) { return QVTimelineLaneValueAtFraction(lane, 0.5); });
}

TEST(LumethPuckMapping, TheCurveLeavesTheCentreAtTheGainAndReachesTheLimit) {
    LumethSurfaceResponse response;
    response.hasRange = true;
    response.minValue = 0;
    response.maxValue = 1;
    // The curve is gain times t plus the remaining room times t cubed: at 0.5 that is 0.1 + 0.1 =
    // 0.2, and at 1 it is 0.2 + 0.8 = 1.
    EXPECT_DOUBLE_EQ(LumethResponseCurve(response, 0.2, 0.5), 0.5 * 0.2 + 0.125 * 0.8);
    EXPECT_DOUBLE_EQ(LumethResponseCurve(response, 0.2, 1), 1);
    EXPECT_DOUBLE_EQ(LumethResponseCurve(response, 0.2, -1), -0.2);  // no room below the default: a line
    // Undoes the first case above: 0.2 comes from a deflection of 0.5, to within a small
    // tolerance.
    EXPECT_NEAR(LumethInvertResponseCurve(response, 0.2, 0.2), 0.5, 1e-7);
    EXPECT_EQ(LumethInvertResponseCurve(response, 0, 0.2), 0);
}

constexpr const char* kTwoAxes = R"(// #color-surface ring=light
// #float surface="x:1" min=-1 max=1 default=0
uniform float uX;
// #float surface="y:1" min=-1 max=1 default=0
uniform float uY;
)";

TEST(LumethPuckMapping, ACartesianRingMapsTheRimAt45DegreesToBothLimitsAndBack) {
    QVTimeline timeline;
    timeline.lanes = {laneAt("uX", {0}), laneAt("uY", {0})};
    const Ring ring(kTwoAxes);
    const auto context = ring.context(timeline);
    ASSERT_FALSE(context.polar);
    const auto start = startValues(timeline);

    // At 45 degrees on the rim each coordinate is about 0.707. Both lanes are still expected to
    // reach 1, so the disc is stretched to a square before the gains apply, and deriving has to
    // shrink it again.
    const double rim = std::sqrt(0.5);
    const auto written = LumethApplyPuckPosition(timeline, context, {rim, rim}, start);
    EXPECT_EQ(written.size(), 2u);
    EXPECT_NEAR(valueOf(timeline, "uX"), 1, 1e-12);
    EXPECT_NEAR(valueOf(timeline, "uY"), 1, 1e-12);
    const auto back = derive(timeline, context);
    EXPECT_NEAR(back.x, rim, 1e-6);
    EXPECT_NEAR(back.y, rim, 1e-6);

    // Forward then inverse, anywhere in the disc.
    for (const LumethPuckPoint p : {LumethPuckPoint{0.3, -0.2}, LumethPuckPoint{-0.6, 0.1}, LumethPuckPoint{0.05, 0.9}}) {
        // The lanes still hold the previous point here, but each write works from the same start
        // values, so the moves do not add up.
        LumethApplyPuckPosition(timeline, context, p, start);
        const auto derived = derive(timeline, context);
        EXPECT_NEAR(derived.x, p.x, 1e-6);
        EXPECT_NEAR(derived.y, p.y, 1e-6);
    }
    // The centre must give the defaults exactly, hence no tolerance.
    LumethApplyPuckPosition(timeline, context, {0, 0}, start);
    EXPECT_EQ(valueOf(timeline, "uX"), 0);
    EXPECT_EQ(valueOf(timeline, "uY"), 0);
}

TEST(LumethPuckMapping, AGainBeyondTheRoomIsCutByTheLanesLimits) {
    QVTimeline timeline;
    timeline.lanes = {laneAt("uX", {0})};
    // The directive declares no range, so the limit comes from the lane. The response is then a
    // straight line: 5 × 0.4 = 2 fits, while 5 × 1 = 5 is cut to 3.
    timeline.lanes[0].componentMax = {3};
    const Ring ring("// #float surface=\"x:5\" default=0\nuniform float uX;\n");
    LumethApplyPuckPosition(timeline, ring.context(timeline), {0.4, 0}, startValues(timeline));
    EXPECT_DOUBLE_EQ(valueOf(timeline, "uX"), 2);
    LumethApplyPuckPosition(timeline, ring.context(timeline), {1, 0}, startValues(timeline));
    EXPECT_DOUBLE_EQ(valueOf(timeline, "uX"), 3);
}

TEST(LumethPuckMapping, APolarAngleResponseTurnsWithThePuck) {
    QVTimeline timeline;
    timeline.lanes = {laneAt("uTurn", {0.5})};
    const Ring ring("// #float surface=\"a:2\" default=0.5\nuniform float uTurn;\n");
    const auto context = ring.context(timeline);
    ASSERT_TRUE(context.polar);
    const auto start = startValues(timeline);
    // The puck points up, a quarter turn, which adds half the gain: 0.5 + 2 × 0.5 = 1.5. Pointing
    // down gives 0.5 − 1 = −0.5. The distance of 0.7 has no effect, so it cannot be recovered
    // afterwards.
    LumethApplyPuckPosition(timeline, context, {0, 0.7}, start);
    EXPECT_DOUBLE_EQ(valueOf(timeline, "uTurn"), 1.5);
    // Only angular responses: the puck shows on the rim.
    const auto up = derive(timeline, context);
    EXPECT_NEAR(up.x, 0, 1e-9);
    EXPECT_NEAR(up.y, 1, 1e-9);
    LumethApplyPuckPosition(timeline, context, {0, -0.7}, start);
    EXPECT_DOUBLE_EQ(valueOf(timeline, "uTurn"), -0.5);
}

TEST(LumethPuckMapping, ARadialRingShowsItsPuckOnThePositiveXAxis) {
    QVTimeline timeline;
    timeline.lanes = {laneAt("uSize", {0})};
    const Ring ring("// #float surface=\"r:1\" min=0 max=1 default=0\nuniform float uSize;\n");
    const auto context = ring.context(timeline);
    // Only the distance counts: the root of 0.09 + 0.16 is 0.5. The direction is not stored in any
    // lane, so deriving falls back to the positive x axis.
    LumethApplyPuckPosition(timeline, context, {-0.3, -0.4}, startValues(timeline));
    EXPECT_NEAR(valueOf(timeline, "uSize"), 0.5, 1e-12);
    const auto shown = derive(timeline, context);
    EXPECT_NEAR(shown.x, 0.5, 1e-6);
    EXPECT_NEAR(shown.y, 0, 1e-12);
}

TEST(LumethPuckMapping, AHueResponseFollowsThePuckAngleAtTheStartLightnessAndChroma) {
    QVTimeline timeline;
    timeline.lanes = {laneAt("uTint", {0.6, 0.45, 0.4, 1})};
    const Ring ring("// #color surface=\"a:1\" default=\"#ff0000\"\nuniform vec4 uTint;\n");
    const auto context = ring.context(timeline);
    // Lane values are sRGB encoded, so they are decoded to linear before the OKLab conversion,
    // here and for the result below.
    const LumethOKLab before = LumethLinearToOKLab(
        {LumethSRGBDecode(0.6), LumethSRGBDecode(0.45), LumethSRGBDecode(0.4)});
    LumethApplyPuckPosition(timeline, context, {0, 0.8}, startValues(timeline));
    const auto& values = timeline.lanes[0].keyposes[0].values;
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[3], 1);  // further components ride along
    const LumethOKLab after =
        LumethLinearToOKLab({LumethSRGBDecode(values[0]), LumethSRGBDecode(values[1]), LumethSRGBDecode(values[2])});
    EXPECT_NEAR(after.hueDegrees(), 90, 0.5);
    EXPECT_NEAR(after.L, before.L, 2e-3);
    EXPECT_NEAR(after.chroma(), before.chroma(), 2e-3);
    // The puck's angle is the hue itself, not an offset from the default: a hue of 90 degrees
    // shows at 90 degrees although the default is red.
    const auto back = derive(timeline, context);
    EXPECT_NEAR(std::atan2(back.y, back.x) * 180 / std::numbers::pi, 90, 0.5);
}

TEST(LumethPuckMapping, ASaturatedColourOutOfGamutHasItsChromaHalvedUntilItFits) {
    const LumethRGB red{1, 0, 0};
    const LumethRGB turned = LumethSRGBWithHue(red, 200);
    const LumethOKLab lab = LumethLinearToOKLab(
        {LumethSRGBDecode(turned[0]), LumethSRGBDecode(turned[1]), LumethSRGBDecode(turned[2])});
    // No decoding is needed here, as 0 and 1 are the same in sRGB and linear light. One halving
    // gives a factor of 0.5, and the bound of 0.51 leaves room for rounding.
    const double redChroma = LumethLinearToOKLab({1, 0, 0}).chroma();
    EXPECT_LT(lab.chroma(), redChroma * 0.51);
    EXPECT_NEAR(lab.hueDegrees(), 200, 1);
}

TEST(LumethPuckMapping, RecentreWritesOnlyWhatIsOffItsDefault) {
    QVTimeline timeline;
    timeline.lanes = {laneAt("uX", {0}), laneAt("uY", {0.4})};
    const Ring ring(kTwoAxes);
    // uX already sits at its default and is left out of the result. The second call finds uY at 0
    // as well and writes nothing.
    auto written = LumethRecentrePuck(timeline, ring.context(timeline));
    EXPECT_EQ(written, (LumethLaneValues{{"uY", {0}}}));
    EXPECT_TRUE(LumethRecentrePuck(timeline, ring.context(timeline)).empty());

    QVTimeline grey;
    grey.lanes = {laneAt("uTint", {0.5, 0.5, 0.5})};
    const Ring tint("// #color surface=\"a:1\" default=\"#00ff00\"\nuniform vec3 uTint;\n");
    // A grey has no hue to turn towards the default, so the lane is left alone even though its
    // colour differs from green.
    EXPECT_TRUE(LumethRecentrePuck(grey, tint.context(grey)).empty());
}

TEST(LumethPuckMapping, LanesWithoutKeyposesOrOfAnotherPuckAreNotWritten) {
    QVTimeline timeline;
    timeline.lanes = {laneAt("uX", {0.2}), QVLane::laneWithKey("uY", "uY")};
    const Ring ring(kTwoAxes);
    auto context = ring.context(timeline);
    auto start = startValues(timeline);
    // With a start value supplied, the missing keypose is the only reason left for uY to be
    // skipped.
    start["uY"] = {0.3};
    const auto written = LumethApplyPuckPosition(timeline, context, {0.5, 0.5}, start);
    EXPECT_EQ(written.size(), 1u);
    EXPECT_TRUE(timeline.laneWithKey("uY")->keyposes.empty());
    // The move above took uX off its default, so it is the one lane to put back; uY still has no
    // keypose to write.
    EXPECT_TRUE(LumethRecentrePuck(timeline, context).size() == 1u);

    // No response names this puck, so no lane qualifies. The last check goes back to the unnamed
    // puck but passes no start values, and a lane without one is not written either.
    context.puckName = "Other";
    EXPECT_TRUE(LumethApplyPuckPosition(timeline, context, {0.5, 0.5}, start).empty());
    EXPECT_TRUE(LumethApplyPuckPosition(timeline, ring.context(timeline), {0.5, 0.5}, {}).empty());
}

}  // namespace
}  // namespace vantrel
