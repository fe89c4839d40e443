/*
 * Checks the animation lanes and what a layer makes of them. SkorraAvailableLanes() supplies the
 * templates, SkorraLayerTimelineForPath() chooses those that fit a layer and fills them from its
 * static values or its stored animation, and SkorraResolvedLaneValue() reads one lane at a
 * fraction of the time. The three layer builders supply the inputs, whose whole timelines are also
 * compared with stored dumps. The last tests cover the on-screen control elements and the icons of
 * choice lanes.
 */
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVEasing.hpp"

namespace vantrel {
namespace {

// VANTREL_TEST_DATA must be set, as the result of getenv goes straight into a path.
std::filesystem::path dataRoot() { return std::filesystem::path(std::getenv("VANTREL_TEST_DATA")) / "Skorra"; }

std::string readFile(const std::filesystem::path& path) {
    // Binary here and in the writer, so line ends are not translated and the comparison is exact.
    // A missing file reads as an empty string, which makes the comparison fail and shows the
    // actual text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares the layer's timeline with the stored dump; VANTREL_UPDATE_GOLDENS=1 rewrites it instead.
void expectDump(const QVBezierPath& layer, const std::string& name) {
    const auto path = dataRoot() / (name + ".timeline.json");
    // Parsing and dumping again gives the text one fixed layout, with sorted keys and an indent of
    // one, so a changed value shows up as a changed line.
    const nlohmann::json timeline =
        nlohmann::json::parse(QVTimeline::jsonFromTimeline(SkorraLayerTimelineForPath(&layer, SkorraAvailableLanes())));
    const std::string actual = timeline.dump(1) + "\n";
    // Only the exact value "1" rewrites the dump; a variable set to something else still compares.
    if (const char* update = std::getenv("VANTREL_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the comparison below
        // reads the complete new file.
        std::ofstream(path, std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, readFile(path)) << name;
}

QVBezierPath vectorLayer() {
    QVBezierPath layer;
    layer.layerID = "V1";
    layer.name = "Swoosh";
    const std::vector<QVFloat2> points{{0.2f, 0.5f}, {0.5f, 0.25f}, {0.8f, 0.5f}};
    layer.setLinearPositions(points, false);
    layer.strokeWidth = 6;
    layer.endWidth = 2;
    layer.strokeR = 0.25f;
    layer.lineCap = 1;
    layer.endMarker = 4;
    layer.endMarkerSize = 2.5f;
    layer.drawOnEnd = 0.75f;
    layer.strokeStyle = 1;
    layer.dashLength = 12;
    // A seed of 0 turns into 1 in the lane, which the resolving test below relies on.
    layer.sketchSeed = 0;
    return layer;
}

QVBezierPath imageLayer() {
    QVBezierPath layer;
    layer.layerID = "I1";
    layer.name = "Logo";
    layer.isImage = true;
    layer.imagePath = "/tmp/logo.png";
    layer.shape = QVShape{QVShape::Kind::rect, {0.1f, 0.1f}, {0.4f, 0.3f}};
    layer.fillTint = 0.35f;
    layer.fillEnabled = true;
    return layer;
}

QVBezierPath groupLayer() {
    QVBezierPath layer;
    layer.layerID = "G1";
    layer.isGroup = true;
    layer.groupID = "group-1";
    return layer;
}

std::vector<std::string> keys(const QVTimeline& timeline) {
    std::vector<std::string> result;
    for (const QVLane& lane : timeline.lanes) result.push_back(lane.key);
    return result;
}

bool has(const std::vector<std::string>& list, const std::string& key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

TEST(SkorraLaneSchema, LayerTimelinesMatchTheirDumps) {
    expectDump(vectorLayer(), "vector-layer");
    expectDump(imageLayer(), "image-layer");
    expectDump(groupLayer(), "group-layer");
}

TEST(SkorraLaneSchema, EachKindOfLayerGetsItsLanes) {
    const std::vector<QVLane> lanes = SkorraAvailableLanes();
    // The count and the positions below are fixed together: a lane added, removed or moved in the
    // table means changing these numbers, and the stored dumps may change as well.
    ASSERT_EQ(lanes.size(), 39u);
    EXPECT_EQ(lanes.front().key, "Points");
    EXPECT_EQ(lanes[4].key, "Stroke Solid");
    EXPECT_EQ(lanes[22].key, "Fill Solid");
    EXPECT_EQ(lanes.back().key, "Opacity");
    EXPECT_TRUE(std::none_of(lanes.begin(), lanes.end(), [](const QVLane& lane) { return lane.enabled; }));

    const QVBezierPath groupOnly = groupLayer();
    const QVBezierPath picture = imageLayer();
    const auto group = keys(SkorraLayerTimelineForPath(&groupOnly, lanes));
    // A group has no outline or fill of its own to animate, so only the transform lanes and the
    // opacity remain, in this order.
    EXPECT_EQ(group, (std::vector<std::string>{"Scale", "Position", "Rotation", "Anchor", "Opacity"}));

    const auto image = keys(SkorraLayerTimelineForPath(&picture, lanes));
    for (const char* key : {"Fill Enabled", "Fill Mode", "Fill Solid", "Fill Amount", "Fill Style", "Fill Gap",
                            "Fill Angle", "Fill Weight", "Sketch Enabled", "Sketch Seed", "Opacity"}) {
        EXPECT_TRUE(has(image, key)) << key;
    }
    for (const char* key : {"Points", "Enabled", "Stroke Width", "Stroke Mode", "Line Join"}) {
        EXPECT_FALSE(has(image, key)) << key;
    }

    QVBezierPath closed = vectorLayer();
    closed.setClosed(true);
    QVBezierPath twoContours = vectorLayer();
    const std::uint32_t starts[] = {2};
    // Start index 2 splits the three points into a contour of two and one of a single point.
    twoContours.setContourStarts(starts);
    // A closed path and a path of several contours are treated alike: both lose the lanes for caps
    // and end markers but keep the one for joins.
    for (const QVBezierPath* layer : {&closed, &twoContours}) {
        const auto closedKeys = keys(SkorraLayerTimelineForPath(layer, lanes));
        for (const char* key : {"Line Cap", "Start Marker", "Start Marker Width", "End Marker", "End Marker Width"}) {
            EXPECT_FALSE(has(closedKeys, key)) << key;
        }
        EXPECT_TRUE(has(closedKeys, "Line Join"));
        EXPECT_FALSE(has(closedKeys, "Fill Amount")) << "image layers only";
    }
}

TEST(SkorraLaneSchema, SeedsStartFromTheLayersStaticValues) {
    const std::vector<QVLane> lanes = SkorraAvailableLanes();
    // Finds the lane by its key and runs its seed provider on the layer. An unknown key records a
    // failure and returns an empty optional, so the caller's comparison fails too and does not
    // crash.
    auto seed = [&](const char* key, const QVBezierPath* layer) {
        for (const QVLane& lane : lanes) {
            if (lane.key == key) return lane.templateSeedProvider(layer);
        }
        ADD_FAILURE() << key;
        return std::optional<std::vector<double>>{};
    };
    QVBezierPath layer;
    layer.strokeWidth = 4;
    layer.endWidth = 0;
    layer.sketchSeed = 0;
    layer.sketchStrokes = 1;
    layer.drawOnOrigin = -2.5f;
    struct Case {
        const char* key;
        std::function<void(QVBezierPath&)> change;
        std::vector<double> expected;
    };
    // Several seeds are not plain copies. An end width of 0 takes the start width, giving {4, 4},
    // while 9 gives {4, 9}; sketch seed 0 becomes 1; one sketch stroke seeds 0 and three seed 1; a
    // draw-on origin of -2.5 becomes -250, a hundred times the stored value.
    const Case cases[] = {
        {"Stroke Width", nullptr, {4, 4}},
        {"Stroke Width", [](QVBezierPath& p) { p.endWidth = 9; }, {4, 9}},
        {"Sketch Seed", nullptr, {1}},
        {"Sketch Seed", [](QVBezierPath& p) { p.sketchSeed = 77; }, {77}},
        {"Sketch Strokes", nullptr, {0}},
        {"Sketch Strokes", [](QVBezierPath& p) { p.sketchStrokes = 3; }, {1}},
        {"Draw On Offset", nullptr, {-250}},
        {"Enabled", [](QVBezierPath& p) { p.strokeEnabled = false; }, {0}},
        {"Stroke Solid", [](QVBezierPath& p) { p.strokeR = 0.5f; }, {0.5, 1, 1, 1}},
        {"Fill Mode", [](QVBezierPath& p) { p.fillColorMode = 1; }, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each change is made to a copy, so the cases do not build on one another.
        QVBezierPath changed = layer;
        // A case given as nullptr holds an empty function, which must not be called.
        if (c.change) c.change(changed);
        EXPECT_EQ(seed(c.key, &changed), c.expected);
    }
    EXPECT_EQ(seed("Stroke Width", nullptr), std::nullopt) << "anything but a layer";
    const auto transform = std::find_if(lanes.begin(), lanes.end(), [](const QVLane& l) { return l.key == "Scale"; });
    // The Scale lane has no seed provider, so code that walks the lanes has to test for one before
    // calling it.
    EXPECT_FALSE(transform->templateSeedProvider);
}

TEST(SkorraLaneSchema, ResolvesALayersLaneValuesWithEasingAndSeeds) {
    QVBezierPath layer = vectorLayer();
    // No lane is stored for the dash gap, so its value has to come from this field at every
    // fraction.
    layer.dashGap = 13;
    QVTimeline stored;
    QVLane width = QVLane::laneWithKey("Stroke Width", "Stroke Width");
    QVKeyPose first = QVKeyPose::keyposeAtTime(0.2, {10, 30});
    // The easing belongs to the pose where an interval starts, so this one shapes the way from 0.2
    // to 0.8.
    first.outgoing = QVInterval{1, 0.5, 0.5, false, 0, 0.5, 0.5, true};  // ease in
    width.keyposes = {first, QVKeyPose::keyposeAtTime(0.8, {50, 10})};
    QVLane opacity = QVLane::laneWithKey("Opacity", "Opacity");
    QVKeyPose full = QVKeyPose::keyposeAtTime(0.0, {100});
    full.outgoing = QVInterval{0, 0.5, 0.5, false, 0, 0.5, 0.5, true};  // linear
    opacity.keyposes = {full, QVKeyPose::keyposeAtTime(1.0, {0})};
    stored.lanes = {width, opacity};
    // The layer keeps its animation as text, so the timeline is serialised here and parsed again
    // when the lanes are built.
    layer.animationJSON = QVTimeline::jsonFromTimeline(stored);

    const QVTimeline timeline = SkorraLayerTimelineForPath(&layer, SkorraAvailableLanes());
    auto value = [&](const char* key, double fraction) { return SkorraResolvedLaneValue(*timeline.laneWithKey(key), fraction); };
    // Fraction 0.5 is (0.5 - 0.2) / 0.6, halfway between the two poses. The first three numbers
    // are the same as in the interval above, so the expected widths follow the same curve.
    const double eased = QVApplyEasing(1, 0.5, 0.5, 0.5);
    struct Case {
        const char* key;
        double fraction;
        std::vector<double> expected;
    };
    // Outside the poses the nearest one holds: fraction 0.0 gives the pose at 0.2 and 1.0 the pose
    // at 0.8. Eased widths are rounded to whole numbers. The linear opacity is 100 - 25 = 75 at a
    // quarter of the time, and a draw-on end of 0.75 reads as 75.
    const Case cases[] = {
        {"Stroke Width", 0.0, {10, 30}},
        {"Stroke Width", 0.2, {10, 30}},
        {"Stroke Width", 0.5, {std::round(10 + 40 * eased), std::round(30 - 20 * eased)}},
        {"Stroke Width", 1.0, {50, 10}},
        {"Opacity", 0.25, {75}},
        {"Opacity", 0.5, {50}},
        {"Dash Gap", 0.0, {13}},
        {"Dash Gap", 0.9, {13}},
        {"Draw On End", 0.5, {75}},
        {"Sketch Seed", 0.3, {1}},
        {"Position", 0.7, {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.fraction));
        EXPECT_EQ(value(c.key, c.fraction), c.expected);
    }
}

TEST(SkorraLaneSchema, OnScreenControlElements) {
    // The addresses are compared: both calls must return the same table, not two equal ones.
    EXPECT_EQ(&SkorraOSCCompounds(), &SkorraOSCCompounds());
    ASSERT_EQ(SkorraOSCCompounds().size(), 6u);
    EXPECT_EQ(SkorraOSCCompounds()[4], (std::vector<std::string>{"Rotation", "Rotation.X", "Rotation.Y", "Rotation.Z"}));
    const auto& vector = SkorraDefaultOSCElementsForVector(true);
    const auto& raster = SkorraDefaultOSCElementsForVector(false);
    ASSERT_EQ(vector.size(), 9u);
    ASSERT_EQ(raster.size(), 9u);
    for (const auto& [key, visible] : vector) {
        const bool editsPoints = key == "Points" || key == "Corners";
        // The two defaults are opposites: a vector layer shows the elements that edit its points
        // and hides the rest, and a raster layer does the reverse.
        EXPECT_EQ(visible, editsPoints) << key;
        EXPECT_EQ(raster.at(key), !editsPoints) << key;
    }
    EXPECT_EQ(SkorraMarkerGlyphNames(true).size(), 6u);
    EXPECT_EQ(SkorraFillStyleGlyphNames().size(), 5u);
}

TEST(SkorraLaneSchema, EveryChoiceIconNamesAPictureOfItsChoice) {
    std::size_t lanesWithIcons = 0;
    for (const QVLane& lane : SkorraAvailableLanes()) {
        if (lane.choiceIcons.empty())
            continue;
        SCOPED_TRACE(lane.key);
        ++lanesWithIcons;
        // Icons and labels are matched by position, so the lists must be equally long.
        EXPECT_EQ(lane.choiceIcons.size(), lane.choiceLabels.size());
        for (const std::string& name : lane.choiceIcons) {
            const auto picture = SkorraChoiceIconNamed(name, 2.0);
            ASSERT_TRUE(picture) << name;
            // The picture is requested at scale 2, so 36 pixels stand for a width of 18.
            EXPECT_EQ(picture->image.width, 36u) << name;
            EXPECT_TRUE(picture->isTemplate);
        }
    }
    // Guards the loop above, which would pass without checking anything if no lane had icons.
    EXPECT_EQ(lanesWithIcons, 5u);  // cap, join, both markers, fill style
    // The start and the end arrow are different pictures.
    EXPECT_NE(SkorraChoiceIconNamed(SkorraMarkerGlyphNames(true)[1])->image.rgba,
              SkorraChoiceIconNamed(SkorraMarkerGlyphNames(false)[1])->image.rgba);
    // An unknown name gives an empty result and no substitute picture.
    EXPECT_FALSE(SkorraChoiceIconNamed("skorra.glyph.unknown"));
}

}  // namespace
}  // namespace vantrel
