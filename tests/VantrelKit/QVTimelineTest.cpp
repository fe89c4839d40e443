/*
 * Checks how a timeline is written to JSON and read back, and how two helpers judge and edit one.
 * Two builders make sample timelines that fill the less common members of lanes, keyposes and
 * intervals, and the round trip sends them through text and back. Hand-written JSON then settles
 * what is refused outright, what is dropped quietly and which defaults replace unusable members.
 * The remaining tests cover the rule for the basic tab and the edit of the keypose nearest a
 * fraction. No state is shared between tests, because the builders return a new timeline on every
 * call.
 */
#include "VantrelKit/QVTimeline.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

// The linked endpoints are what set this apart from a plain QVInterval{}, whose endpoints_linked
// is written as false. The modulation is a parameter so that tests can tell one hold from another
// in the output.
QVInterval hold(int modulation) {
    QVInterval interval;
    interval.curve = 0;
    interval.endpointsLinked = true;
    interval.modulation = modulation;
    interval.modulationIntensity = 0.25;
    return interval;
}

// A shader effect with a rack of two entries, a code lane with tabs, colour, gradient and choice
// lanes, a modulated hold and a label with a layer suffix.
QVTimeline shaderTimeline() {
    QVTimeline timeline;
    timeline.slotGroups["~Rack"] = {"1", "2"};
    // The nested group's key is built from the rack, entry "2" and the group name, so it belongs
    // to that entry alone and cannot collide with a "Layer" group under entry "1".
    timeline.slotGroups[QVSlotLaneKey("~Rack", "2", "Layer")] = {"1"};

    QVLane code = QVLane::laneWithKey(QVSlotLaneKey("~Rack", "2", "Lumeth"), "Lumeth");
    code.valueType = kQVValueTypeCode;
    code.animatable = false;
    code.enabled = false;
    // Line breaks, double quotes and a backslash all need escaping in JSON, so this text comes
    // back changed if any of them is mishandled.
    code.codeString = "void mainImage(out vec4 c, in vec2 p) {\n  c = vec4(1.0); // \"quoted\" \\ slash\n}\n";
    // The second tab has a name but no text, and it must survive the round trip instead of being
    // taken for a missing tab.
    code.codeTabs = std::vector<QVCodeTab>{{"Common", "float hash(vec2 p);"}, {"Buffer A", ""}};
    code.codeTabCatalog = {"Common", "Buffer A", "Buffer B", "Buffer C", "Buffer D"};
    code.codeSaveName = "Glow";
    code.categoryKey = "Shader";
    code.categorySymbol = "chevron.left.forwardslash.chevron.right";
    timeline.lanes.push_back(code);

    QVLane enabled = QVLane::laneWithKey(QVSlotLaneKey("~Rack", "1", "Enabled"), "Enabled");
    enabled.isToggle = true;
    enabled.integerValued = true;
    enabled.componentMin = {0.0};
    enabled.componentMax = {1.0};
    enabled.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {1.0}));
    timeline.lanes.push_back(enabled);

    QVLane tint = QVLane::laneWithKey("uTint", "Tint ✨ Échelle");
    tint.valueType = kQVValueTypeColor;
    tint.paletteGroup = "uTint";
    tint.componentLabelColors = {{0.95, 0.35, 0.35, 1.0}};
    QVKeyPose first = QVKeyPose::keyposeAtTime(0.0, {1.0, 0.5, 0.25, 1.0});
    first.outgoing = QVInterval{};
    first.outgoing->curve = 5;
    first.outgoing->intensity = 1.0;
    tint.insertKeypose(first);
    QVKeyPose middle = QVKeyPose::keyposeAtTime(0.5, {0.1, 0.2, 0.3, 1.0});
    // The hold runs from 0.5 to 1.0, and the keyposes at both ends carry the same four values, in
    // keeping with its linked endpoints.
    middle.outgoing = hold(2);
    tint.insertKeypose(middle);
    tint.insertKeypose(QVKeyPose::keyposeAtTime(1.0, {0.1, 0.2, 0.3, 1.0}));
    timeline.lanes.push_back(tint);

    QVLane gradient = QVLane::laneWithKey("uRamp", "Ramp");
    gradient.valueType = kQVValueTypeGradient;
    gradient.gradientShowsTypeAngle = false;
    gradient.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {0, 0, 0, 0, 0.5, 1, 1, 1, 1, 0.5}));
    timeline.lanes.push_back(gradient);

    QVLane source = QVLane::laneWithKey("uAudio", "Audio");
    source.choiceLabels = {"None", "Dialogue"};
    // Values pair with the labels by position, so the keypose below stores 17, the value of
    // "Dialogue", and not its index 1.
    source.choiceValues = {0, 17};
    source.isDropDown = true;
    // 42 is not among the choice values, so its label has to travel separately for a stored 42 to
    // be shown by name.
    source.unknownValueLabels = {{42, "Old Mix - Project"}};
    source.unknownValueBadge = "Republish required";
    source.visibleWhenKey = "uMode";
    source.visibleWhenValues = {1, 2};
    source.templateScopeMask = 9;
    source.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {17.0}));
    timeline.lanes.push_back(source);

    // The 0x1F byte divides the name from the layer suffix. It is a control character, which JSON
    // allows only in escaped form, so key and label both exercise that path.
    QVLane scale = QVLane::laneWithKey(std::string("Scale\x1F") + "layer-7", std::string("Scale\x1F") + "Logo");
    scale.componentLabels = {"X", "Y"};
    scale.componentUnits = {"%", "%"};
    scale.lastKnownClipDuration = 12.5;
    QVKeyPose a = QVKeyPose::keyposeAtTime(0.0, {100.0, 100.0});
    a.outgoing = QVInterval{};
    scale.insertKeypose(a);
    QVKeyPose b = QVKeyPose::keyposeAtTime(0.9, {150.0, 80.5});
    // An end lock ties the keypose to the clip's end in seconds: with a last known duration of
    // 12.5 s, the fraction 0.9 lies 1.25 s before the end.
    b.durationLock = QVDurationLock::end;
    scale.insertKeypose(b);
    timeline.lanes.push_back(scale);
    timeline.paramOrder = {"uTint", "uRamp"};
    return timeline;
}

// A drawing layer's timeline with shape keyposes.
QVTimeline layerTimeline() {
    QVTimeline timeline;
    QVLane points = QVLane::laneWithKey("Points", "Points");
    points.valueType = kQVValueTypePosition;
    points.oscEditedOnly = true;
    // Decoding builds a snapshot of its own, so the keypose comparison in the round trip can only
    // succeed by comparing contents, not pointers.
    auto square = std::make_shared<QVMorphSnapshot>();
    square->points = {{{0.25f, 0.25f}, {}, {}, 0}, {{0.75f, 0.25f}, {0.1f, 0.0f}, {-0.1f, 0.0f}, 1},
                      {{0.75f, 0.75f}, {}, {}, 0}};
    square->contourStarts = {2};
    // One radius for each of the three points; the zeros must be kept so that 4.5 stays with the
    // middle point.
    square->cornerRadii = {0.0f, 4.5f, 0.0f};
    square->closed = true;
    // A shape keypose has no numeric values; its data is the snapshot. The keypose at 1.0 has
    // neither, which covers the absent case.
    QVKeyPose shape = QVKeyPose::keyposeAtTime(0.0, {});
    shape.geometrySnapshot = square;
    shape.outgoing = QVInterval{};
    points.insertKeypose(shape);
    points.insertKeypose(QVKeyPose::keyposeAtTime(1.0, {}));
    timeline.lanes.push_back(points);
    QVLane position = QVLane::laneWithKey("Position", "Position");
    QVKeyPose from = QVKeyPose::keyposeAtTime(0.0, {0.5, 0.5});
    from.outgoing = QVInterval{};
    // Only the outgoing handle is set here and only the incoming one on the next keypose, so a
    // mix-up of the two sides or an invented handle shows up as a difference.
    from.spatialOut = std::array{0.1, -0.05};
    position.insertKeypose(from);
    QVKeyPose to = QVKeyPose::keyposeAtTime(1.0, {0.8, 0.4});
    to.spatialIn = std::array{-0.2, 0.0};
    position.insertKeypose(to);
    timeline.lanes.push_back(position);
    timeline.lanes.push_back(QVLane::opacityLane());
    return timeline;
}

// Equal text on the second writing proves only that nothing more is lost after the first. A member
// the writer leaves out would go unnoticed, hence the comparison of fields with the original as
// well.
TEST(QVTimeline, RoundTripsRealisticTimelines) {
    for (const QVTimeline& original : {shaderTimeline(), layerTimeline(), QVTimeline::timeline()}) {
        const std::string text = QVTimeline::jsonFromTimeline(original);
        const auto decoded = QVTimeline::timelineFromJSON(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(QVTimeline::jsonFromTimeline(*decoded), text);
        // Stops the test on a mismatch, because the loop indexes the decoded lanes by the
        // original's count.
        ASSERT_EQ(decoded->lanes.size(), original.lanes.size());
        for (std::size_t i = 0; i < original.lanes.size(); ++i) {
            const QVLane& want = original.lanes[i];
            const QVLane& got = decoded->lanes[i];
            SCOPED_TRACE(want.key);
            EXPECT_EQ(got.key, want.key);
            EXPECT_EQ(got.label, want.label);
            EXPECT_EQ(got.keyposes, want.keyposes);
            EXPECT_EQ(got.codeString, want.codeString);
            EXPECT_EQ(got.codeTabs, want.codeTabs);
            EXPECT_EQ(got.unknownValueLabels, want.unknownValueLabels);
            EXPECT_EQ(got.componentLabelColors, want.componentLabelColors);
            EXPECT_EQ(got.enabled, want.enabled);
            EXPECT_EQ(got.gradientShowsTypeAngle, want.gradientShowsTypeAngle);
            EXPECT_EQ(got.templateScopeMask, want.templateScopeMask);
            EXPECT_EQ(got.lastKnownClipDuration, want.lastKnownClipDuration);
        }
        EXPECT_EQ(decoded->slotGroups, original.slotGroups);
        EXPECT_EQ(decoded->paramOrder, original.paramOrder);
    }
}

TEST(QVTimeline, WritesTheMembersTheAgentReads) {
    const json root = json::parse(QVTimeline::jsonFromTimeline(shaderTimeline()));
    // Lanes are written in the order they were added, so 2 is the tint lane and 5, further down,
    // the scale lane.
    const json& tint = root["lanes"][2];
    EXPECT_EQ(tint["label"], "Tint ✨ Échelle");
    ASSERT_EQ(tint["keyposes"].size(), 3u);
    EXPECT_EQ(tint["keyposes"][0]["time"], 0.0);
    EXPECT_EQ(tint["keyposes"][0]["values"], json({1.0, 0.5, 0.25, 1.0}));
    EXPECT_EQ(tint["keyposes"][0]["outgoing"]["curve"], 5);
    EXPECT_EQ(tint["keyposes"][0]["outgoing"]["endpoints_linked"], false);
    EXPECT_EQ(tint["keyposes"][1]["outgoing"]["endpoints_linked"], true);
    EXPECT_EQ(tint["keyposes"][1]["outgoing"]["modulation"], 2);
    // The last keypose has no interval, yet the member has to be present as null: the const
    // operator[] of the JSON library requires the key to exist.
    EXPECT_TRUE(tint["keyposes"][2]["outgoing"].is_null());
    EXPECT_EQ(root["lanes"][5]["label"], std::string("Scale\x1F") + "Logo");
}

// Damage is handled at two levels. A root that is not an object, lanes that are not an array or a
// lane that is not an object make the whole text unreadable, while a bad keypose is dropped and
// its neighbours stay. A missing lanes member is fine and reads as a timeline.
TEST(QVTimeline, RefusesUnreadableTextAndSkipsBadKeyposes) {
    struct Case {
        const char* name;
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {"empty text", "", false},
        {"not JSON", "lanes: none", false},
        {"array root", "[]", false},
        {"lanes not an array", R"({"lanes": 3})", false},
        {"a lane that is not an object", R"({"lanes": [{"key": "a"}, 1]})", false},
        {"truncated", R"({"lanes": [{"key": "a")", false},
        {"no lanes", R"({})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVTimeline::timelineFromJSON(c.text).has_value(), c.readable);
    }

    // Of five keyposes two survive. The time "soon", the null among the values and the bare "junk"
    // each cost their keypose, which leaves 0.8 and 0.2. The unusable label becomes empty and the
    // unknown value type falls back to number.
    const auto timeline = QVTimeline::timelineFromJSON(R"({"lanes": [{"key": "k", "label": 5, "value_type": "x",
        "keyposes": [{"time": 0.8, "values": [2]}, {"time": "soon", "values": [1]}, {"time": 0.1, "values": [1, null]},
                     {"time": 0.2, "values": [1], "outgoing": {"curve": "fast", "endpoints_linked": 1}},
                     "junk"]}]})");
    ASSERT_TRUE(timeline.has_value());
    const QVLane& lane = timeline->lanes.at(0);
    EXPECT_EQ(lane.label, "");
    EXPECT_EQ(lane.valueType, kQVValueTypeNumber);
    ASSERT_EQ(lane.keyposes.size(), 2u);
    EXPECT_EQ(lane.keyposes[0].time, 0.2);  // put in time order
    // Members of the wrong type count as missing: the default curve 3, not a hold.
    ASSERT_TRUE(lane.keyposes[0].outgoing.has_value());
    EXPECT_EQ(lane.keyposes[0].outgoing->curve, 3);
    // The input has the number 1, which is not a JSON boolean, so it is not read as true.
    EXPECT_FALSE(lane.keyposes[0].outgoing->endpointsLinked);
}

// JSON has no infinity, and a null in its place would make the reader drop the whole keypose, as
// the test above shows. Writing zero loses one component but keeps the keypose and its other
// value.
TEST(QVTimeline, NonFiniteNumbersAreWrittenAsZero) {
    QVTimeline timeline;
    QVLane lane = QVLane::laneWithKey("k", "k");
    lane.insertKeypose(QVKeyPose::keyposeAtTime(0.5, {std::numeric_limits<double>::infinity(), 1.0}));
    timeline.lanes.push_back(lane);
    const auto decoded = QVTimeline::timelineFromJSON(QVTimeline::jsonFromTimeline(timeline));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->lanes[0].keyposes.size(), 1u);
    EXPECT_EQ(decoded->lanes[0].keyposes[0].values, (std::vector<double>{0.0, 1.0}));
}

// An enabled lane fits the basic tab when it is empty, or starts at 0 with at most one more
// keypose at the end, and has no modulated interval. With an end frame at 0.96, a second keypose
// at 0.96 or at 1.0 passes and one at 0.5 does not.
TEST(QVTimeline, BasicTabCompatibility) {
    auto lane = [](std::vector<double> times) {
        QVLane result = QVLane::laneWithKey("k", "k");
        for (double time : times) {
            result.insertKeypose(QVKeyPose::keyposeAtTime(time, {time}));
        }
        return result;
    };
    struct Case {
        const char* name;
        QVLane lane;
        bool compatible;
    };
    // The times alone would pass, as the second case shows, so only the modulation can make this
    // lane fail.
    QVLane modulated = lane({0.0, 0.96});
    modulated.keyposes[0].outgoing = hold(1);
    // This lane breaks the rule by its late start and by its count of three, so it passes only
    // because disabled lanes are skipped.
    QVLane disabled = lane({0.2, 0.5, 0.7});
    disabled.enabled = false;
    const Case cases[] = {
        {"start only", lane({0.0}), true},
        {"start and end frame", lane({0.0, 0.96}), true},
        {"start and one", lane({0.0, 1.0}), true},
        {"no keyposes", lane({}), true},
        {"late first keypose", lane({0.3}), false},
        {"middle keypose", lane({0.0, 0.5}), false},
        {"three keyposes", lane({0.0, 0.5, 1.0}), false},
        {"modulated hold", modulated, false},
        {"a disabled lane does not count", disabled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVTimeline timeline;
        timeline.lanes.push_back(c.lane);
        EXPECT_EQ(QVTimelineIsBasicCompatible(timeline, 0.96), c.compatible);
    }
}

// The edit returns a changed copy, or nothing when no lane has the key. Among the tint lane's
// keyposes at 0, 0.5 and 1, the fraction 0.45 is nearest to 0.5, so index 1 takes the new values.
TEST(QVTimeline, SettingValuesNearestFraction) {
    const QVTimeline timeline = shaderTimeline();
    EXPECT_FALSE(QVTimelineSettingValuesNearestFraction(timeline, "missing", 0.5, {1.0}).has_value());
    const auto changed = QVTimelineSettingValuesNearestFraction(timeline, "uTint", 0.45, {0, 0, 0, 1});
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->laneWithKey("uTint")->keyposes[1].values, (std::vector<double>{0, 0, 0, 1}));
    // The timeline passed in must still hold its old values.
    EXPECT_EQ(timeline.laneWithKey("uTint")->keyposes[1].values, (std::vector<double>{0.1, 0.2, 0.3, 1.0}));
}

}  // namespace
}  // namespace vantrel
