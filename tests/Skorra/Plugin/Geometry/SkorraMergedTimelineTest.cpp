/*
 * Checks how the lanes of several layers are merged into one timeline and written back. The
 * helpers build the inputs: a lane schema, paths whose lanes are stored as JSON, and a list of
 * keys for comparing order. A merged lane carries its layer's ID in its key, which is what lets an
 * edited timeline be split again. The tests follow that route, from layers to merged timeline and
 * back into the same vector.
 */
#include "Skorra/Plugin/Geometry/SkorraMergedTimeline.hpp"

#include <gtest/gtest.h>

#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

namespace vantrel {
namespace {

// A small schema: a position, and a dash length shown only for one stroke style.
std::vector<QVLane> templates() {
    QVLane position = QVLane::laneWithKey("Position", "Position");
    position.templateSeedProvider = [](const QVBezierPath*) { return std::vector<double>{0.5, 0.5}; };
    QVLane style = QVLane::laneWithKey("Stroke Style", "Stroke Style");
    style.enabled = false;
    // The controller's value is 1, the one value that the dash lane's visibleWhenValues accepts,
    // so by the schema's own default the dash lane is shown.
    style.keyposes = {QVKeyPose::keyposeAtTime(0.0, {1})};
    QVLane dash = QVLane::laneWithKey("Dash Length", "Dash Length");
    dash.enabled = false;
    dash.visibleWhenKey = "Stroke Style";
    dash.visibleWhenValues = {1};
    return {position, style, dash};
}

QVBezierPath layer(const std::string& id, std::vector<QVLane> lanes) {
    QVBezierPath path;
    path.layerID = id;
    path.name = id.empty() ? "" : "Layer " + id;
    // Without lanes the animation JSON stays as constructed, so a layer such as "c" adds nothing
    // to the merged timeline.
    if (!lanes.empty()) SkorraTestSetLayerLanes(path, std::move(lanes));
    return path;
}

std::vector<std::string> keys(const QVTimeline& timeline) {
    std::vector<std::string> out;
    for (const QVLane& lane : timeline.lanes) out.push_back(lane.key);
    return out;
}

// A std::string rather than a bare character: adding a character to a literal such as "Position"
// would offset the pointer instead of joining text.
const std::string kSep(1, kSkorraLaneKeySeparator);

TEST(SkorraMergedTimeline, QualifiesEachLayersLanesAndBringsTheirControllers) {
    std::vector<QVBezierPath> layers{
        layer("a", {SkorraTestKeyedLane("Position", {0.2, 0.3}), SkorraTestKeyedLane("Dash Length", {12})}),
        layer("b", {SkorraTestKeyedLane("Position", {0.7, 0.3})}),
        layer("c", {}),
    };
    layers[1].isGroup = true;
    layers[1].locked = true;
    const QVTimeline merged = SkorraMergedTimeline(layers, templates());
    // Layer a keys two lanes and gets a third: its dash lane names Stroke Style as its controller,
    // so that template lane is added after a's own. Layer b has no dash lane and so gets no
    // controller.
    EXPECT_EQ(keys(merged), (std::vector<std::string>{"Position" + kSep + "a", "Dash Length" + kSep + "a",
                                                      "Stroke Style" + kSep + "a", "Position" + kSep + "b"}));
    EXPECT_EQ(merged.paramOrder, keys(merged));
    const QVLane& dash = merged.lanes[1];
    EXPECT_EQ(dash.label, "Dash Length");
    EXPECT_EQ(dash.visibleWhenKey, "Stroke Style" + kSep + "a");
    EXPECT_EQ(dash.layerKey, "a");
    EXPECT_EQ(dash.layerLabel, "Layer a");
    EXPECT_FALSE(merged.lanes[2].enabled) << "the disabled controller follows the lane it shows";
    EXPECT_EQ(merged.lanes[3].layerSymbol, "folder");
    EXPECT_TRUE(merged.lanes[3].locked);
    EXPECT_EQ(SkorraLaneBaseKey(dash.key), "Dash Length");

    // The AI sees every template lane of every layer, animated or not.
    EXPECT_EQ(SkorraAITimeline(layers, templates()).lanes.size(), 9u);
}

TEST(SkorraMergedTimeline, MergingThenSplittingGivesTheSameTimelines) {
    std::vector<QVBezierPath> layers{
        layer("a", {SkorraTestKeyedLane("Position", {0.2, 0.3}), SkorraTestKeyedLane("Dash Length", {12})}),
        layer("b", {SkorraTestKeyedLane("Position", {0.7, 0.3})}),
        layer("", {SkorraTestKeyedLane("Position", {0.1, 0.1})}),
    };
    const std::vector<QVBezierPath> before = layers;
    QVTimeline merged = SkorraMergedTimeline(layers, templates());
    EXPECT_EQ(merged.lanes.back().layerLabel, "Layer") << "a layer without a name";
    EXPECT_EQ(merged.lanes.back().layerKey, "");
    SkorraApplyMergedTimelineToPaths(merged, layers, templates());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        const QVTimeline was = *QVTimeline::timelineFromJSON(before[i].animationJSON);
        const QVTimeline now = *QVTimeline::timelineFromJSON(layers[i].animationJSON);
        // Walks the old lanes and looks each one up in the new timeline, so lanes that the merge
        // added, such as a's Stroke Style, do not fail the comparison.
        for (const QVLane& lane : was.lanes) {
            const QVLane* back = now.laneWithKey(lane.key);
            ASSERT_NE(back, nullptr) << lane.key;
            EXPECT_EQ(back->keyposes, lane.keyposes);
            EXPECT_EQ(back->enabled, lane.enabled);
            EXPECT_TRUE(back->layerKey.empty());
        }
        // The order follows the templates even for the layers that key Position alone; in the
        // merged timeline a's dash lane came before its controller.
        EXPECT_EQ(now.paramOrder, (std::vector<std::string>{"Position", "Stroke Style", "Dash Length"}));
    }

    // An edit of b's position goes to b alone.
    QVLane* position = merged.laneWithKey("Position" + kSep + "b");
    ASSERT_NE(position, nullptr);
    // The merged timeline still holds the lanes of a, so the second apply covers a too; its
    // unchanged 0.2, 0.3 shows that b's edit did not leak.
    position->keyposes[0].values = {0.9, 0.9};
    SkorraApplyMergedTimelineToPaths(merged, layers, templates());
    auto positionOf = [](const QVBezierPath& path) {
        return QVTimeline::timelineFromJSON(path.animationJSON)->laneWithKey("Position")->keyposes[0].values;
    };
    EXPECT_EQ(positionOf(layers[1]), (std::vector<double>{0.9, 0.9}));
    EXPECT_EQ(positionOf(layers[0]), (std::vector<double>{0.2, 0.3}));

    // A layer without lanes in the merged timeline keeps its JSON.
    std::vector<QVBezierPath> others{layer("z", {SkorraTestKeyedLane("Position", {0.4, 0.4})})};
    const std::string json = others[0].animationJSON;
    SkorraApplyMergedTimelineToPaths(merged, others, templates());
    EXPECT_EQ(others[0].animationJSON, json);
}

}  // namespace
}  // namespace vantrel
