/*
 * Drives the Lumeth effect through an in-memory host and checks its parameters, the state blob it
 * writes and the values it caches. A test stores a timeline as JSON in a host parameter and
 * requests a state; the resulting blob is compared byte for byte or taken apart with the
 * LumethStateBlob functions. One fixture gets the effect from the loaded module, the other builds
 * the class directly to reach its instance state. Both register the parameters before a test sets
 * a value. The last tests skip the host and call the functions behind a state record themselves.
 */
#include "Lumeth/Plugin/Core/Shell/LumethPlugin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Hosts/FxHost/FxPlugInLibrary.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVEasing.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

constexpr const char* kPlainShader = "void mainImage(out vec4 c, in vec2 p) { c = vec4(iTime); }";

// One keypose at time zero makes the lane read the same value at whichever time a test asks for.
QVLane valueLane(const std::string& key, std::vector<double> values) {
    QVLane lane;
    lane.key = key;
    lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, std::move(values)));
    return lane;
}

QVLane shaderLane(const std::string& key, const std::string& code) {
    QVLane lane;
    lane.key = key;
    lane.codeString = code;
    return lane;
}

// Writes the lowest byte first whatever the machine's own byte order: 1 becomes 01 00 00 00.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void putFloats(std::vector<std::uint8_t>& out, std::initializer_list<float> values) {
    for (float value : values) {
        std::uint32_t bits;
        // Copying the bytes is the defined way to see a float's bit pattern; reading it through an
        // integer pointer would not be.
        std::memcpy(&bits, &value, 4);
        putU32(out, bits);
    }
}
// The length goes first, as 32 bits, and no terminating zero follows the text: "Image" is 05 00 00
// 00 and then five letters.
void putString(std::vector<std::uint8_t>& out, const std::string& text) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// One effect instance created from the plug-in module, the way the effect host creates it.
class LoadedLumeth : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = FxPlugInLibrary::load(LUMETH_PLUGIN_MODULE);
        effect_ = library_->principalClass("LumethPlugin").makeInstance(host_);
        FxError error;
        ASSERT_TRUE(effect_->addParameters(&error)) << error.description;
        // The effect lasts 4 seconds at 24 frames a second and the project offset is 10 seconds.
        // The offset must not leak into the state: a request at 1 second is expected to store the
        // time 1, not 11.
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(4.0);
        timing.frameDuration = FxTime::fromSeconds(1.0 / 24.0);
        timing.projectOffset = FxTime::fromSeconds(10.0);
        host_.setTiming(timing);
    }

    void setTimeline(const QVTimeline& timeline) {
        ASSERT_TRUE(host_.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    }

    // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    std::vector<std::uint8_t> stateAt(double seconds) {
        std::vector<std::uint8_t> state;
        FxError error;
        EXPECT_TRUE(effect_->pluginState(state, FxTime::fromSeconds(seconds), FxQuality::high, &error))
            << error.description;
        return state;
    }

    // Members are destroyed in reverse order, so the effect goes first, while the library with its
    // code and the host it was created with are still held. Keep this order.
    FxInMemoryHost host_;
    std::shared_ptr<FxPlugInLibrary> library_;
    std::unique_ptr<FxTileableEffect> effect_;
};

TEST_F(LoadedLumeth, DeclaresItsPropertiesAndParametersInOrder) {
    nlohmann::json properties;
    ASSERT_TRUE(effect_->properties(properties, nullptr));
    EXPECT_EQ(properties, (nlohmann::json{{"MayRemapTime", true},
                                          {"PixelTransformSupport", 3},
                                          {"VariesWhenParamsAreStatic", true}}));
    std::vector<FxParameterID> ids;
    for (const auto& definition : host_.definitions()) ids.push_back(definition.parameterID);
    // The ids are compared as a sequence, so registering the same parameters in another order
    // fails too. The order is not numeric: 205, 204 and 203 come last.
    EXPECT_EQ(ids, (std::vector<FxParameterID>{200, 201, 202, 9931, 9932, 205, 204, 203}));
    EXPECT_EQ(host_.definition(205)->name, "From");
    EXPECT_EQ(host_.definition(204)->kind, FxParameterKind::imageReference);
    EXPECT_EQ(host_.definition(203)->flags, 3u);
}

TEST_F(LoadedLumeth, StateBlobCarriesTimeSpeedAndSeedByteForByte) {
    QVTimeline timeline;
    // The values are picked to need conversion on their way into the blob: 7.6 lies above the
    // highest easing mode, 1.5 has to be rounded, and Grain is a percentage, so 35 is stored as
    // 0.35.
    timeline.lanes = {shaderLane("Lumeth", kPlainShader), valueLane("Speed", {2.0}), valueLane("Seed", {3.0}),
                      valueLane("Grain", {35.0}), valueLane("Easing", {7.6}), valueLane("Transition Mode", {1.5})};
    setTimeline(timeline);
    const auto blob = stateAt(1.0);  // a quarter into a 4-second effect

    std::vector<std::uint8_t> expected;
    putU32(expected, 1);
    // The snapshot's bytes come from the kit itself, so this test does not fix their layout. Blur
    // has to be off, because the blob expected here holds a single record.
    const QVMotionBlurSnapshot snapshot = QVMotionBlur::snapshotStateFromJSON(
        QVReadCustomParamString(&host_, kQVMotionBlurParameterID), &host_, FxTime::fromSeconds(1.0));
    ASSERT_FALSE(snapshot.enabled());
    expected.insert(expected.end(), snapshot.bytes.begin(), snapshot.bytes.end());
    // Easing 7.6 is held to mode 5, and 1 second of 4 gives the progress 0.25 that goes into the
    // curve.
    const float progress = static_cast<float>(QVApplyEasing(5, 0.25, 0.5, 0.5));
    putFloats(expected, {0.5f, 0.5f, 1, 1, 0, /*time*/ 1.0f, /*speed*/ 2, /*seed*/ 3, progress, /*grain*/ 0.35f,
                         /*grain size*/ 2, 1, 1920, 1080, 0, 0});
    // The pool takes up its full size in the record even when its count is 0, so these bytes must
    // be present.
    expected.resize(expected.size() + 1536, 0);  // a shader without controls leaves the pool empty
    putU32(expected, 0);                         // pool count
    putU32(expected, 2);                         // transition mode 1.5 rounds to 2
    expected.resize(expected.size() + 8, 0);
    // The shader follows the record as a named section: first the name, then the code, each with
    // its length in front.
    putString(expected, "Image");
    putString(expected, kPlainShader);
    // Comparing the whole blob means that any field added, moved or resized makes this fail.
    EXPECT_EQ(blob, expected);

    // What the render derives: iTime = time x speed + seed mod 10000.
    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, blob);
    // With the values above this is 1 x 2 + 3 = 5.
    EXPECT_FLOAT_EQ(header.first.common.time * header.first.common.speed +
                        std::fmod(header.first.common.seed, 10000.0f),
                    5.0f);
}

TEST_F(LoadedLumeth, MotionBlurGivesOneRecordPerSampleAndTheSampledTechnique) {
    ASSERT_TRUE(host_.hostSetValue(kQVMotionBlurParameterID,
                                   std::string(R"({"enabled":true,"shutterAngle":180,"samples":5,"technique":0})")));
    const auto blob = stateAt(2.0);
    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, blob);
    // The expected times come from the kit, for the same parameter and the same moment, so the
    // test follows its sampling instead of repeating a formula.
    const QVMotionBlurSnapshot kit = QVMotionBlur::snapshotStateFromJSON(
        QVReadCustomParamString(&host_, kQVMotionBlurParameterID), &host_, FxTime::fromSeconds(2.0));
    const auto times = QVMotionBlur::sampleTimesForState(kit, FxTime::fromSeconds(2.0));
    ASSERT_GT(times.size(), 1u);
    // The number of records must agree before they are read, since the buffer below is sized from
    // the kit's list and compared with it index by index.
    ASSERT_EQ(header.sampleCount, static_cast<std::int64_t>(times.size()));
    EXPECT_TRUE(header.snapshot.enabled());
    // The stored setting says technique 0 but the state must carry 1, so the value is set while
    // the state is built and not copied from the parameter.
    EXPECT_EQ(header.snapshot.technique(), 1);
    std::vector<LumethPluginState> records(times.size());
    ASSERT_TRUE(LumethStateBlobReadStates(blob, records.data(), static_cast<std::int64_t>(records.size())));
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_FLOAT_EQ(records[i].common.time, static_cast<float>(times[i].seconds())) << i;
    }
    // Built-in default shader for entry "0" without a timeline.
    EXPECT_EQ(LumethStateBlobReadSections(blob).count("Image"), 1u);
}

TEST_F(LoadedLumeth, RackOfSeveralEntriesWritesTheRackFormWithEnableFlags) {
    QVTimeline timeline;
    timeline.slotGroups["~Rack"] = {"a", "b", "c"};
    // Each code starts with its own comment, so a section can be traced back to its entry. The
    // Enabled values sit on both sides of the limit: 0.5 is off, 0.51 is on, and entry a, with no
    // such lane, is on.
    timeline.lanes = {shaderLane(QVSlotLaneKey("~Rack", "a", "Lumeth"), "// a\n" + std::string(kPlainShader)),
                      shaderLane(QVSlotLaneKey("~Rack", "b", "Lumeth"), "// b\n" + std::string(kPlainShader)),
                      valueLane(QVSlotLaneKey("~Rack", "b", "Enabled"), {0.5}),
                      valueLane(QVSlotLaneKey("~Rack", "c", "Enabled"), {0.51}), valueLane("Speed", {3.0})};
    setTimeline(timeline);
    const auto blob = stateAt(1.0);
    ASSERT_EQ(LumethStateBlobEntryCount(blob), 3);
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(blob, 0), "a");
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(blob, 2), "c");
    EXPECT_TRUE(LumethStateBlobEntryEnabled(blob, 0, 0));
    EXPECT_FALSE(LumethStateBlobEntryEnabled(blob, 1, 0));
    EXPECT_TRUE(LumethStateBlobEntryEnabled(blob, 2, 0));
    EXPECT_EQ(LumethStateBlobReadSectionsAtIndex(blob, 1).at("Image").substr(0, 4), "// b");
    EXPECT_TRUE(LumethStateBlobReadSectionsAtIndex(blob, 2).empty());  // a scoped entry without code
    for (std::int64_t entry = 0; entry < 3; ++entry) {
        LumethStateBlobHeader header;
        LumethStateBlobReadHeaderAtIndex(header, blob, entry);
        EXPECT_EQ(header.first.common.speed, 3.0f) << entry;  // built-in lanes are shared by every entry
    }

    timeline.slotGroups["~Rack"] = {"a"};  // a rack of one is written plain, for entry "0"
    setTimeline(timeline);
    const auto lone = stateAt(1.0);
    // Several entries are marked by the four letters RACK at the start of the blob; the plain form
    // must not begin with them.
    EXPECT_NE(std::memcmp(lone.data(), "RACK", 4), 0);
    EXPECT_EQ(LumethStateBlobEntryCount(lone), 1);
}

// The same class linked in directly, to look at its instance state.
class LumethInstance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin_.addParameters(nullptr)); }
    FxInMemoryHost host_;
    // Declared after host_ because it is constructed from it: the host must exist first and
    // outlive the plug-in.
    LumethPlugin plugin_{host_};
};

TEST_F(LumethInstance, UIStateChangeUpdatesTheInspectorStateAndTheSelectedEntry) {
    ASSERT_TRUE(host_.hostSetValue(201, std::string(R"({"loopEnabled":true,"activeTab":1,"selectedRackEntryID":"b"})")));
    // The plug-in takes over the stored text when it is told of the change, so the value has to be
    // set before this call.
    EXPECT_TRUE(plugin_.parameterChanged(201, FxTime::zero(), nullptr));
    LumethInspectorUIState state = plugin_.inspectorUIState();
    EXPECT_TRUE(state.loopEnabled);
    EXPECT_EQ(state.activeTab, 1);
    EXPECT_EQ(state.selectedRackEntryID, "b");
    EXPECT_EQ(QVInstanceStateForAPI(&host_)->selectedRackEntryID(), "b");

    // Unreadable text, a JSON value that is no object and an id that is a number or empty are
    // still handled with a result of true. The inspector state goes back to its defaults, while
    // the selection in the shared instance state changes only for a non-empty string, so "b"
    // survives all five.
    for (const char* text : {"", "not json", "[1]", R"({"selectedRackEntryID":7})", R"({"selectedRackEntryID":""})"}) {
        ASSERT_TRUE(host_.hostSetValue(201, std::string(text)));
        EXPECT_TRUE(plugin_.parameterChanged(201, FxTime::zero(), nullptr)) << text;
        state = plugin_.inspectorUIState();
        EXPECT_FALSE(state.loopEnabled) << text;
        EXPECT_EQ(state.activeTab, 0) << text;
        EXPECT_FALSE(state.selectedRackEntryID) << text;
        EXPECT_EQ(QVInstanceStateForAPI(&host_)->selectedRackEntryID(), "b") << text;  // left alone
    }
    EXPECT_TRUE(plugin_.parameterChanged(203, FxTime::zero(), nullptr));
}

TEST_F(LumethInstance, TimelineIsParsedOncePerStateRequest) {
    QVTimeline timeline;
    timeline.lanes = {valueLane("Speed", {2.0})};
    ASSERT_TRUE(host_.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    // Counting from here leaves out parses made during set-up.
    const std::int64_t before = plugin_.timelineParseCount();
    // The first call parses and keeps the timeline, the second gets the kept one, so together they
    // add one to the count.
    ASSERT_NE(plugin_.tickTimelineFromParams(), nullptr);
    ASSERT_NE(plugin_.tickTimelineFromParams(), nullptr);
    EXPECT_EQ(plugin_.timelineParseCount(), before + 1);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin_.pluginState(state, FxTime::zero(), FxQuality::high, nullptr));
    EXPECT_EQ(plugin_.timelineParseCount(), before + 2);  // a request always reads afresh
    EXPECT_FALSE(plugin_.tickTimelineJSON());             // and forgets at its end
}

TEST_F(LumethInstance, MissingParameterRetrievalFailsTheRequest) {
    // Takes the parameter interfaces away from the host. The request must then report failure with
    // a code and a text and leave the state empty, so there is no half-written blob to render
    // from.
    host_.setOffersParameterAPIs(false);
    std::vector<std::uint8_t> state;
    FxError error;
    EXPECT_FALSE(plugin_.pluginState(state, FxTime::zero(), FxQuality::high, &error));
    EXPECT_EQ(error.code, 100020);
    EXPECT_EQ(error.description, "Unable to retrieve FxParameterRetrievalAPI_v6");
    EXPECT_TRUE(state.empty());
}

TEST_F(LumethInstance, LinkManifestLanesAreCachedBySignature) {
    QVTimeline timeline;
    // The control and its lane are tied together by name: the uniform Amount takes its value and
    // its link from the lane with the key Amount.
    QVLane code = shaderLane("Lumeth", "// #float\nuniform float Amount;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(Amount); }");
    code.codeSaveName = "Glow";
    QVLane amount = valueLane("Amount", {0.7});
    amount.linkExpression = "other.Amount";
    timeline.lanes = {code, amount};
    ASSERT_TRUE(host_.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    const auto first = plugin_.linkableLanesForManifest();
    ASSERT_TRUE(first);
    EXPECT_EQ(plugin_.linkableLanesForManifest(), first);  // the identical cached list
    const QVLane* linked = nullptr;
    for (const QVLane& lane : *first) {
        if (lane.key == "Amount") linked = &lane;
    }
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->linkExpression, "other.Amount");
    ASSERT_EQ(linked->keyposes.size(), 1u);
    EXPECT_EQ(linked->keyposes[0].values, std::vector<double>{0.7});

    ASSERT_TRUE(host_.hostSetValue(203, std::string(R"({"1":{"id":"t"}})")));
    // Just the timeline parameter is reported as changed, yet the tickets stored under 203 have to
    // be read again as well.
    EXPECT_TRUE(plugin_.parameterChanged(kQVTimelineParameterID, FxTime::zero(), nullptr));
    EXPECT_EQ(plugin_.audioTickets(), nlohmann::json::parse(R"({"1":{"id":"t"}})"));
    EXPECT_NE(plugin_.linkableLanesForManifest(), first);  // new tickets rebuild it
    // The name comes from the save name of the shader lane; without access to the parameters it
    // falls back to "Lumeth", as the last check shows.
    EXPECT_EQ(plugin_.linkManifestDisplayName(), "Glow");
    // Drops the timeline kept from the calls above, so that the checks made later without
    // parameter access are not answered from it.
    plugin_.clearTickTimeline();

    // Asking has an effect: the call remembers the text, so the same JSON is refused the second
    // time and a different one is accepted again.
    EXPECT_TRUE(plugin_.shouldPublishLinkManifestForJSON("{}"));
    EXPECT_FALSE(plugin_.shouldPublishLinkManifestForJSON("{}"));
    EXPECT_TRUE(plugin_.shouldPublishLinkManifestForJSON("{\"lanes\":[]}"));

    host_.setOffersParameterAPIs(false);
    EXPECT_FALSE(plugin_.linkableLanesForManifest());
    EXPECT_EQ(plugin_.linkManifestDisplayName(), "Lumeth");
}

TEST(LumethFillPluginState, BuiltInLanesRoundAndClamp) {
    struct Case {
        double easing, transition;
        int mode, transitionMode;
    };
    // Easing is rounded and then held within 0 to 5: 7.6 gives 5, -0.4 gives 0 and 2.5 goes up to
    // 3. The transition mode is held within 0 to 2, so 1.5 and 9 both give 2 and 0.4 gives 0.
    for (const Case& c : {Case{7.6, 1.5, 5, 2}, Case{-0.4, 9, 0, 2}, Case{2.5, 0.4, 3, 0}}) {
        QVTimeline timeline;
        timeline.lanes = {valueLane("Easing", {c.easing}), valueLane("Transition Mode", {c.transition})};
        LumethPluginState record;
        LumethFillPluginState(&timeline, "0", record, 0.3, 2.0, 0.0);
        EXPECT_FLOAT_EQ(record.common.progress, static_cast<float>(QVApplyEasing(c.mode, 0.3, 0.5, 0.5))) << c.easing;
        EXPECT_EQ(record.transitionMode, c.transitionMode) << c.transition;
    }
    LumethPluginState record;
    // Without a timeline the record is filled with defaults: speed 1, grain size 2 and no grain.
    // The time is still computed, as 0.5 x 2.0 = 1.
    LumethFillPluginState(nullptr, "0", record, 0.5, 2.0, 0.0);
    EXPECT_EQ(record.common.time, 1.0f);
    EXPECT_EQ(record.common.speed, 1.0f);
    EXPECT_EQ(record.common.grainSize, 2.0f);
    EXPECT_EQ(record.common.grain, 0.0f);
}

TEST(LumethFillPluginState, ProgressAndPreviewOnlyControls) {
    const std::string source =
        "// #progress\nuniform float uP;\n// #bool preview=selection\nuniform bool uGuides;\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(uP); }";
    QVTimeline timeline;
    // uP is left without a lane at first, so that it follows the progress. uGuides gets the value
    // 1 to show that it is ignored.
    timeline.lanes = {shaderLane("Lumeth", source), valueLane("uGuides", {1.0})};
    LumethPluginState record;
    LumethFillPluginState(&timeline, "0", record, 0.5, 2.0, 0.0);
    const float expected = static_cast<float>(QVApplyEasing(0, 0.5, 0.5, 0.5) * 100.0);
    // Both controls must be in the pool before its slots are read; uP is declared first and takes
    // slot 0, uGuides slot 1.
    ASSERT_GE(record.poolCount, 2);
    // No keyposes: the control reads the eased progress x 100, which the model stores as a fraction.
    EXPECT_FLOAT_EQ(record.pool[0].x * 100.0f, expected);
    EXPECT_EQ(record.pool[1].x, 0.0f);             // preview-only: its default, whatever the lane holds

    // A lane with a keypose takes the place of the progress: 25 is stored as 25 / 100 = 0.25. The
    // record is reused, so the value from the first call has to be overwritten.
    timeline.lanes.push_back(valueLane("uP", {25.0}));
    LumethFillPluginState(&timeline, "0", record, 0.5, 2.0, 0.0);
    EXPECT_FLOAT_EQ(record.pool[0].x, 0.25f);
}

TEST(LumethPreviewUniformName, FindsOnlyMatchingDirectiveAndType) {
    // The directive word, the preview kind and the uniform's type must all agree. 1 asks for
    // selection and 2 for active-key, so the second lookup finds mode and not other. A bool
    // directive above an int uniform does not count, and no match gives an empty result.
    const std::string source =
        "// #bool preview=selection\nuniform bool showGuides;\n"
        "// #choice preview=active-key\nuniform int mode;\n"
        "// #choice preview=selection\nuniform int other;\n"
        "// #bool preview=selection\nuniform int wrongType;\n";
    EXPECT_EQ(LumethPreviewUniformName(source, 1, "bool", "bool"), "showGuides");
    EXPECT_EQ(LumethPreviewUniformName(source, 2, "choice", "int"), "mode");
    EXPECT_FALSE(LumethPreviewUniformName("// #bool preview=selection\nuniform int x;", 1, "bool", "bool"));
    EXPECT_FALSE(LumethPreviewUniformName("", 1, "bool", "bool"));
}

TEST(LumethRackEntryIDs, FallsBackToEntryZero) {
    // Without a timeline there is still one entry, "0", so there is something to build a state
    // for. Otherwise the ids come in the order of the rack's slot group.
    EXPECT_EQ(LumethRackEntryIDs(nullptr), std::vector<std::string>{"0"});
    QVTimeline timeline;
    timeline.slotGroups["~Rack"] = {"x", "y"};
    EXPECT_EQ(LumethRackEntryIDs(&timeline), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace vantrel
