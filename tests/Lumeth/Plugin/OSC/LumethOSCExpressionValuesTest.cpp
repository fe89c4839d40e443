/*
 * Checks the functions between stored timeline lanes and on-screen handles. A key is scoped to its
 * rack entry, values are read from the timeline or else from the source's declared lanes, and a
 * controlling lane may cap them. In the other direction a mouse point is snapped, turned into a
 * bound value by a block's inverse or by search, and written into a copy of the timeline. Frame
 * measurements, base rotations, shader lookup and handle visibility are checked alongside. The
 * snap engine is the one object that carries state from call to call.
 */
#include "Lumeth/Plugin/OSC/LumethOSCExpressionValues.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"

namespace vantrel {
namespace {

// Builds a lane whose label equals its key and which has a single key pose at time 0. With nothing
// to interpolate towards, reading it at 0.5 gives the same values.
QVLane laneWith(std::string key, std::vector<double> values) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = {QVKeyPose::keyposeAtTime(0, std::move(values))};
    return lane;
}

TEST(LumethOSCExpressionValues, ScopesKeysToTheRackEntry) {
    const std::string inFive = LumethRackLaneKey("5", "uCenter");
    EXPECT_EQ(LumethOSCScopedKey("uCenter", "3"), LumethRackLaneKey("3", "uCenter"));
    // A key that already belongs to an entry keeps it: asking for entry 3 leaves the key of entry
    // 5 alone. An empty key stays empty instead of becoming a bare entry prefix.
    EXPECT_EQ(LumethOSCScopedKey(inFive, "3"), inFive);
    EXPECT_EQ(LumethOSCScopedKey("", "3"), "");
    EXPECT_EQ(LumethOSCScopedKey("uCenter", "0"), "uCenter");
    EXPECT_EQ(LumethOSCScopedKey("uCenter", ""), "uCenter");
    const auto parts = LumethSplitRackLaneKey(inFive);
    EXPECT_EQ(parts.entryID, "5");
    EXPECT_EQ(parts.bareKey, "uCenter");
    // A key without an entry prefix is reported as entry "0", the same id that leaves keys
    // unscoped above.
    EXPECT_EQ(LumethSplitRackLaneKey("plain").entryID, "0");
}

TEST(LumethOSCExpressionValues, ReadsTheTimelineThenTheSourcesOwnLanes) {
    QVTimeline timeline;
    timeline.lanes = {laneWith(LumethRackLaneKey("3", "uA"), {0.25})};
    const std::vector<QVLane> declared = {laneWith("uB", {7}), laneWith("uB", {8})};
    EXPECT_EQ(LumethOSCRawLaneValues(&timeline, declared, "uA", "3", 0.5), std::vector<double>{0.25});
    // Not in the timeline yet: the source's declaration, the later one winning, under the bare key.
    EXPECT_EQ(LumethOSCRawLaneValues(&timeline, declared, "uB", "3", 0.5), std::vector<double>{8});
    // The declared lanes carry bare keys, so a key scoped to the entry has to be reduced to `uB`
    // before it can be found there.
    EXPECT_EQ(LumethOSCRawLaneValues(&timeline, declared, LumethRackLaneKey("3", "uB"), "3", 0.5),
              std::vector<double>{8});
    EXPECT_FALSE(LumethOSCRawLaneValues(&timeline, declared, "uC", "3", 0.5));
    // A null timeline is allowed and is treated like one that lacks the lane.
    EXPECT_FALSE(LumethOSCRawLaneValues(nullptr, {}, "uA", "0", 0.5));
}

TEST(LumethOSCExpressionValues, CapsTheFirstValueByTheControllingLanesChoice) {
    QVLane lane = QVLane::laneWithKey("Count", "Count");
    lane.maxControllerKey = "Mode";
    lane.maxValuesPerController = {1, 4, 9};
    lane.componentMin = {2};
    struct Case {
        std::optional<std::vector<double>> controller;
        double first;
        double expected;
    };
    // The controller value is rounded to an index into {1, 4, 9}: 1.5 becomes 2 and allows up to
    // 9, so 7 stays, while 1.4 becomes 1 and cuts 7 to 4. Index 0 caps at 1, but the lane's
    // minimum of 2 then wins. Indices outside the list, as from -0.6 or 3, and a missing or empty
    // controller leave the value alone. A NaN becomes the cap. The second value, 3, is never
    // touched.
    const Case cases[] = {
        {std::vector<double>{1.5}, 7, 7}, {std::vector<double>{1.4}, 7, 4},  {std::vector<double>{0}, 7, 2},
        {std::vector<double>{-0.6}, 7, 7}, {std::vector<double>{3}, 7, 7},   {std::vector<double>{1}, 4, 4},
        {std::vector<double>{1}, NAN, 4},  {std::nullopt, 7, 7},             {std::vector<double>{}, 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LumethOSCEffectiveValues({c.first, 3}, lane, c.controller),
                  (std::vector<double>{c.expected, 3}))
            << (c.controller && !c.controller->empty() ? c.controller->front() : -99);
    }
    // A lane that names no controller has no cap, so 99 passes even though a controller value is
    // supplied.
    QVLane free = QVLane::laneWithKey("Free", "Free");
    EXPECT_EQ(LumethOSCEffectiveValues({99}, free, std::vector<double>{0}), std::vector<double>{99});
}

TEST(LumethOSCExpressionValues, MeasuresTheCanvasAndTurnsAngleOffsetsIntoABaseRotation) {
    EXPECT_DOUBLE_EQ(LumethOSCAspect({1920, 1080}, {0, 0}), 1920.0 / 1080);
    // The two corners have equal y, so the height is zero; the aspect falls back to 1 instead of
    // dividing by it.
    EXPECT_DOUBLE_EQ(LumethOSCAspect({100, 50}, {0, 50}), 1);
    // The canvas size is divided by the zoom: 960 by 540 at 0.5 is 1920 by 1080. A zoom as small
    // as 0.0005 is ignored and the size stays as measured.
    EXPECT_EQ(LumethOSCMediaSize({960, 540}, {0, 0}, 0.5), (QVSize{1920, 1080}));
    EXPECT_EQ(LumethOSCMediaSize({960, 540}, {0, 0}, 0.0005), (QVSize{960, 540}));

    const auto identity = LumethOSCBaseRotation(0, 0, 0);
    // The matrix is indexed by column first and row second. The later checks rely on this:
    // `z[0][1]` is the y part of where the x axis goes.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) EXPECT_FLOAT_EQ(identity[column][row], column == row ? 1.0f : 0.0f);
    }
    // A quarter turn about z takes x to y.
    const auto z = LumethOSCBaseRotation(0, 0, 90);
    EXPECT_NEAR(z[0][0], 0, 1e-6);
    EXPECT_NEAR(z[0][1], 1, 1e-6);
    EXPECT_NEAR(z[1][0], -1, 1e-6);
    // About x: y goes to z and column 2 holds (0, -sin a, cos a).
    const auto x = LumethOSCBaseRotation(90, 0, 0);
    EXPECT_NEAR(x[2][1], -1, 1e-6);
    EXPECT_NEAR(x[1][2], 1, 1e-6);
}

TEST(LumethOSCExpressionValues, FindsTheShaderOfTheRackEntry) {
    QVTimeline timeline;
    QVLane code = QVLane::laneWithKey(std::string(kLumethCodeLaneKey), "Code");
    code.valueType = kQVValueTypeCode;
    timeline.lanes = {code};
    EXPECT_FALSE(LumethOSCCurrentShaderSource(&timeline, "0"));  // empty code: none, not the default
    timeline.lanes[0].codeString = "void mainImage(out vec4 o, in vec2 f) { o = vec4(1); }";
    EXPECT_EQ(LumethOSCCurrentShaderSource(&timeline, ""), timeline.lanes[0].codeString);
    // Without a timeline the default shader is returned, unlike the empty code lane above. Entry
    // "2" has no code lane in this timeline and gives nothing.
    EXPECT_EQ(LumethOSCCurrentShaderSource(nullptr, "0"), std::string(LumethCustomDefaultShaderSource()));
    EXPECT_FALSE(LumethOSCCurrentShaderSource(&timeline, "2"));
}

TEST(LumethOSCExpressionValues, WritesABlocksValuesIntoItsLaneOrAddsTheLane) {
    const auto runtimes = LumethOSCBlockRuntime::runtimesForSource(
        "// #point\nuniform vec2 uCenter;\n"
        "// @osc Center\n//   primitive = point\n//   binds = uCenter\n//   toPos = uCenter\n//   fromPos = mouse\n\n",
        {QVLane::laneWithKey("uCenter", "Center")}, "4");
    ASSERT_EQ(runtimes.size(), 1u);
    const auto& block = *runtimes[0];

    // A null timeline starts a new one holding just this lane. The time passed is 0.5, yet the
    // first key pose of an added lane is placed at 0.
    const QVTimeline added = LumethOSCTimelineWritingValues(nullptr, block, {0.2, 0.3}, 0.5);
    ASSERT_EQ(added.lanes.size(), 1u);
    EXPECT_EQ(added.lanes[0].key, block.laneKey);
    EXPECT_EQ(added.lanes[0].label, "Center");  // from the scoped template lane
    ASSERT_EQ(added.lanes[0].keyposes.size(), 1u);
    EXPECT_EQ(added.lanes[0].keyposes[0].time, 0);
    EXPECT_EQ(added.lanes[0].keyposes[0].values, (std::vector<double>{0.2, 0.3}));

    QVTimeline animated;
    QVLane lane = QVLane::laneWithKey(block.laneKey, "Center");
    lane.keyposes = {QVKeyPose::keyposeAtTime(0, {0, 0}), QVKeyPose::keyposeAtTime(1, {1, 1})};
    animated.lanes = {lane};
    // At 0.9 the key pose at time 1 is the nearer one and takes the new values. The pose at 0
    // stays as it was, and no extra pose is expected in between.
    const QVTimeline written = LumethOSCTimelineWritingValues(&animated, block, {0.6, 0.7}, 0.9);
    EXPECT_EQ(written.lanes[0].keyposes[1].values, (std::vector<double>{0.6, 0.7}));
    EXPECT_EQ(written.lanes[0].keyposes[0].values, (std::vector<double>{0, 0}));
}

TEST(LumethOSCExpressionValues, TurnsADraggedPointIntoAValueSnappedToQuarterLinesAndHandles) {
    const auto runtimes = LumethOSCBlockRuntime::runtimesForSource(
        "// #point\nuniform vec2 uP;\n// #float min=0 max=1\nuniform float uX;\n"
        "// @osc P\n//   primitive = point\n//   binds = uP\n//   toPos = uP\n//   fromPos = mouse\n\n"
        "// @osc X\n//   primitive = point\n//   binds = uX\n//   toPos = vec2(uX, 0.5)\n\n",
        {});
    ASSERT_EQ(runtimes.size(), 2u);
    const auto inverse = LumethOSCBoundForObjectMouse(*runtimes[0], {0.3f, 0.6f}, LumethOSCBound::point(0, 0), 1);
    EXPECT_FLOAT_EQ(inverse.v[1], 0.6f);
    // X has no `fromPos`, so its value is found by searching the forward expression, hence the
    // tolerance. P above is inverted directly.
    const auto searched = LumethOSCBoundForObjectMouse(*runtimes[1], {0.42f, 0.5f}, LumethOSCBound::scalar(0), 1);
    EXPECT_NEAR(searched.v[0], 0.42, 1e-4);

    QVSnapEngine engine;  // 8 canvas units: 0.008 of a 1000-unit canvas
    const QVSize canvas{1000, 1000};
    // x is 0.004 from the quarter line and snaps, while y is 0.1 or more from a line and stays.
    // The axes are handled separately.
    EXPECT_EQ(LumethOSCSnapObjectMouse(engine, {0.254f, 0.9f}, {}, canvas), (LumethOSCPoint{0.25f, 0.9f}));
    // The engine remembers what it snapped to, so it is reset before each new case; otherwise an
    // earlier snap could hold on and affect the next result.
    engine.reset();
    // The handle is 0.005 away in x and 0.003 in y, both within 0.008, so the point lands on it in
    // both axes.
    EXPECT_EQ(LumethOSCSnapObjectMouse(engine, {0.62f, 0.403f}, {{0.615f, 0.4f}}, canvas),
              (LumethOSCPoint{0.615f, 0.4f}));
    engine.reset();
    EXPECT_EQ(LumethOSCSnapObjectMouse(engine, {0.6f, 0.6f}, {}, canvas), (LumethOSCPoint{0.6f, 0.6f}));
    EXPECT_FALSE(engine.snappedX() || engine.snappedY());
    // Without a canvas the threshold is 0.01 of the frame.
    engine.reset();
    // 0.509 is 0.009 from the middle line: too far for the 0.008 of the canvas above, but within
    // 0.01.
    EXPECT_EQ(LumethOSCSnapObjectMouse(engine, {0.509f, 0.3f}, {}, std::nullopt).x, 0.5f);
}

TEST(LumethOSCExpressionValues, ShowsRevealsOrHidesAHandle) {
    struct Case {
        bool dragging, laneVisible, elementVisible, optionReveal, eligible;
        bool visible, reveal;
    };
    // A handle is visible while it is dragged, or when both its lane and its element are visible.
    // It is revealed instead when the lane is visible, the element is hidden, the option is held
    // and the handle is eligible; rows four to seven take these conditions away one at a time. A
    // hidden lane rules out both unless a drag is under way.
    const Case cases[] = {
        {false, true, true, false, false, true, false},  {false, false, true, true, true, false, false},
        {true, false, true, false, false, true, false},   {false, true, false, true, true, false, true},
        {false, false, false, true, true, false, false},  {false, true, false, false, true, false, false},
        {false, true, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        const auto result =
            LumethOSCHandleVisibility(c.dragging, c.laneVisible, c.elementVisible, c.optionReveal, c.eligible);
        EXPECT_EQ(result.visible, c.visible);
        EXPECT_EQ(result.reveal, c.reveal);
    }
}

}  // namespace
}  // namespace vantrel
