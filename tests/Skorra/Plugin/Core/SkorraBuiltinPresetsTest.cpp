/*
 * Compares the presets that SkorraBuiltinPresets returns with a table, in menu order. Each payload
 * is decoded in two stages: the preset's parameter text into stroke layers, then the layer's
 * animation text into a timeline with one lane. Details that belong to a single preset are checked
 * after the loop, where the presets are addressed by their position in the table.
 */
#include "Skorra/Plugin/Core/SkorraBuiltinPresets.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

TEST(SkorraBuiltinPresets, FourAnimatedStrokeLayersInMenuOrder) {
    struct Expected {
        const char* identifier;
        const char* name;
        const char* kind;
        std::size_t points;
        bool closed;
        float width;
        int curve;
        double intensity;
    };
    const Expected expected[] = {
        {"skorra.arrow", "Arrow", "skorraLayers", 2, false, 12.0f, 0, 1.0},
        {"skorra.highlight", "Highlight", "skorraLayers", 2, false, 52.0f, 2, 0.5},
        {"skorra.drawAround", "Draw Around", "skorraLayers", 4, true, 10.0f, 0, 1.0},
        {"skorra.checkmark", "Checkmark", "skorraLayers.aspectX", 3, false, 14.0f, 3, 1.0},
    };
    const std::vector<QVPreset> presets = SkorraBuiltinPresets();
    // Stops the test on a wrong count, because the loop and the checks after it index the list up
    // to 3.
    ASSERT_EQ(presets.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Expected& e = expected[i];
        const QVPreset& preset = presets[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(preset.identifier, e.identifier);
        EXPECT_EQ(preset.name, e.name);
        EXPECT_EQ(preset.payloadKind, e.kind);
        EXPECT_TRUE(preset.builtin);
        const std::vector<QVBezierPath> layers = SkorraLayerPathsFromParameterText(preset.payloadJSON);
        ASSERT_EQ(layers.size(), 1u) << "one layer per preset";
        const QVBezierPath& layer = layers[0];
        EXPECT_EQ(layer.name, e.name);
        EXPECT_EQ(layer.count(), e.points);
        EXPECT_EQ(layer.closed(), e.closed);
        EXPECT_TRUE(layer.strokeEnabled);
        EXPECT_FALSE(layer.fillEnabled);
        EXPECT_EQ(layer.strokeWidth, e.width);
        EXPECT_EQ(layer.endWidth, e.width);
        // Compares two truth values, so it tests both directions: Highlight must be below full
        // opacity and the other three must not be.
        EXPECT_EQ(layer.opacity < 1.0f, std::string(e.name) == "Highlight") << "only the highlight is translucent";
        EXPECT_EQ(layer.sketchEnabled, std::string(e.name) == "Highlight") << "only the highlight looks hand-drawn";

        const auto timeline = QVTimeline::timelineFromJSON(layer.animationJSON);
        ASSERT_TRUE(timeline);
        ASSERT_EQ(timeline->lanes.size(), 1u);
        const QVLane& lane = timeline->lanes[0];
        EXPECT_EQ(lane.key, "Draw On End");
        EXPECT_TRUE(lane.enabled);
        ASSERT_EQ(lane.keyposes.size(), 2u);
        EXPECT_EQ(lane.keyposes[0].values, std::vector<double>{0.0});
        EXPECT_EQ(lane.keyposes[1].time, 1.0);
        EXPECT_EQ(lane.keyposes[1].values, std::vector<double>{100.0});
        // The easing sits on the first keypose, since it shapes the way to the next one; it must
        // exist before the two lines below dereference it.
        ASSERT_TRUE(lane.keyposes[0].outgoing);
        EXPECT_EQ(lane.keyposes[0].outgoing->curve, e.curve);
        EXPECT_EQ(lane.keyposes[0].outgoing->intensity, e.intensity);
    }
    const QVBezierPath around = SkorraLayerPathsFromParameterText(presets[2].payloadJSON)[0];
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(around.cornerRadiusAtIndex(i), 0.08f);
    const QVBezierPath check = SkorraLayerPathsFromParameterText(presets[3].payloadJSON)[0];
    // Exact comparison: the fraction has to survive the trip through the payload text as the very
    // same float.
    EXPECT_EQ(check.pointAtIndex(0).position.x, 1.0f / 6.0f);
    EXPECT_EQ(check.pointAtIndex(2).position.x, 5.0f / 6.0f);
    EXPECT_EQ(SkorraLayerPathsFromParameterText(presets[1].payloadJSON)[0].sketchSeed, 0x5151BEEFu);
}

}  // namespace
}  // namespace vantrel
