/*
 * Checks how the text that stores the layers is rewritten when a clip gets a new duration or
 * source range. Layers from animated() are turned into parameter text, passed with a
 * SkorraRetimeRequest to SkorraRetimedLayerParameterText, and the second keypose's time is read
 * back from the result. Keypose times are fractions of the clip, so the expected values are
 * seconds divided by the new duration. An empty result means that there is nothing to write.
 */
#include "Skorra/Plugin/Core/SkorraRetiming.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

// A layer whose "Position" lane has keyposes at 0 and 0.5, the second locked to the clip's start
// when `locked`, laid out for a 10-second clip.
QVBezierPath animated(bool locked, double laidOutFor = 10.0) {
    QVBezierPath layer;
    layer.setLinearPositions(std::vector<QVFloat2>{{0.2f, 0.2f}, {0.8f, 0.8f}}, false);
    QVLane lane = QVLane::laneWithKey("Position", "Position");
    lane.valueType = kQVValueTypePosition;
    // A duration of 0 stands for a lane that was never laid out; one case below passes it and
    // expects no rewrite.
    lane.lastKnownClipDuration = laidOutFor;
    lane.keyposes = {QVKeyPose::keyposeAtTime(0.0, {0.2, 0.5}), QVKeyPose::keyposeAtTime(0.5, {0.8, 0.5})};
    if (locked) lane.keyposes[1].durationLock = QVDurationLock::start;
    QVTimeline timeline;
    timeline.lanes = {lane};
    layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    return layer;
}

double secondKeyposeTime(const std::string& text, std::size_t layer = 0) {
    // The at() calls and the unchecked dereference need text with an animated layer at this index
    // and two Position keyposes in it, so assert that the retimed text exists before calling this.
    const auto layers = SkorraLayerPathsFromParameterText(text);
    const auto timeline = QVTimeline::timelineFromJSON(layers.at(layer).animationJSON);
    return timeline->laneWithKey("Position")->keyposes.at(1).time;
}

TEST(SkorraRetiming, DurationLocksRebalanceLockedLayersOnly) {
    SkorraRetimeRequest request;
    request.fromDuration = 10.0;
    request.toDuration = 20.0;
    request.durationLocksOnly = true;
    const std::string text = SkorraParameterTextFromLayerPaths(std::vector<QVBezierPath>{animated(true), animated(false)});
    const auto retimed = SkorraRetimedLayerParameterText(text, request);
    ASSERT_TRUE(retimed);
    // The locked keypose sits at 0.5 of 10 s, which is 5 s after the start; 5 / 20 gives 0.25.
    EXPECT_NEAR(secondKeyposeTime(*retimed, 0), 0.25, 1e-9) << "5 s from the start of a 20 s clip";
    EXPECT_NEAR(secondKeyposeTime(*retimed, 1), 0.5, 1e-9) << "unlocked: keeps its fraction";

    struct Case {
        const char* name;
        std::vector<QVBezierPath> layers;
        double toDuration;
    };
    const Case unchanged[] = {
        {"no lane with locks", {animated(false)}, 20.0},
        {"locked lanes never laid out", {animated(true, 0.0)}, 20.0},
        {"within 0.0001 s of the new duration", {animated(true)}, 10.00005},
        {"no animated layers", {QVBezierPath()}, 20.0},
    };
    for (const Case& c : unchanged) {
        SCOPED_TRACE(c.name);
        // The request still has durationLocksOnly set and the old duration of 10 s; the new
        // duration is what changes here.
        request.toDuration = c.toDuration;
        EXPECT_FALSE(SkorraRetimedLayerParameterText(SkorraParameterTextFromLayerPaths(c.layers), request));
    }
    // The last case left toDuration at 20 s, so the refusal comes from the unusable text and not
    // from an unchanged duration.
    EXPECT_FALSE(SkorraRetimedLayerParameterText("", request));
    EXPECT_FALSE(SkorraRetimedLayerParameterText("not base64 !", request));
}

TEST(SkorraRetiming, MaintainTimingKeepsTheAnimationOnTheSameSourceMoments) {
    SkorraRetimeRequest request;
    request.fromSourceIn = 0.0;
    request.fromDuration = 10.0;
    request.toSourceIn = 2.0;
    request.toDuration = 8.0;
    request.edgeEpsilon = 0.001;
    const std::string text = SkorraParameterTextFromLayerPaths(std::vector<QVBezierPath>{animated(false)});
    const auto retimed = SkorraRetimedLayerParameterText(text, request);
    ASSERT_TRUE(retimed);
    // Before the trim the keypose lies at 0.5 of 10 s, source second 5. The new clip starts at
    // second 2 and lasts 8 s, so the keypose moves to 3 / 8 = 0.375.
    EXPECT_NEAR(secondKeyposeTime(*retimed), (5.0 - 2.0) / 8.0, 1e-9) << "5 s into the source";

    // A trim that moves nothing writes nothing.
    request.toSourceIn = 0.0;
    request.toDuration = 10.0;
    EXPECT_FALSE(SkorraRetimedLayerParameterText(text, request));
}

}  // namespace
}  // namespace vantrel
