/*
 * Checks how a layer's animation lanes are assembled, stored, looked up and evaluated. Templates
 * decide which lanes a layer has and in what order, a seed provider or the stored timeline
 * supplies the keyposes, and the result is written back to the layer as JSON. Readers take either
 * a live override for the selected layer or the stored text, which is parsed once and shared
 * through a cache used by several threads. Lanes linked to another clip resolve through a scope
 * that belongs to the calling thread and must be pushed before evaluation and popped afterwards.
 */
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "VantrelKit/QVLinkManifest.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

QVLane templateLane(const std::string& key, std::uint32_t mask, std::vector<double> defaults) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.templateScopeMask = mask;
    // Lanes built from a template start disabled, unlike what a stored lane may bring along when
    // the two are merged.
    lane.enabled = false;
    lane.componentMax = {100};
    lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, std::move(defaults)));
    return lane;
}

QVBezierPath openPath(std::size_t contours = 1, bool closed = false) {
    QVBezierPath path;
    const std::vector<QVFloat2> points{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    path.setLinearPositions(points, closed);
    // A start at point 2 splits the four points into two contours of two; any count other than 2
    // leaves a single contour.
    if (contours == 2) {
        const std::uint32_t starts[] = {2};
        path.setContourStarts(starts);
    }
    return path;
}

TEST(SkorraLayerAnimation, ScopeMasksSayWhichLayersALaneAppliesTo) {
    QVBezierPath image;
    image.isImage = true;
    QVBezierPath group;
    group.isGroup = true;
    const QVBezierPath open = openPath();
    const QVBezierPath closed = openPath(1, true);
    const QVBezierPath twoContours = openPath(2);
    struct Case {
        const char* name;
        std::uint32_t mask;
        std::array<bool, 5> applies;  // open, closed, two contours, image, group
    };
    // The mask is a set of bits that combine. Bit 8 limits vector layers to open single contours
    // but lets images and groups through; adding bit 1 shuts those out, so 9 means open vectors
    // alone.
    const Case cases[] = {
        {"everywhere", 0, {true, true, true, true, true}},
        {"not image or group", 1, {true, true, true, false, false}},
        {"not group", 2, {true, true, true, true, false}},
        {"image only", 4, {false, false, false, true, false}},
        {"open single contour", 8, {true, false, false, true, true}},
        {"open vector", 9, {true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVLane lane = templateLane("X", c.mask, {0});
        const QVBezierPath* layers[] = {&open, &closed, &twoContours, &image, &group};
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(SkorraLaneAppliesToPath(lane, *layers[i]), c.applies[i]) << i;
    }
}

TEST(SkorraLayerAnimation, BuildsALayerTimelineFromTemplatesSeedsAndStoredLanes) {
    std::vector<QVLane> templates{templateLane("Width", 1, {20}), templateLane("Fill", 2, {0}),
                                  templateLane("Opacity", 0, {100}), templateLane("Points", 1, {})};
    // Supplies the layer's current stroke width as the starting value, so 7 replaces the
    // template's 20. Without a layer it returns nothing and the template's default stands.
    templates[0].templateSeedProvider = [](const QVBezierPath* layer) -> std::optional<std::vector<double>> {
        if (!layer) return std::nullopt;
        return std::vector<double>{layer->strokeWidth};
    };
    templates[1].animatable = false;
    templates[3].oscEditedOnly = true;

    QVBezierPath layer = openPath();
    layer.layerID = "L1";
    // An empty name must show as "Layer" in the lanes' labels further down.
    layer.name = "";
    layer.strokeWidth = 7;
    layer.locked = true;
    QVTimeline stored;
    // The old label must not survive the merge: the stored lane contributes its keyposes, while
    // label and limits come from the template.
    QVLane storedOpacity = QVLane::laneWithKey("Opacity", "old label");
    storedOpacity.keyposes = {QVKeyPose::keyposeAtTime(0.0, {40}), QVKeyPose::keyposeAtTime(1.0, {60})};
    stored.lanes = {storedOpacity, QVLane::laneWithKey("Retired", "Retired")};
    layer.animationJSON = QVTimeline::jsonFromTimeline(stored);

    const QVTimeline timeline = SkorraLayerTimelineForPath(&layer, templates);
    ASSERT_EQ(timeline.lanes.size(), 4u);
    // The order is that of the templates, although the stored timeline holds Opacity alone among
    // them.
    EXPECT_EQ(timeline.paramOrder, (std::vector<std::string>{"Width", "Fill", "Opacity", "Points"}));
    EXPECT_EQ(timeline.lanes[0].keyposes[0].values, std::vector<double>{7}) << "seeded from the layer";
    EXPECT_FALSE(timeline.lanes[1].enabled) << "not animatable";
    EXPECT_EQ(timeline.lanes[2].keyposes.size(), 2u) << "the stored lane's keyposes";
    EXPECT_EQ(timeline.lanes[2].label, "Opacity") << "the template's canonical settings";
    EXPECT_EQ(timeline.lanes[2].componentMax, std::vector<double>{100});
    EXPECT_TRUE(timeline.lanes[3].keyposes[0].values.empty()) << "no seed provider keeps the template's default";
    for (const QVLane& lane : timeline.lanes) {
        EXPECT_EQ(lane.layerKey, "L1");
        EXPECT_EQ(lane.layerLabel, "Layer");
        EXPECT_TRUE(lane.locked);
    }
    EXPECT_EQ(timeline.laneWithKey("Retired"), nullptr) << "a stored lane without template is dropped";

    // With no layer there is nothing to edit, so the lanes come out locked, and the Points
    // template is skipped.
    const QVTimeline unbound = SkorraLayerTimelineForPath(nullptr, templates);
    ASSERT_EQ(unbound.lanes.size(), 3u) << "templates edited on the controls only are left out";
    EXPECT_TRUE(unbound.lanes[0].locked);

    QVBezierPath applied;
    SkorraApplyTimelineToPath(&timeline, &applied);
    EXPECT_EQ(QVTimeline::timelineFromJSON(applied.animationJSON)->lanes.size(), 4u);
    // A null timeline clears the stored animation instead of leaving the old text in place.
    SkorraApplyTimelineToPath(nullptr, &applied);
    EXPECT_TRUE(applied.animationJSON.empty());
    // A null path must be accepted and do nothing.
    SkorraApplyTimelineToPath(&timeline, nullptr);

    EXPECT_TRUE(SkorraLayerHasConstant(&layer, templates)) << "one enabled lane of four";
    QVBezierPath plain;
    EXPECT_TRUE(SkorraLayerHasConstant(&plain, templates));
    EXPECT_FALSE(SkorraLayerHasConstant(nullptr, templates));
    QVBezierPath full;
    QVTimeline all;
    // None of these keys names a template, yet four stored lanes against four templates are enough
    // for the layer to count as having nothing constant.
    for (const char* key : {"A", "B", "C", "D"}) all.lanes.push_back(QVLane::laneWithKey(key, key));
    full.animationJSON = QVTimeline::jsonFromTimeline(all);
    EXPECT_FALSE(SkorraLayerHasConstant(&full, templates));
    // One layer with a constant is enough: full has none, plain does.
    EXPECT_TRUE(SkorraAnyLayerHasConstant(std::vector<QVBezierPath>{full, plain}, templates));
}

TEST(SkorraLayerAnimation, PicksTheSelectedLayerAndTheEffectiveTimeline) {
    std::vector<QVBezierPath> layers(3);
    layers[0].layerID = "a";
    layers[1].layerID = "";
    layers[2].layerID = "c";
    EXPECT_EQ(SkorraSelectedLayerForPaths(layers, "c"), &layers[2]);
    EXPECT_EQ(SkorraSelectedLayerForPaths(layers, "zz"), &layers[0]);
    // Layer 1 has an empty ID, so plain string equality would pick it; the empty selection has to
    // fall back to the first layer instead.
    EXPECT_EQ(SkorraSelectedLayerForPaths(layers, ""), &layers[0]) << "an empty ID does not match an empty ID";
    EXPECT_EQ(SkorraSelectedLayerForPaths({}, "a"), nullptr);

    QVTimeline own;
    own.lanes = {QVLane::laneWithKey("Own", "Own")};
    layers[0].animationJSON = QVTimeline::jsonFromTimeline(own);
    // The live timeline has no lanes, which sets it apart from the stored one with its Own lane.
    const SkorraTimelineOverride live{"a", std::make_shared<QVTimeline>()};
    EXPECT_EQ(SkorraLayerEffectiveTimeline(layers[0], &live), live.timeline);
    const SkorraTimelineOverride other{"c", live.timeline};
    // The override names layer c, so layer a falls back to its stored timeline.
    const auto stored = SkorraLayerEffectiveTimeline(layers[0], &other);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lanes[0].key, "Own");
    // Compares the pointers, not the contents: a second parse of the same text would give a
    // different object and fail.
    EXPECT_EQ(SkorraLayerEffectiveTimeline(layers[0], nullptr), stored) << "parsed once, then shared";
    // Layer 1 has no stored timeline either, so the result is null.
    EXPECT_EQ(SkorraLayerEffectiveTimeline(layers[1], &live), nullptr) << "an empty ID never takes the override";
}

TEST(SkorraLayerAnimation, TimelinesThatAreBrokenOrNotFiniteReadAsNone) {
    const std::string finite = R"({"lanes":[{"key":"Scale","keyposes":[{"time":0,"values":[50,50],"outgoing":null}]}]})";
    struct Case {
        const char* name;
        std::string json;
        bool readable;
    };
    // 1e999 and -1e400 are valid JSON numbers but exceed the range of a double. One such value
    // makes the whole timeline unreadable, not just its lane.
    const Case cases[] = {
        {"finite", finite, true},
        {"truncated", finite.substr(0, finite.size() / 2), false},
        {"not an object", "[1,2]", false},
        {"an overflowing value", R"({"lanes":[{"key":"Scale","keyposes":[{"time":0,"values":[1e999,1],"outgoing":null}]}]})", false},
        {"an overflowing time", R"({"lanes":[{"key":"Scale","keyposes":[{"time":-1e400,"values":[1,1],"outgoing":null}]}]})", false},
        {"garbage", std::string("\x01\xff{\"lanes\"", 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVBezierPath layer;
        layer.animationJSON = c.json;
        EXPECT_EQ(SkorraLayerEffectiveTimeline(layer, nullptr) != nullptr, c.readable);
        // Reads the same text again, so a rejected timeline must stay rejected the second time.
        EXPECT_EQ(SkorraCachedLayerTimeline(c.json) != nullptr, c.readable) << "the same answer from the cache";
    }
}

TEST(SkorraLayerAnimation, MangledTimelinesNeverCrashTheReader) {
    QVTimeline timeline;
    QVLane lane = QVLane::laneWithKey("Position", "Position");
    lane.keyposes = {QVKeyPose::keyposeAtTime(0, {0.2, 0.4}), QVKeyPose::keyposeAtTime(1, {0.8, 0.6})};
    // An interval between the keyposes puts its fields into the JSON too, so the random edits can
    // hit them.
    lane.keyposes[0].outgoing = QVInterval{};
    timeline.lanes = {lane, QVLane::opacityLane()};
    const std::string json = QVTimeline::jsonFromTimeline(timeline);
    // The fixed seed makes the edits the same on each run, so a failing text can be reproduced.
    std::mt19937 random(7);
    // JSON punctuation, number characters and the letters of null, true and false, so that many
    // edits stay close to valid JSON and get past the first characters of a parser.
    const std::string alphabet = "{}[]\",:0123456789.eE-+ntrufalse";
    for (int round = 0; round < 2000; ++round) {
        std::string mangled = json;
        for (int e = 0; e < 3; ++e) {
            const std::size_t at = random() % mangled.size();
            switch (random() % 3) {
            case 0: mangled[at] = alphabet[random() % alphabet.size()]; break;
            // The erased length may reach past the end; erase then stops at the end of the string.
            case 1: mangled.erase(at, 1 + random() % 8); break;
            default: mangled.insert(at, 1, alphabet[random() % alphabet.size()]);
            }
            // Erasing can empty the string, and the next edit would then take a remainder by zero.
            if (mangled.empty()) mangled = "{";
        }
        QVBezierPath layer;
        layer.animationJSON = mangled;
        // Either outcome is fine for a mangled text. A timeline that does read, however, must give
        // finite values, here at 0.5, between the two original keyposes.
        if (const auto read = SkorraLayerEffectiveTimeline(layer, nullptr)) {
            for (const QVLane& each : read->lanes) {
                for (double value : SkorraResolvedLaneValue(each, 0.5)) ASSERT_TRUE(std::isfinite(value)) << mangled;
            }
        }
    }
}

TEST(SkorraLayerAnimation, TheTimelineCacheServesConcurrentRenderThreads) {
    // More distinct timelines than the cache holds, read from several threads at once: entries are
    // evicted while other threads still use them, and each thread must see its own values.
    constexpr int kLayers = 700;
    std::vector<std::string> texts;
    for (int i = 0; i < kLayers; ++i) {
        QVTimeline timeline;
        QVLane lane = QVLane::laneWithKey("Opacity", "Opacity");
        // The value equals the layer's number, so a thread that is handed another layer's timeline
        // notices it.
        lane.keyposes = {QVKeyPose::keyposeAtTime(0.0, {static_cast<double>(i)})};
        timeline.lanes = {lane};
        texts.push_back(QVTimeline::jsonFromTimeline(timeline));
    }
    // Atomic because six threads may add to it at once; it is checked after they have finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value since the loop changes t while earlier threads
        // are running.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < kLayers; ++i) {
                    const int index = (i * 7 + t * 131) % kLayers;
                    const auto timeline = SkorraCachedLayerTimeline(texts[static_cast<std::size_t>(index)]);
                    // The null test comes first, so a failed lookup is counted instead of
                    // dereferenced.
                    if (!timeline || SkorraResolvedLaneValue(timeline->lanes[0], 0.5) != std::vector<double>{double(index)}) {
                        ++wrong;
                    }
                }
            }
        });
    }
    // The threads hold references to the local texts and counter, so they must end before the
    // count is read and before those locals go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SkorraLayerAnimation, LinkedLanesResolveAtProjectTimeOnlyInsideAScope) {
    testing::TemporaryFolder container;
    // Declared after the folder and therefore destroyed before it, so the variable is released
    // while the folder still exists.
    testing::ScopedEnvironment group("VANTREL_GROUP_CONTAINER", container.path().string());
    QVLinkManifest manifest;
    manifest.uuid = "SOURCE-1";
    manifest.clipStartSec = 0.0;
    manifest.clipDurSec = 20.0;
    QVLane source = QVLane::laneWithKey("Size", "Size");
    source.keyposes = {QVKeyPose::keyposeAtTime(0.0, {0.0}), QVKeyPose::keyposeAtTime(1.0, {200.0})};
    source.keyposes[0].outgoing = QVInterval{0, 0.5, 0.5, false, 0, 0.5, 0.5, true};
    manifest.lanes = {source};
    // The linked values below come from this manifest, so the test stops here if it cannot be
    // written.
    ASSERT_TRUE(QVLinkWriteManifest(manifest));

    QVLane linked = QVLane::laneWithKey("Stroke Width", "Stroke Width");
    linked.keyposes = {QVKeyPose::keyposeAtTime(0.0, {7.0})};
    // The expression names the source by the manifest's uuid and the lane's key, separated by a
    // dot.
    linked.linkExpression = "${SOURCE-1.Size}";

    EXPECT_EQ(SkorraResolvedLaneValue(linked, 0.5), std::vector<double>{7.0}) << "outside a scope: its own value";
    // The arguments are the effect's start and duration in seconds of project time.
    SkorraLinkScopePush(5.0, 10.0);
    // Fraction 0.5 of a 10 s effect that starts at 5 s is project time 10 s: half of the 20 s source.
    EXPECT_EQ(SkorraResolvedLaneValue(linked, 0.5), std::vector<double>{100.0});
    // Discrete evaluation follows the link too, instead of returning the lane's own 7.
    EXPECT_EQ(SkorraResolvedDiscreteLaneValue(linked, 0.5), std::vector<double>{100.0});
    // Runs while this thread's scope is still pushed; the other thread has none and must see the
    // lane's own value.
    std::thread other([&] {
        EXPECT_EQ(SkorraResolvedLaneValue(linked, 0.5), std::vector<double>{7.0}) << "the scope is per thread";
    });
    other.join();
    // The provider answers in place of the manifest, and returns nothing for a source it does not
    // know.
    SkorraLinkScopePushWithOverride(
        [](double fraction, const std::string& uuid, const std::string& key) -> std::optional<std::vector<double>> {
            if (uuid != "SOURCE-1" || key != "Size") return std::nullopt;
            return std::vector<double>{fraction * 1000};
        },
        5.0, 10.0);
    // 0.25 x 1000 = 250 shows that the provider receives the fraction as given; project time would
    // have been 5 + 0.25 x 10 = 7.5 s.
    EXPECT_EQ(SkorraResolvedLaneValue(linked, 0.25), std::vector<double>{250.0}) << "the provider gets the lane's fraction";
    // A single pop after two pushes brings back the lane's own 7, so the second push replaced the
    // first scope instead of nesting inside it. Had the first one come back, the manifest would
    // give 100.
    SkorraLinkScopePop();
    EXPECT_EQ(SkorraResolvedLaneValue(linked, 0.5), std::vector<double>{7.0});
}

}  // namespace
}  // namespace vantrel
