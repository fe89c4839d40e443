/*
 * Checks how shader source text becomes a list of timeline lanes, and what the code lane offers
 * the editor. Most tests pass a source through schema() and then either look up single lanes with
 * laneNamed() or turn the whole list into text with dump(). expectDump() compares that text with a
 * stored file, so a change in any printed property shows up as a changed line. Tests of slot
 * groups also pass a timeline, which the schema call may fill with instance IDs that a later call
 * reads back. The last tests cover the reference text built from a markdown file and the open
 * tabs.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethCodeSchemaText.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveTidy.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveVocabulary.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vantrel {
namespace {

// An environment variable that is set but empty counts as unset. The fallback starts from this
// source file's path: the first parent_path() drops the file name and the next three climb from
// ShaderLanguage to tests, so moving this file to another depth breaks it.
std::filesystem::path dataRoot() {
    if (const char* root = std::getenv("VANTREL_TEST_DATA"); root != nullptr && *root != '\0') {
        return std::filesystem::path(root) / "Lumeth";
    }
    // tests/Lumeth/Plugin/ShaderLanguage/ -> tests/data/
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "data" / "Lumeth";
}

// Binary mode keeps line ends byte for byte. A file that cannot be opened gives an empty string
// instead of an error, so a missing stored dump shows up as a mismatch against the actual text.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

// Ten significant digits keep values such as 1000000 in plain form, where the stream's default of
// six would print 1e+06. Trailing zeros are not printed: 1.0 becomes 1.
std::string number(double value) {
    std::ostringstream out;
    out.precision(10);
    out << value;
    return out.str();
}

// The writer must return std::string, because the separator in front of it is a plain literal. The
// values 1 and 0.5 written with number give [1,0.5], and an empty vector gives [].
template <typename T, typename F>
std::string list(const std::vector<T>& items, F write) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i ? "," : "") + write(items[i]);
    }
    return text + "]";
}

// Works on its own copy of the key and swaps the control character 0x1E for a visible bar, so slot
// keys can be read in the stored dumps.
std::string readable(std::string key) {
    for (auto& c : key) {
        if (c == '\x1E') {
            c = '|';
        }
    }
    return key;
}

// One line per lane with every property the schema sets (defaults left out).
std::string dump(const std::vector<QVLane>& lanes) {
    // A default-constructed lane is the baseline for the flags. Changing a default in QVLane
    // therefore changes the dumps even if the schema sets the same values as before.
    const QVLane plain;
    const auto strings = [](const std::string& s) { return s; };
    std::string text;
    for (const auto& lane : lanes) {
        std::string line = readable(lane.key) + " \"" + lane.label + "\" type=" + std::to_string(lane.valueType);
        // Prints a flag only when it differs from the baseline: the bare name when it was turned
        // on, the name with an exclamation mark in front when it was turned off.
        auto flag = [&](bool value, bool fallback, const char* name) {
            if (value != fallback) {
                line += std::string(" ") + (value ? "" : "!") + name;
            }
        };
        flag(lane.enabled, plain.enabled, "enabled");
        flag(lane.animatable, plain.animatable, "animatable");
        flag(lane.integerValued, plain.integerValued, "integer");
        flag(lane.isToggle, plain.isToggle, "toggle");
        flag(lane.seedField, plain.seedField, "seed");
        flag(lane.isDropDown, plain.isDropDown, "dropdown");
        flag(lane.multipleChoice, plain.multipleChoice, "multiple");
        flag(lane.isPalette, plain.isPalette, "palette");
        flag(lane.positionPathDriven, plain.positionPathDriven, "pathDriven");
        flag(lane.componentsScaleWithMedia, plain.componentsScaleWithMedia, "scales");
        flag(lane.autoSizesComponentLabels, plain.autoSizesComponentLabels, "autoSize");
        flag(lane.aspectLinkable, plain.aspectLinkable, "linkable");
        flag(lane.aspectLinked, plain.aspectLinked, "linked");
        flag(lane.gradientShowsTypeAngle, plain.gradientShowsTypeAngle, "typeAngle");
        // Both lists are printed as soon as one has entries, so a lane with only an upper bound of
        // 1 reads range=[]..[1].
        if (!lane.componentMin.empty() || !lane.componentMax.empty()) {
            line += " range=" + list(lane.componentMin, number) + ".." + list(lane.componentMax, number);
        }
        if (!lane.sliderMin.empty() || !lane.sliderMax.empty()) {
            line += " slider=" + list(lane.sliderMin, number) + ".." + list(lane.sliderMax, number);
        }
        if (lane.scrubStep != 0) {
            line += " step=" + number(lane.scrubStep);
        }
        if (!lane.componentUnits.empty()) {
            line += " units=" + list(lane.componentUnits, strings);
        }
        if (!lane.componentLabels.empty()) {
            line += " labels=" + list(lane.componentLabels, strings);
        }
        if (!lane.choiceLabels.empty()) {
            line += " choices=" + list(lane.choiceLabels, strings);
        }
        if (!lane.choiceValues.empty()) {
            line += " values=" + list(lane.choiceValues, number);
        }
        // The labels are held in an ordered map, so they come out by ascending value and the dump
        // stays stable between runs.
        for (const auto& [value, label] : lane.unknownValueLabels) {
            line += " unknown[" + std::to_string(value) + "]=" + label;
        }
        if (!lane.unknownValueBadge.empty()) {
            line += " badge=" + lane.unknownValueBadge;
        }
        if (!lane.visibleWhenKey.empty()) {
            // A condition on uMode with the values 1 and 2 reads visibleWhen=uMode[1,2]; a
            // non-zero bit mask of 4 adds &4.
            line += " visibleWhen=" + readable(lane.visibleWhenKey) + list(lane.visibleWhenValues, number);
            if (lane.visibleWhenBitMask) {
                line += "&" + std::to_string(lane.visibleWhenBitMask);
            }
        }
        if (!lane.maxControllerKey.empty()) {
            line += " maxBy=" + readable(lane.maxControllerKey) + list(lane.maxValuesPerController, number);
        }
        if (!lane.groupKey.empty()) {
            line += " group=" + readable(lane.groupKey);
        }
        if (!lane.paletteGroup.empty()) {
            line += " paletteGroup=" + readable(lane.paletteGroup);
        }
        // The section is printed even when both parts are empty, unlike the optional properties
        // above.
        line += " section=" + lane.categoryKey + "/" + lane.categorySymbol;
        // A keypose at time 0 with the value 0.5 prints as @0[0.5], followed by a tilde and the
        // curve number if it has an outgoing part.
        for (const auto& keypose : lane.keyposes) {
            line += " @" + number(keypose.time) + list(keypose.values, number);
            if (keypose.outgoing) {
                line += "~" + std::to_string(keypose.outgoing->curve);
            }
        }
        text += line + "\n";
    }
    return text;
}

// Compares with the stored dump; VANTREL_UPDATE_GOLDENS=1 rewrites it instead.
void expectDump(const std::vector<QVLane>& lanes, const std::string& name) {
    const auto path = dataRoot() / "Lanes" / (name + ".lanes.txt");
    const std::string actual = dump(lanes);
    // The rewritten file is closed before the comparison below reads it back, so an update run
    // still goes through the same check. Only the exact value 1 triggers it.
    if (const char* update = std::getenv("VANTREL_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, readFile(path)) << name;
}

// Puts the arguments tests vary most first and fills in the rest: no timeline, rack entry 0 and a
// null JSON value for the tickets. Passing a timeline is what makes slot groups expand into
// instances, and it may be modified by the call.
std::vector<QVLane> schema(std::string_view source, QVTimeline* timeline = nullptr, std::string_view rack = "0",
                           const nlohmann::json& tickets = nullptr) {
    return LumethLaneSchemaForSource(source, tickets, timeline, rack);
}

// The result points into the given vector, so it is valid only until that vector is reassigned or
// destroyed; keep the lanes in a variable before looking one up. It is null when no key matches
// exactly.
const QVLane* laneNamed(const std::vector<QVLane>& lanes, std::string_view key) {
    for (const auto& lane : lanes) {
        if (lane.key == key) {
            return &lane;
        }
    }
    return nullptr;
}

// The sources come from two data folders, but all the dumps are stored under Lanes, so the names
// must differ across both.
TEST(LumethLaneSchema, RealisticShadersMatchTheirDumps) {
    for (const char* name : {"every-directive", "osc-and-slots", "plain"}) {
        expectDump(schema(readFile(dataRoot() / "ShaderModel" / (std::string(name) + ".glsl"))), name);
    }
    expectDump(schema(readFile(dataRoot() / "Lanes" / "controls.glsl")), "controls");
    expectDump(schema(readFile(dataRoot() / "Lanes" / "transition.glsl")), "transition");
}

// Tidying may change only the look of a source: a second pass must leave the text alone, and the
// lanes before and after must print the same dump. The schema is built without a timeline, so slot
// groups are compared as prototypes.
TEST(LumethLaneSchema, TidyingASourceKeepsItsLanes) {
    for (const auto& path : {dataRoot() / "ShaderModel" / "every-directive.glsl", dataRoot() / "ShaderModel" / "osc-and-slots.glsl",
                             dataRoot() / "Lanes" / "controls.glsl", dataRoot() / "Lanes" / "slots.glsl"}) {
        const std::string source = readFile(path);
        const std::string tidied = LumethTidyDirectives(source);
        EXPECT_EQ(LumethTidyDirectives(tidied), tidied) << path;
        EXPECT_EQ(dump(schema(tidied)), dump(schema(source))) << path;
    }
}

TEST(LumethLaneSchema, SlotGroupsExpandPerInstance) {
    const std::string source = readFile(dataRoot() / "Lanes" / "slots.glsl");
    // The timeline starts without instances; the two expected below are put there by the schema
    // call itself.
    QVTimeline timeline;
    const auto lanes = schema(source, &timeline, "0");
    ASSERT_EQ(QVTimelineSlotInstanceIDs(timeline, "Layer").size(), 2u);
    expectDump(lanes, "slots");
    // A second schema reads the registry the first one made.
    EXPECT_EQ(dump(schema(source, &timeline, "0")), dump(lanes));

    // In rack entry 7 the scope is the rack's slot key of the group.
    QVTimeline rackTimeline;
    schema(source, &rackTimeline, "7");
    // The rack's scope is itself a slot key built from ~Rack, the entry and the group name. The
    // plain Layer scope must stay empty, so that entry 7 does not share instances with a group
    // outside it.
    EXPECT_EQ(QVTimelineSlotInstanceIDs(rackTimeline, QVSlotLaneKey("~Rack", "7", "Layer")).size(), 2u);
    EXPECT_TRUE(QVTimelineSlotInstanceIDs(rackTimeline, "Layer").empty());

    // An existing entry with three instances is read, not reseeded.
    QVTimeline three;
    // An empty rack string uses the plain group name as its scope, just as entry 0 does above.
    three.slotGroups["Layer"] = {"4", "5", "6"};
    const auto threeLanes = schema(source, &three, "");
    EXPECT_EQ(three.slotGroups["Layer"].size(), 3u);
    // An instance's lane key joins the group, the instance ID and the uniform name. Once a group
    // is expanded, the bare uniform name is no longer a lane.
    EXPECT_TRUE(laneNamed(threeLanes, QVSlotLaneKey("Layer", "6", "uAmount")));
    EXPECT_FALSE(laneNamed(threeLanes, "uAmount"));

    // Without a timeline the group's lanes come back as prototypes.
    const auto prototypes = schema(source);
    EXPECT_TRUE(laneNamed(prototypes, "uAmount"));
}

// A group shows at most its maximum of instances, however many its registry lists: a maximum
// lowered since, or a file that claims tens of thousands, gives the lanes of `max` instances and
// leaves the registry as it was.
TEST(LumethLaneSchema, SlotInstancesStopAtTheGroupsMaximum) {
    // Builds the same two-control group each time with only the maximum changed, so differences
    // between the cases come from the maximum and the listed instances alone.
    const auto shader = [](int max) {
        return "// #template generator\n// #slots name=\"Layer\" max=" + std::to_string(max) +
               " default=2\n// #color label=\"Tint {n}\"\nuniform vec4 uTint;\n"
               "// #float label=\"Size {n}\" default=0.5\nuniform float uSize;\n// #slots-end\n"
               "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";
    };
    // Gathers the instance IDs that have at least one lane. The set folds the lanes of one
    // instance into a single entry, and keys that do not parse as slot keys, or belong to another
    // scope, are passed over.
    const auto instanceLanes = [](const std::vector<QVLane>& lanes) {
        std::set<std::string> instances;
        for (const QVLane& lane : lanes) {
            if (const auto parts = QVSlotParseLaneKey(lane.key); parts && parts->scope == "Layer") {
                instances.insert(parts->instanceID);
            }
        }
        return instances;
    };
    struct Case {
        const char* name;
        int max;
        int listed;
        std::set<std::string> shown;
    };
    // The shown instances are the first ones listed: with a maximum of 2 and four listed, 1 and 2
    // remain.
    const Case cases[] = {
        {"within the maximum", 4, 3, {"1", "2", "3"}},
        {"maximum lowered to 2", 2, 4, {"1", "2"}},
        {"six on a maximum of 4", 4, 6, {"1", "2", "3", "4"}},
        {"a file claiming 40000", 4, 40000, {"1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json claimed = {{"lanes", nlohmann::json::array()}};
        // The first push_back turns the missing entry into an array. The IDs are written as
        // strings, the form in which the registry holds them.
        for (int i = 1; i <= c.listed; ++i) claimed["slot_groups"]["Layer"].push_back(std::to_string(i));
        auto timeline = QVTimeline::timelineFromJSON(claimed.dump());
        ASSERT_TRUE(timeline);
        // The size is taken after loading and not from c.listed, so the last check tests only
        // whether the schema call left the registry alone.
        const std::size_t registry = timeline->slotGroups["Layer"].size();
        const auto lanes = schema(shader(c.max), &*timeline, "0");
        EXPECT_EQ(instanceLanes(lanes), c.shown);
        EXPECT_EQ(timeline->slotGroups["Layer"].size(), registry);
    }
}

// A default written outside its lane's range starts the lane at the nearest value the lane holds;
// the model agrees where the render reads it without a lane.
TEST(LumethLaneSchema, DefaultsStartInsideTheirLanesRange) {
    struct Case {
        const char* name;
        std::string directives;
        const char* key;
        std::vector<double> values;
    };
    // A value is moved to the nearest limit: a gate of -5 lies above the top of -10 and becomes
    // -10, smooth goes from 2 to 0.5 and release from 5 to 2. Vectors are limited per component,
    // so 5,0.5 within 0 to 1 gives 1 and 0.5. The 400 digits exceed what a double can hold and
    // must still end at 1000000.
    const Case cases[] = {
        {"a seed past the field", "// #random default=5000000\nuniform float uSeed;\n", "uSeed", {1000000}},
        {"a seed of 400 digits", "// #random default=" + std::string(400, '9') + "\nuniform float uSeed;\n", "uSeed",
         {1000000}},
        {"a gate above the range", "// #audio gate=-5 smooth=2 release=5\nuniform vec4 uMusic[2];\n", "uMusic.gate", {-10}},
        {"smoothness above the range", "// #audio gate=-5 smooth=2 release=5\nuniform vec4 uMusic[2];\n", "uMusic.smooth",
         {0.5}},
        {"release above the range", "// #audio gate=-5 smooth=2 release=5\nuniform vec4 uMusic[2];\n", "uMusic.release",
         {2}},
        {"a speed above three", "// #speed default=10\n", "Speed", {3}},
        {"a grain size above twelve", "// #grain size=40\n", "Grain Size", {12}},
        {"a field past its own bound", "// #multi min={0,0} max={1,1} default=\"5,0.5\"\nuniform vec2 uV;\n", "uV",
         {1, 0.5}},
        {"a default within the range", "// #float min=0 max=2 default=1.5\nuniform float uF;\n", "uF", {1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lanes = schema("// #template generator\n" + c.directives);
        const QVLane* lane = laneNamed(lanes, c.key);
        ASSERT_NE(lane, nullptr);
        // An unedited control has a single keypose, which carries its default; the check also
        // guards the index below.
        ASSERT_EQ(lane->keyposes.size(), 1u);
        EXPECT_EQ(lane->keyposes[0].values, c.values);
    }
    // The same audio directive is read through the model, which has to apply the same limits
    // without any lane being built.
    const auto model = LumethShaderModel::modelForSource(
        std::string_view("// #audio gate=-5 smooth=2 release=5\nuniform vec4 uMusic[2];\n"));
    ASSERT_EQ(model->audioCount(), 1);
    EXPECT_EQ(model->audioProps()[0].gate, -10);
    EXPECT_EQ(model->audioProps()[0].smooth, 0.5);
    EXPECT_EQ(model->audioProps()[0].release, 2);
}

TEST(LumethLaneSchema, AudioSourcesAndTickets) {
    const std::string source = "// #template generator\n// #audio label=\"Music\"\nuniform vec4 uMusic[2];\n"
                               "void mainImage(out vec4 o, in vec2 c) { o = vec4(1.0); }\n";
    auto lanes = schema(source);
    const QVLane* music = laneNamed(lanes, "uMusic");
    ASSERT_TRUE(music);
    // With no provider set, the only choice is None and nothing is marked as unknown.
    EXPECT_EQ(music->choiceLabels, std::vector<std::string>{"None"});
    EXPECT_TRUE(music->unknownValueBadge.empty());
    // The controls that go with an audio uniform get lanes keyed by its name plus a suffix. With
    // one audio control the label is just Noise Gate; the case with two controls below puts the
    // control's label in front.
    ASSERT_TRUE(laneNamed(lanes, "uMusic.gate"));
    EXPECT_EQ(laneNamed(lanes, "uMusic.gate")->label, "Noise Gate");
    EXPECT_EQ(laneNamed(lanes, "uMusic.gate")->keyposes[0].values, std::vector<double>{-90});
    // The wave window lane appears only when the directive asks for a waveform, as uMusic does in
    // the last source of this test.
    EXPECT_FALSE(laneNamed(lanes, "uMusic.wavewindow"));

    // The provider is set through a global function, so it is cleared right after the schema call;
    // otherwise later tests would see these sources.
    LumethSetPublishedAudioSourcesProvider([] {
        return std::vector<LumethPublishedAudioSource>{
            {"Dialogue", "Interview", 12.4}, {"", "Nameless", 3}, {"Zero", "", 0.2}, {"Score", "", 7}};
    });
    // Only ticket a is usable: b is not an object and c has an empty source name.
    const nlohmann::json tickets = {{"a", {{"sourceName", "Old Mix"}, {"projectName", "Cut 2"}, {"sourceKey", 99}}},
                                    {"b", "not a ticket"},
                                    {"c", {{"sourceName", ""}, {"sourceKey", 5}}}};
    lanes = schema(source, nullptr, "0", tickets);
    LumethSetPublishedAudioSourcesProvider(nullptr);
    // Assigning to lanes replaced the vector's contents, so the earlier pointer must not be used
    // again and the lane is looked up anew.
    music = laneNamed(lanes, "uMusic");
    ASSERT_TRUE(music);
    // Dialogue joins its project name and Score, having none, stands alone. The source without a
    // name is left out, and so is Zero, whose 0.2 comes down to 0, the value None already has.
    EXPECT_EQ(music->choiceLabels, (std::vector<std::string>{"None", "Dialogue - Interview", "Score"}));
    // Source keys become whole numbers, so 12.4 is stored as 12.
    EXPECT_EQ(music->choiceValues, (std::vector<double>{0, 12, 7}));
    // Key 99 matches no published source, so the ticket supplies the text shown for it.
    EXPECT_EQ(music->unknownValueLabels, (std::map<std::int64_t, std::string>{{99, "Old Mix - Cut 2"}}));
    EXPECT_EQ(music->unknownValueBadge, "Republish required");

    const std::string two = "// #audio label=\"Music\" waveform=64\nuniform vec4 uMusic[2];\n"
                            "// #audio label=\"Voice\" gate=-40\nuniform vec4 uVoice[2];\n";
    lanes = schema(two);
    EXPECT_EQ(laneNamed(lanes, "uMusic.gate")->label, "Music Noise Gate");
    EXPECT_EQ(laneNamed(lanes, "uVoice.gate")->keyposes[0].values, std::vector<double>{-40});
    EXPECT_TRUE(laneNamed(lanes, "uMusic.wavewindow"));
}

TEST(LumethLaneSchema, EdgesOfTheFrame) {
    // An empty source gives the code lane alone.
    auto lanes = schema("");
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].key, "Lumeth");
    EXPECT_EQ(lanes[0].codeString, LumethCustomDefaultShaderSource());
    EXPECT_TRUE(lanes[0].keyposes.empty());

    // A control grouped under "Shader" comes before the code lane; later groups follow "Colors".
    lanes = schema("// #float group=\"Shader\"\nuniform float uA;\n// #float group=\"Zeta\"\nuniform float uZ;\n"
                   "// #color\nuniform vec4 uC;\n// #float\nuniform float uO;\n");
    std::vector<std::string> keys;
    for (const auto& lane : lanes) {
        keys.push_back(lane.key);
    }
    // uA shares the Shader section and precedes the code lane. The colour control brings a Palette
    // lane that the source does not declare, placed just before uC. The Zeta group follows, and
    // uO, which names no group, comes last.
    EXPECT_EQ(keys, (std::vector<std::string>{"uA", "Lumeth", "Palette", "uC", "uZ", "uO"}));
    EXPECT_EQ(lanes[0].categorySymbol, "chevron.left.forwardslash.chevron.right");

    // Preview roles: a bool declared int keeps its lane; a label cannot give a control a role.
    lanes = schema("// #bool preview=selection\nuniform int uSel;\n// #float label=\"preview=selection\"\nuniform float uF;\n");
    EXPECT_TRUE(laneNamed(lanes, "uSel"));
    EXPECT_TRUE(laneNamed(lanes, "uF"));
}

TEST(LumethLaneSchema, UnitsReadInQuotedBracedAndBareForms) {
    struct Case {
        const char* name;
        const char* directive;
        std::vector<std::string> units;
        bool integerValued;
        double scrubStep;
    };
    // The unit px makes a lane whole-numbered with a step of 1 in each way of writing it, even on
    // a float. A percent sign also gives whole numbers but sets no step. A bare unit runs to the
    // next blank, so dB/oct keeps its slash, and text inside a label is not taken for an
    // attribute.
    const Case cases[] = {
        {"bare px on an int", "#int units=px", {"px"}, true, 1},
        {"bare px on a float", "#float units=px", {"px"}, true, 1},
        {"quoted px", "#float units=\"px\"", {"px"}, true, 1},
        {"braced px", "#float units={px}", {"px"}, true, 1},
        {"bare word", "#float units=deg", {"deg"}, false, 0},
        {"bare percent", "#float units=%", {"%"}, true, 0},
        {"bare with a slash, then more", "#float units=dB/oct min=0", {"dB/oct"}, false, 0},
        {"only inside a label", "#float label=\"units=px\"", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Searching from position 0 only works as a starts-with test, so the uniform is declared
        // int for #int and float otherwise.
        const auto lanes = schema(std::string("// ") + c.directive + "\nuniform " +
                                  (std::string(c.directive).rfind("#int", 0) == 0 ? "int" : "float") + " uValue;\n");
        const QVLane* lane = laneNamed(lanes, "uValue");
        ASSERT_TRUE(lane);
        EXPECT_EQ(lane->componentUnits, c.units);
        EXPECT_EQ(lane->integerValued, c.integerValued);
        EXPECT_EQ(lane->scrubStep, c.scrubStep);
    }
}

TEST(LumethLaneSchema, CodeLaneHooksAreWired) {
    const auto lanes = schema("");
    const QVLane& code = lanes[0];
    // The hooks are called further down, so the test stops here if one of them is empty.
    ASSERT_TRUE(code.codeHooks.composer && code.codeHooks.validator && code.codeHooks.formatter &&
                code.codeHooks.schemaProvider && code.codeHooks.completionProvider);
    EXPECT_EQ(code.codeTabCatalog, (std::vector<std::string>{"Common", "Buffer A", "Buffer B", "Buffer C", "Buffer D"}));
    // These two counts match those in the vocabulary tests and must change together with them.
    EXPECT_EQ(code.codeDirectiveKinds.size(), 25u);
    EXPECT_EQ(code.codeDirectiveKeywords.size(), 45u);

    // Starting at -1 proves that the composer wrote the offset, since 0 is also the expected
    // answer.
    int offset = -1;
    const std::string composed = code.codeHooks.composer("Image", "void mainImage(out vec4 o, in vec2 c) { o = vec4(1.0); }",
                                                         {}, &offset);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(code.codeHooks.validator(composed, nullptr),
              "Add `// #template generator`, `filter`, `layout`, `transition`, or `color-transform` to the Image shader");

    // Only the start is compared: the directive must be spaced and the function must follow it,
    // while the layout of the rest is left open.
    EXPECT_EQ(code.codeHooks.formatter("//#speed\nvoid f(){}").rfind("// #speed\nvoid f()", 0), 0u);

    QVTextRange range;
    // The cursor stands at 7, the end of the typed text. The range begins at 3, the position of
    // the hash, so accepting #speed replaces the hash as well and does not double it.
    const auto items = code.codeHooks.completionProvider("// #spe", 7, &range);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["name"], "#speed");
    EXPECT_EQ(range.location, 3);

    const std::string schemaText = code.codeHooks.schemaProvider("// #template filter", {{"Buffer A", "x"}});
    EXPECT_NE(schemaText.find("# Lumeth directives"), std::string::npos);
    // The id line belongs to the header block at the top of the markdown file, which must not
    // reach the text.
    EXPECT_EQ(schemaText.find("id: directives"), std::string::npos);
    EXPECT_NE(schemaText.find("## Current template"), std::string::npos);
    // The main source is written first as the image tab, then Buffer A under the name buffer-a. A
    // source without a final line break gets one, so the next marker starts on its own line.
    EXPECT_NE(schemaText.find("// #tab image\n// #template filter\n// #tab buffer-a\nx\n"), std::string::npos);
}

TEST(LumethCodeSchemaText, ReferenceAndTabs) {
    testing::TemporaryFolder folder;
    const auto bundle = folder.path();
    // With no reference file in the folder there is no text at all, not just the opening sentence.
    EXPECT_FALSE(LumethCodeSchemaText({}, bundle));
    std::ofstream(bundle / "directives.md") << "---\ntitle: x\n---\nBody";
    auto text = LumethCodeSchemaText({}, bundle);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("You are writing a Lumeth template for Final Cut Pro.\n\n", 0), 0u);
    // The expected ending is 11 characters long: two line breaks, three dashes, two line breaks
    // and Body. The title block of the file is gone.
    EXPECT_EQ(text->substr(text->size() - 11), "\n\n---\n\nBody");
    EXPECT_EQ(text->find("## Current template"), std::string::npos);

    // The copy in AIKnowledge takes precedence over the one in the bundle's root, which still
    // exists. A header that is never closed is not a header, so its text is kept whole.
    std::filesystem::create_directories(bundle / "AIKnowledge");
    std::ofstream(bundle / "AIKnowledge" / "directives.md") << "---\nno closing marker";
    text = LumethCodeSchemaText({{"Buffer A", "a"}, {"", "b"}, {"Common", "c"}}, bundle);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("---\n\n---\nno closing marker"), std::string::npos);
    // Tabs appear in the order they were passed, and an empty tab name stands for the image tab.
    EXPECT_NE(text->find("// #tab buffer-a\na\n// #tab image\nb\n// #tab common\nc\n"), std::string::npos);

    // Once its header is removed this file has no body, which gives no text; the root copy, which
    // still has one, is not used instead.
    std::ofstream(bundle / "AIKnowledge" / "directives.md", std::ios::trunc) << "---\nx: 1\n---\n";
    EXPECT_FALSE(LumethCodeSchemaText({}, bundle));
}

// The reference the AI writes shaders from names every directive, attribute, block field and
// expression name of the vocabulary, the attributes the model reads beyond it, and how controls
// must be declared; and every `key=` it writes is one of those, so the two cannot drift apart.
TEST(LumethCodeSchemaText, TheReferenceCoversTheWholeVocabulary) {
    const auto text = LumethCodeSchemaText({});
    ASSERT_TRUE(text);
    // Cuts off the text before the reference's heading so that names appearing there do not count.
    // If the heading is missing, substr throws and the test fails.
    const std::string reference = text->substr(text->find("# Lumeth directives"));
    // As a word of its own: not inside a longer name ("#slots" inside "#slots-end" does not count).
    const auto mentions = [&](const std::string& name) {
        // The cast is needed because isalnum is undefined for negative values, which bytes of
        // non-ASCII text can have where char is signed.
        const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
        // The search goes on one character after a rejected hit, because a name may first appear
        // inside a longer one and stand alone later.
        for (std::size_t at = reference.find(name); at != std::string::npos; at = reference.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            if ((at == 0 || !inName(reference[at - 1])) && (end == reference.size() || !inName(reference[end]))) {
                return true;
            }
        }
        return false;
    };
    // Attributes the model reads that the completion table does not offer.
    const std::set<std::string> readByTheModel = {"slidermin", "slidermax", "smooth", "gate", "release", "flow",
                                                  "flowlo", "flowhi", "flowgate", "options", "fields", "lockaspect"};
    std::set<std::string> known = readByTheModel;
    known.insert("key");  // the syntax line's placeholder
    for (const auto* table : {&LumethDirectiveKinds(), &LumethDirectiveAttributeKeys(), &LumethOSCFieldKeys(),
                              &LumethOSCExprBuiltins()}) {
        for (const auto& item : *table) {
            const std::string& name = item.at("name");
            EXPECT_TRUE(mentions(name)) << name;
            // The hash is removed because the scan below collects lower-case letters only, so a
            // directive's name has to be stored without it to match.
            known.insert(name.front() == '#' ? name.substr(1) : name);
        }
    }
    for (const std::string& name : readByTheModel) EXPECT_TRUE(mentions(name)) << name;
    // These are searched as plain substrings, spacing and punctuation included, so rewording a
    // declaration in the reference breaks the check.
    for (const char* form : {"uniform vec4 NAME[N];", "uniform vec4 NAME;", "uniform float NAME;", "uniform vec2 NAME;",
                             "NAMEAt(t)", "NAMEStops", "NAMEBands", "NAMEBand(i)", "NAMEFlow", "NAMEWaveSamples",
                             "NAMEWave(i)", "NAMECount", "uLayerCount", "uSize[i]"}) {
        EXPECT_NE(reference.find(form), std::string::npos) << form;
    }
    std::size_t keys = 0;
    // Looks at each backtick, opening or closing, and reads the lower-case letters right after it.
    // They count as a key only if an equals sign follows at once: from a backtick followed by
    // min=0 it takes min, while one followed by a blank gives nothing.
    for (std::size_t at = reference.find('`'); at != std::string::npos; at = reference.find('`', at + 1)) {
        std::size_t end = at + 1;
        while (end < reference.size() && std::islower(static_cast<unsigned char>(reference[end]))) ++end;
        if (end > at + 1 && end < reference.size() && reference[end] == '=') {
            ++keys;
            EXPECT_TRUE(known.count(reference.substr(at + 1, end - at - 1))) << reference.substr(at + 1, end - at - 1);
        }
    }
    // Guards against an empty pass: if the reference changed its quoting, the scan would find no
    // keys and the checks inside the loop would never run.
    EXPECT_GT(keys, 30u);
}

}  // namespace
}  // namespace vantrel
