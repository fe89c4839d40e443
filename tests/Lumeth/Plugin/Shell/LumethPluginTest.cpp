/*
 * Exercises the plug-in both through its built module and linked in directly. A test stores
 * timeline or UI JSON in an in-memory host, calls pluginState or parameterChanged, and checks what
 * comes out: the state blob, the instance state, manifests on disk or parameters written back.
 * Some of that work is posted to the main queue and runs when the test calls drainMainQueue, so
 * checks before and after the drain show what is deferred. The timeline snapshot and the audio
 * source provider belong to the process, not to a fixture, and outlive a test unless it clears
 * them.
 */
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Hosts/FxHost/FxPlugInLibrary.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/Shell/LumethAIPrompt.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVEasing.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/QVPallix.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// It declares no controls, so a state made from it has an empty control pool.
constexpr const char* kPlainShader = "void mainImage(out vec4 c, in vec2 p) { c = vec4(iTime); }";

// One keypose at time 0 makes the lane constant: it gives the same values wherever in the clip it
// is read.
QVLane valueLane(const std::string& key, std::vector<double> values) {
    QVLane lane;
    lane.key = key;
    lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, std::move(values)));
    return lane;
}

// The code travels in codeString and the lane has no keyposes, unlike the lanes that hold control
// values.
QVLane shaderLane(const std::string& key, const std::string& code) {
    QVLane lane;
    lane.key = key;
    lane.codeString = code;
    return lane;
}

// Writes the low byte first whatever the machine's own byte order: 1 becomes the bytes 1, 0, 0, 0.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Copies the bit pattern with memcpy, since reading a float through an integer pointer is
// undefined. 0.5f has the bits 0x3F000000 and is written as 00 00 00 3F.
void putFloats(std::vector<std::uint8_t>& out, std::initializer_list<float> values) {
    for (float value : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        putU32(out, bits);
    }
}
// The length comes first and no terminating zero follows, so "Image" takes 4 + 5 = 9 bytes.
void putString(std::vector<std::uint8_t>& out, const std::string& text) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// One effect instance created from the plug-in module, the way the effect host creates it.
class LoadedLumeth : public ::testing::Test {
protected:
    // The timing set here gives the tests their numbers: with a 4 s effect, a state asked at 1 s
    // lies at progress 0.25.
    void SetUp() override {
        library_ = FxPlugInLibrary::load(LUMETH_PLUGIN_MODULE);
        effect_ = library_->principalClass("LumethPlugin").makeInstance(host_);
        FxError error;
        ASSERT_TRUE(effect_->addParameters(&error)) << error.description;
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(4.0);
        timing.frameDuration = FxTime::fromSeconds(1.0 / 24.0);
        timing.projectOffset = FxTime::fromSeconds(10.0);
        host_.setTiming(timing);
    }

    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
    // the timeline the host held before.
    void setTimeline(const QVTimeline& timeline) {
        ASSERT_TRUE(host_.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failure the caller gets whatever bytes were written.
    std::vector<std::uint8_t> stateAt(double seconds) {
        std::vector<std::uint8_t> state;
        FxError error;
        EXPECT_TRUE(effect_->pluginState(state, FxTime::fromSeconds(seconds), FxQuality::high, &error))
            << error.description;
        return state;
    }

    // Members are destroyed in reverse order, so effect_ goes before the library that holds its
    // code and before the host it was created with. Reordering them would break that.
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
    // This is the order of declaration, not of number: 205 comes before 204, and 203 is last.
    EXPECT_EQ(ids, (std::vector<FxParameterID>{200, 201, 202, 9931, 9932, 205, 204, 203}));
    EXPECT_EQ(host_.definition(205)->name, "From");
    EXPECT_EQ(host_.definition(204)->kind, FxParameterKind::imageReference);
    EXPECT_EQ(host_.definition(203)->flags, 3u);
}

TEST_F(LoadedLumeth, StateBlobCarriesTimeSpeedAndSeedByteForByte) {
    QVTimeline timeline;
    // The values are picked to show conversion: Easing 7.6 lies beyond the last mode, Transition
    // Mode 1.5 lies between two modes, and Grain 35 is a percentage that is stored as 0.35.
    timeline.lanes = {shaderLane("Lumeth", kPlainShader), valueLane("Speed", {2.0}), valueLane("Seed", {3.0}),
                      valueLane("Grain", {35.0}), valueLane("Easing", {7.6}), valueLane("Transition Mode", {1.5})};
    setTimeline(timeline);
    const auto blob = stateAt(1.0);  // a quarter into a 4-second effect

    std::vector<std::uint8_t> expected;
    putU32(expected, 1);
    // The kit produces the snapshot bytes from the same parameter and time, so the test does not
    // depend on their layout. Blur has to be off, because the expected bytes below hold a single
    // record.
    const QVMotionBlurSnapshot snapshot = QVMotionBlur::snapshotStateFromJSON(
        QVReadCustomParamString(&host_, kQVMotionBlurParameterID), &host_, FxTime::fromSeconds(1.0));
    ASSERT_FALSE(snapshot.enabled());
    expected.insert(expected.end(), snapshot.bytes.begin(), snapshot.bytes.end());
    // Easing 7.6 rounds to 8 and is clamped to mode 5; the curve is then read at 1 s / 4 s = 0.25.
    const float progress = static_cast<float>(QVApplyEasing(5, 0.25, 0.5, 0.5));
    putFloats(expected, {0.5f, 0.5f, 1, 1, 0, /*time*/ 1.0f, /*speed*/ 2, /*seed*/ 3, progress, /*grain*/ 0.35f,
                         /*grain size*/ 2, 1, 1920, 1080, 0, 0});
    // The pool takes its full 1536 bytes even when empty, and its count follows it instead of
    // leading it.
    expected.resize(expected.size() + 1536, 0);  // a shader without controls leaves the pool empty
    putU32(expected, 0);                         // pool count
    putU32(expected, 2);                         // transition mode 1.5 rounds to 2
    expected.resize(expected.size() + 8, 0);
    putString(expected, "Image");
    putString(expected, kPlainShader);
    // Comparing whole vectors also catches surplus bytes at the end, which field by field reads
    // would miss.
    EXPECT_EQ(blob, expected);

    // What the render derives: iTime = time x speed + seed mod 10000.
    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, blob);
    // 1 s x speed 2 + seed 3 = 5.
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
    // The kit works out the expected sample times from the same stored parameter, so the test
    // checks that the plug-in writes one record for each of them without fixing the spacing of the
    // samples.
    const QVMotionBlurSnapshot kit = QVMotionBlur::snapshotStateFromJSON(
        QVReadCustomParamString(&host_, kQVMotionBlurParameterID), &host_, FxTime::fromSeconds(2.0));
    const auto times = QVMotionBlur::sampleTimesForState(kit, FxTime::fromSeconds(2.0));
    // With a single sample the loop below would pass even if blur had no effect on the records.
    ASSERT_GT(times.size(), 1u);
    ASSERT_EQ(header.sampleCount, static_cast<std::int64_t>(times.size()));
    EXPECT_TRUE(header.snapshot.enabled());
    // The parameter stores technique 0, but the snapshot carried in the state has to report 1.
    EXPECT_EQ(header.snapshot.technique(), 1);
    std::vector<LumethPluginState> records(times.size());
    // The reader fills a caller-owned array and is told how many records fit, so the vector is
    // sized from the sample count beforehand.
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
    // The leading "// a" and "// b" tell the two shaders apart when they are read back. Entry "a"
    // has no Enabled lane, and "c" has one but no code.
    timeline.lanes = {shaderLane(QVSlotLaneKey("~Rack", "a", "Lumeth"), "// a\n" + std::string(kPlainShader)),
                      shaderLane(QVSlotLaneKey("~Rack", "b", "Lumeth"), "// b\n" + std::string(kPlainShader)),
                      valueLane(QVSlotLaneKey("~Rack", "b", "Enabled"), {0.5}),
                      valueLane(QVSlotLaneKey("~Rack", "c", "Enabled"), {0.51}), valueLane("Speed", {3.0})};
    setTimeline(timeline);
    const auto blob = stateAt(1.0);
    ASSERT_EQ(LumethStateBlobEntryCount(blob), 3);
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(blob, 0), "a");
    EXPECT_EQ(LumethStateBlobEntryIDAtIndex(blob, 2), "c");
    // An entry without an Enabled lane counts as on. Otherwise the value must exceed one half: 0.5
    // switches "b" off and 0.51 switches "c" on.
    EXPECT_TRUE(LumethStateBlobEntryEnabled(blob, 0, 0));
    EXPECT_FALSE(LumethStateBlobEntryEnabled(blob, 1, 0));
    EXPECT_TRUE(LumethStateBlobEntryEnabled(blob, 2, 0));
    EXPECT_EQ(LumethStateBlobReadSectionsAtIndex(blob, 1).at("Image").substr(0, 4), "// b");
    EXPECT_TRUE(LumethStateBlobReadSectionsAtIndex(blob, 2).empty());  // a scoped entry without code
    for (std::int64_t entry = 0; entry < 3; ++entry) {
        LumethStateBlobHeader header;
        // The Speed lane has a plain key instead of a slot key, so 3.0 has to turn up in the
        // record of every entry, including "b", which is off, and "c", which has no code.
        LumethStateBlobReadHeaderAtIndex(header, blob, entry);
        EXPECT_EQ(header.first.common.speed, 3.0f) << entry;  // built-in lanes are shared by every entry
    }

    timeline.slotGroups["~Rack"] = {"a"};  // a rack of one is written plain, for entry "0"
    setTimeline(timeline);
    const auto lone = stateAt(1.0);
    // The letters RACK open the form for several entries. A lone entry must come out without them,
    // and the entry count still reads it as 1.
    EXPECT_NE(std::memcmp(lone.data(), "RACK", 4), 0);
    EXPECT_EQ(LumethStateBlobEntryCount(lone), 1);
}

// The same class linked in directly, to look at its instance state.
class LumethInstance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin_.addParameters(nullptr)); }
    // plugin_ is built from host_, so host_ is declared first and destroyed last.
    FxInMemoryHost host_;
    LumethPlugin plugin_{host_};
};

TEST_F(LumethInstance, UIStateChangeUpdatesTheInspectorStateAndTheSelectedEntry) {
    ASSERT_TRUE(host_.hostSetValue(201, std::string(R"({"loopEnabled":true,"activeTab":1,"selectedRackEntryID":"b"})")));
    // parameterChanged gets the id and not the value, so the JSON has to be in the host before the
    // call.
    EXPECT_TRUE(plugin_.parameterChanged(201, FxTime::zero(), nullptr));
    LumethInspectorUIState state = plugin_.inspectorUIState();
    EXPECT_TRUE(state.loopEnabled);
    EXPECT_EQ(state.activeTab, 1);
    EXPECT_EQ(state.selectedRackEntryID, "b");
    EXPECT_EQ(QVInstanceStateForAPI(&host_)->selectedRackEntryID(), "b");

    // Empty text, broken JSON, a JSON array, an id of the wrong type and an empty id. None is an
    // error: the inspector state goes back to its defaults, while the selection in the shared
    // instance state keeps "b". The two therefore differ after such input.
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

    // A text flag is read past its leading blanks, sign and zeros, as the other UI state readers do.
    for (const char* text : {R"({"loopEnabled":" YES"})", R"({"loopEnabled":"+01"})"}) {
        ASSERT_TRUE(host_.hostSetValue(201, std::string(text)));
        EXPECT_TRUE(plugin_.parameterChanged(201, FxTime::zero(), nullptr)) << text;
        EXPECT_TRUE(plugin_.inspectorUIState().loopEnabled) << text;
    }
}

// A stored tab is read by the one reader the AI prompt shares: out-of-range numbers and texts and
// fractions are the Basic tab, without an out-of-range conversion on the way.
TEST_F(LumethInstance, TheActiveTabReadsAsBasicUnlessItIsOne) {
    struct Case {
        const char* state;
        std::int64_t tab;
    };
    // The number one counts whether written as 1, 1.0 or "1", but true does not. The last value is
    // the largest unsigned 64-bit integer, which would turn into -1 if cast to a signed one.
    const Case cases[] = {
        {R"({"activeTab":1})", 1},          {R"({"activeTab":"1"})", 1},  {R"({"activeTab":1.0})", 1},
        {R"({"activeTab":1e300})", 0},      {R"({"activeTab":-1e300})", 0},
        {R"({"activeTab":"99999999999999999999"})", 0},                    {R"({"activeTab":1.5})", 0},
        {R"({"activeTab":"1.5"})", 0},      {R"({"activeTab":2})", 0},    {R"({"activeTab":true})", 0},
        {R"({"activeTab":18446744073709551615})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_TRUE(host_.hostSetValue(201, std::string(c.state)));
        EXPECT_TRUE(plugin_.parameterChanged(201, FxTime::zero(), nullptr));
        EXPECT_EQ(plugin_.inspectorUIState().activeTab, c.tab);
        // inspectorMode gets the raw JSON while the plug-in gets it through the host, so this line
        // holds both routes to the same answer.
        EXPECT_EQ(LumethAIPrompt::inspectorMode(c.state), c.tab == 1 ? "Advanced" : "Basic");
    }
}

TEST_F(LumethInstance, TimelineIsParsedOncePerStateRequest) {
    QVTimeline timeline;
    timeline.lanes = {valueLane("Speed", {2.0})};
    ASSERT_TRUE(host_.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    // The count is compared with its value here, so any parse made before this point does not
    // matter.
    const std::int64_t before = plugin_.timelineParseCount();
    // The first call parses the timeline and keeps it; the second is served from what was kept.
    // pluginState below does not use the kept one, which makes two parses in all.
    ASSERT_NE(plugin_.tickTimelineFromParams(), nullptr);
    ASSERT_NE(plugin_.tickTimelineFromParams(), nullptr);
    EXPECT_EQ(plugin_.timelineParseCount(), before + 1);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin_.pluginState(state, FxTime::zero(), FxQuality::high, nullptr));
    EXPECT_EQ(plugin_.timelineParseCount(), before + 2);  // a request always reads afresh
    EXPECT_FALSE(plugin_.tickTimelineJSON());             // and forgets at its end
}

TEST_F(LumethInstance, MissingParameterRetrievalFailsTheRequest) {
    // Without the parameter APIs the timeline cannot be read. The request has to fail with an
    // error, not quietly render the defaults.
    host_.setOffersParameterAPIs(false);
    std::vector<std::uint8_t> state;
    FxError error;
    EXPECT_FALSE(plugin_.pluginState(state, FxTime::zero(), FxQuality::high, &error));
    EXPECT_EQ(error.code, 100020);
    EXPECT_EQ(error.description, "Unable to retrieve FxParameterRetrievalAPI_v6");
    // A failed request must not leave a partly written state behind.
    EXPECT_TRUE(state.empty());
}

TEST_F(LumethInstance, LinkManifestLanesAreCachedBySignature) {
    QVTimeline timeline;
    // The shader declares Amount, so the manifest offers a lane for it. That lane has to carry the
    // link expression and keyposes stored in the timeline, not just the control's default.
    QVLane code = shaderLane("Lumeth", "// #float\nuniform float Amount;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(Amount); }");
    code.codeSaveName = "Glow";
    QVLane amount = valueLane("Amount", {0.7});
    amount.linkExpression = "other.Amount";
    timeline.lanes = {code, amount};
    ASSERT_TRUE(host_.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    const auto first = plugin_.linkableLanesForManifest();
    ASSERT_TRUE(first);
    EXPECT_EQ(plugin_.linkableLanesForManifest(), first);  // the identical cached list
    // This points into the list held by first, so first has to stay alive while it is used.
    const QVLane* linked = nullptr;
    for (const QVLane& lane : *first) {
        if (lane.key == "Amount") linked = &lane;
    }
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->linkExpression, "other.Amount");
    ASSERT_EQ(linked->keyposes.size(), 1u);
    EXPECT_EQ(linked->keyposes[0].values, std::vector<double>{0.7});

    // The tickets are in parameter 203, but here it is the timeline's change that makes the
    // plug-in read them again. They are therefore stored first, and the timeline is announced
    // afterwards.
    ASSERT_TRUE(host_.hostSetValue(203, std::string(R"({"1":{"id":"t"}})")));
    EXPECT_TRUE(plugin_.parameterChanged(kQVTimelineParameterID, FxTime::zero(), nullptr));
    EXPECT_TRUE(plugin_.audioTickets().empty());  // the tickets are re-read on the main queue
    drainMainQueue();
    EXPECT_EQ(plugin_.audioTickets(), nlohmann::json::parse(R"({"1":{"id":"t"}})"));
    EXPECT_NE(plugin_.linkableLanesForManifest(), first);  // new tickets rebuild it
    // The name comes from the shader's save name. At the end of this test, when the parameters
    // cannot be read, it falls back to "Lumeth".
    EXPECT_EQ(plugin_.linkManifestDisplayName(), "Glow");
    plugin_.clearTickTimeline();

    testing::TemporaryFolder container;
    // The override has to be in place before a manifest is written, so that the file lands in the
    // temporary folder. It is declared after container and so ends before the folder goes.
    testing::ScopedEnvironment group("VANTREL_GROUP_CONTAINER", container.path().string());
    EXPECT_TRUE(plugin_.shouldPublishLinkManifestForJSON("{}"));
    EXPECT_TRUE(plugin_.shouldPublishLinkManifestForJSON("{}"));  // until it has been written
    ASSERT_TRUE(plugin_.writeLinkManifestWithClipStartSec(0.0, 0.0));
    // The write settles the text asked about last, so the same text needs no second manifest,
    // while a different one does.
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
    // Values are rounded first and clamped afterwards. Easing 7.6 becomes 8 and then 5, -0.4
    // becomes 0, and 2.5 becomes 3, halves going up. Transition 1.5 becomes 2, 9 is held at 2, and
    // 0.4 becomes 0.
    for (const Case& c : {Case{7.6, 1.5, 5, 2}, Case{-0.4, 9, 0, 2}, Case{2.5, 0.4, 3, 0}}) {
        QVTimeline timeline;
        timeline.lanes = {valueLane("Easing", {c.easing}), valueLane("Transition Mode", {c.transition})};
        LumethPluginState record;
        LumethFillPluginState(&timeline, "0", record, 0.3, 2.0, 0.0);
        EXPECT_FLOAT_EQ(record.common.progress, static_cast<float>(QVApplyEasing(c.mode, 0.3, 0.5, 0.5))) << c.easing;
        EXPECT_EQ(record.transitionMode, c.transitionMode) << c.transition;
    }
    LumethPluginState record;
    // A null timeline is valid and gives the built-in defaults. The time still follows from
    // progress and duration: 0.5 x 2 s = 1 s.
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
    timeline.lanes = {shaderLane("Lumeth", source), valueLane("uGuides", {1.0})};
    LumethPluginState record;
    LumethFillPluginState(&timeline, "0", record, 0.5, 2.0, 0.0);
    const float expected = static_cast<float>(QVApplyEasing(0, 0.5, 0.5, 0.5) * 100.0);
    // Controls take pool slots in the order the shader declares them, uP in slot 0 and uGuides in
    // slot 1, so both must exist before they are read.
    ASSERT_GE(record.poolCount, 2);
    // No keyposes: the control reads the eased progress x 100, which the model stores as a fraction.
    EXPECT_FLOAT_EQ(record.pool[0].x * 100.0f, expected);
    EXPECT_EQ(record.pool[1].x, 0.0f);             // preview-only: its default, whatever the lane holds

    // Once uP has a lane with a keypose, that value replaces the progress: 25 percent is stored as
    // 0.25.
    timeline.lanes.push_back(valueLane("uP", {25.0}));
    LumethFillPluginState(&timeline, "0", record, 0.5, 2.0, 0.0);
    EXPECT_FLOAT_EQ(record.pool[0].x, 0.25f);
}

TEST(LumethPreviewUniformName, FindsOnlyMatchingDirectiveAndType) {
    const std::string source =
        "// #bool preview=selection\nuniform bool showGuides;\n"
        "// #choice preview=active-key\nuniform int mode;\n"
        "// #choice preview=selection\nuniform int other;\n"
        "// #bool preview=selection\nuniform int wrongType;\n";
    // The number selects the kind of preview: 1 finds preview=selection and 2 finds
    // preview=active-key. The second call must skip "other", which has the right directive and
    // type but the wrong preview kind.
    EXPECT_EQ(LumethPreviewUniformName(source, 1, "bool", "bool"), "showGuides");
    EXPECT_EQ(LumethPreviewUniformName(source, 2, "choice", "int"), "mode");
    // The directive matches, but the uniform below it is an int where a bool is asked for, so
    // there is no result.
    EXPECT_FALSE(LumethPreviewUniformName("// #bool preview=selection\nuniform int x;", 1, "bool", "bool"));
    EXPECT_FALSE(LumethPreviewUniformName("", 1, "bool", "bool"));
}

TEST(LumethRackEntryIDs, FallsBackToEntryZero) {
    // No timeline still means one entry, "0", the same id under which a rack of one is written.
    EXPECT_EQ(LumethRackEntryIDs(nullptr), std::vector<std::string>{"0"});
    QVTimeline timeline;
    timeline.slotGroups["~Rack"] = {"x", "y"};
    EXPECT_EQ(LumethRackEntryIDs(&timeline), (std::vector<std::string>{"x", "y"}));
}

TEST_F(LoadedLumeth, UIStateAndNudgeHoldTheKitsDataBlobs) {
    struct Case {
        FxParameterID id;
        const char* valueClass;
    };
    for (const Case& c : {Case{200, kFxCustomTextClassName}, Case{201, "QVDataBlob"}, Case{202, "QVDataBlob"},
                          Case{9931, kFxCustomTextClassName}, Case{9932, kFxCustomTextClassName}}) {
        // The whole set is compared, so accepting a further class would fail as well.
        EXPECT_EQ(effect_->classesForCustomParameterID(c.id), std::set<std::string>{c.valueClass}) << c.id;
    }
}

TEST_F(LumethInstance, UIStateChangeAppliesTheStoredOSCVisibility) {
    QVTimeline timeline;
    timeline.lanes = {shaderLane("Lumeth", "// @osc Spin\n//   binds = uAngle\n//   primitive = rotate\n//   axes = x\n"
                                           "uniform float uAngle;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1); }")};
    // The host's timeline parameter is not set in this test, so the shader whose elements are
    // matched against the stored keys comes from this process-wide snapshot.
    QVSetProcessTimelineSnapshot(&timeline);
    ASSERT_TRUE(host_.hostSetValue(
        201, std::string(R"({"oscMasterVisible":false,"oscElements":{"uAngle":false,"uAngle.X":true,"Gone":false}})")));
    EXPECT_TRUE(plugin_.parameterChanged(201, FxTime::zero(), nullptr));
    const auto state = QVInstanceStateForAPI(&host_);
    EXPECT_FALSE(state->oscMasterVisible());
    // "uAngle.X" is stored as true, meaning visible, so it is not listed; "Gone" matches nothing
    // in the shader.
    EXPECT_EQ(state->hiddenOSCElements(), std::set<std::string>{"uAngle"});  // keys the shader lacks are ignored
    // The snapshot would otherwise remain for tests that run later in this process.
    QVSetProcessTimelineSnapshot(nullptr);
}

// An instance on a host with known timing, publishing into a container of its own.
class LumethLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin_.addParameters(nullptr));
        timing_.effectDuration = FxTime::fromSeconds(4.0);
        timing_.clipStartInProject = FxTime::fromSeconds(10.0);
        timing_.projectOffset = FxTime::fromSeconds(10.0);  // input time 1 s is project time 11 s
        host_.setTiming(timing_);
    }
    void setTimeline(const QVTimeline& timeline) {
        ASSERT_TRUE(host_.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    }
    // On failure last_ keeps the state of the previous request, because the move comes after the
    // ASSERT.
    void requestState(double seconds = 1.0) {
        std::vector<std::uint8_t> state;
        ASSERT_TRUE(plugin_.pluginState(state, FxTime::fromSeconds(seconds), FxQuality::high, nullptr));
        last_ = std::move(state);
    }
    // Another instance's manifest offering the lane "Level": 5 at its clip's start, 20 half-way,
    // 40 at its end, on a 2-second clip that starts 10 s into the project.
    static QVLinkManifest sourceManifest() {
        QVLinkManifest manifest;
        manifest.uuid = "SOURCE-1";
        manifest.clipStartSec = 10.0;
        manifest.clipDurSec = 2.0;
        QVLane level = QVLane::laneWithKey("Level", "Level");
        level.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {5.0}));
        level.insertKeypose(QVKeyPose::keyposeAtTime(0.5, {20.0}));
        level.insertKeypose(QVKeyPose::keyposeAtTime(1.0, {40.0}));
        manifest.lanes = {level};
        return manifest;
    }
    // Rebuilds the path on its own, from the container folder and the instance's UUID, so that a
    // test can look for the file or delete it without asking the plug-in.
    std::filesystem::path ownManifestPath() const {
        return container_.path() / "Links" / "Manifests" / (QVInstanceUUIDForAPI(&host_) + ".json");
    }

    // The order matters at both ends. group_ needs the folder's path, and plugin_ removes its
    // manifest when destroyed, so the folder and the environment override have to outlive it.
    testing::TemporaryFolder container_;
    testing::ScopedEnvironment group_{"VANTREL_GROUP_CONTAINER", container_.path().string()};
    FxInMemoryHost::Timing timing_;
    FxInMemoryHost host_;
    LumethPlugin plugin_{host_};
    std::vector<std::uint8_t> last_;
};

TEST_F(LumethLinks, AnInstanceThatEndsTakesItsManifestAlong) {
    // A second host and plug-in are used because plugin_ lives until the fixture ends, too late to
    // check what its destruction leaves behind.
    FxInMemoryHost host;
    host.setTiming(timing_);
    auto plugin = std::make_unique<LumethPlugin>(host);
    ASSERT_TRUE(plugin->addParameters(nullptr));
    ASSERT_TRUE(plugin->writeLinkManifestWithClipStartSec(10.0, 4.0));
    const auto manifest = container_.path() / "Links" / "Manifests" / (QVInstanceUUIDForAPI(&host) + ".json");
    ASSERT_TRUE(std::filesystem::exists(manifest));
    plugin.reset();
    EXPECT_FALSE(std::filesystem::exists(manifest));
    // The instance state is looked up by the host's address, so it is removed before this local
    // host goes out of scope.
    QVInstanceStateRemoveForAPI(&host);
}

TEST_F(LumethLinks, ManifestIsWrittenAndRepublishedOnlyWhenItsSignatureChanges) {
    QVTimeline timeline;
    QVLane code = shaderLane("Lumeth", "// #float\nuniform float Amount;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(Amount); }");
    code.codeSaveName = "Glow";
    timeline.lanes = {code, valueLane("Amount", {0.7})};
    setTimeline(timeline);
    requestState();
    ASSERT_TRUE(std::filesystem::exists(ownManifestPath()));
    auto manifest = QVLinkBus::manifestForUUID(QVInstanceUUIDForAPI(&host_));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->effectName, "Lumeth");
    EXPECT_EQ(manifest->displayName, "Glow");
    EXPECT_EQ(manifest->clipStartSec, 10.0);
    EXPECT_EQ(manifest->clipDurSec, 4.0);
    ASSERT_NE(manifest->laneWithKey("Amount"), nullptr);
    EXPECT_EQ(manifest->laneWithKey("Amount")->keyposes.at(0).values, std::vector<double>{0.7});

    // With the file deleted, a rewrite would show: if it is still missing after the next request,
    // nothing was published.
    std::filesystem::remove(ownManifestPath());
    requestState(2.0);  // another frame of the same clip: nothing to publish
    EXPECT_FALSE(std::filesystem::exists(ownManifestPath()));

    // Changing timing_ alone has no effect on host_; it has to be handed over again with
    // setTiming.
    timing_.clipStartInProject = FxTime::fromSeconds(12.0);  // the clip moved in the project
    host_.setTiming(timing_);
    requestState();
    manifest = QVLinkBus::manifestForUUID(QVInstanceUUIDForAPI(&host_));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->clipStartSec, 12.0);

    // A manifest that could not be written is written by the next request.
    const auto folder = container_.path() / "Links" / "Manifests";
    // The folder is replaced by a plain file of the same name, so no manifest can be created
    // inside it. The state request itself must still succeed, as requestState asserts.
    std::filesystem::remove_all(folder);
    { std::ofstream blocker(folder); }
    timing_.clipStartInProject = FxTime::fromSeconds(14.0);
    host_.setTiming(timing_);
    requestState();
    std::filesystem::remove(folder);
    EXPECT_FALSE(std::filesystem::exists(ownManifestPath()));
    // Nothing has changed since the request that could not write, so the file appears only if that
    // failed attempt was not recorded as published.
    requestState();
    manifest = QVLinkBus::manifestForUUID(QVInstanceUUIDForAPI(&host_));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->clipStartSec, 14.0);
}

TEST_F(LumethLinks, LinkedLaneFollowsAnotherInstancesManifestAtTheSameProjectMoment) {
    ASSERT_TRUE(QVLinkWriteManifest(sourceManifest()));
    // A file that claims to be another instance's manifest is not believed.
    QVLinkManifest impostor = sourceManifest();
    // SOURCE-2 is first written properly and then overwritten with contents that name SOURCE-1, so
    // the file name and the UUID inside it disagree. Links to SOURCE-2 must then fail.
    impostor.uuid = "SOURCE-2";
    ASSERT_TRUE(QVLinkWriteManifest(impostor));
    impostor.uuid = "SOURCE-1";
    { std::ofstream(container_.path() / "Links" / "Manifests" / "SOURCE-2.json") << QVLinkManifestToJSON(impostor); }
    struct Case {
        const char* name;
        std::string expression;
        double timelineSeconds;
        double expected;
    };
    // The source clip runs from 10 to 12 s in the project. 11 s is half-way and gives 20; 13 s is
    // held at the end value 40 and 9 s at the start value 5. Blanks around a reference are
    // ignored. Where no link can be resolved, the lane keeps its own 7.
    const Case cases[] = {
        {"half-way through the source clip", "${SOURCE-1.Level}", 11.0, 20.0},
        {"after the source clip", " ${SOURCE-1.Level} ", 13.0, 40.0},
        {"before the source clip", "${SOURCE-1.Level}", 9.0, 5.0},
        {"unpublished instance", "${MISSING.Level}", 11.0, 7.0},
        {"manifest under another name", "${SOURCE-2.Level}", 11.0, 7.0},
        {"lane the source lacks", "${SOURCE-1.Other}", 11.0, 7.0},
        {"UUID that is a path", "${../SOURCE-1.Level}", 11.0, 7.0},
        {"not a lone reference", "2 * ${SOURCE-1.Level}", 11.0, 7.0},
        {"no expression", "", 11.0, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVTimeline timeline;
        QVLane speed = valueLane("Speed", {7.0});
        speed.linkExpression = c.expression;
        timeline.lanes = {speed};
        // 0.3 is the position in this instance's own clip. Getting 20 in the first case shows that
        // a link goes by project seconds and not by that position.
        EXPECT_EQ(LumethLaneValuesForKey(&timeline, "Speed", 0.3, c.timelineSeconds, 4.0), std::vector<double>{c.expected});
    }

    QVTimeline timeline;
    QVLane speed = valueLane("Speed", {7.0});
    speed.linkExpression = "${SOURCE-1.Level}";
    timeline.lanes = {speed};
    setTimeline(timeline);
    // Input time 1 s is project time 11 s under the fixture's timing, half-way through the source
    // clip, so the speed in the state is 20.
    requestState(1.0);
    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, last_);
    EXPECT_EQ(header.first.common.speed, 20.0f);
}

TEST_F(LumethLinks, WatcherFollowsOtherInstancesOnlyAndNudgesWhenOneChanges) {
    ASSERT_TRUE(QVLinkWriteManifest(sourceManifest()));
    QVTimeline timeline;
    QVLane speed = valueLane("Speed", {1.0});
    speed.linkExpression = "${SOURCE-1.Level}";
    // Seed links to this instance's own Speed. It must not show up among the watched sources, or
    // the instance would be nudged by its own publishing.
    QVLane seed = valueLane("Seed", {1.0});
    seed.linkExpression = "${" + QVInstanceUUIDForAPI(&host_) + ".Speed}";
    timeline.lanes = {speed, seed};
    setTimeline(timeline);
    requestState();
    const auto watcher = plugin_.linkWatcher();
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->sourceNames().empty());  // the sources arrive on the main queue
    drainMainQueue();
    EXPECT_EQ(watcher->sourceNames(), std::set<std::string>{"SOURCE-1.Level"});
    // Nothing has been rewritten since the sources were set, so the first check must not report a
    // change.
    EXPECT_FALSE(watcher->checkForChanges());

    QVLinkManifest changed = sourceManifest();
    // Level, the linked lane, stays as it was. A new lane elsewhere in the source's manifest is
    // enough to count as a change.
    changed.lanes.push_back(QVLane::laneWithKey("Extra", "Extra"));
    ASSERT_TRUE(QVLinkWriteManifest(changed));
    EXPECT_TRUE(watcher->checkForChanges());
    EXPECT_EQ(QVReadCustomParamString(&host_, LumethParameterID::renderNudge), "1") << "a parameter the plug-in declares";
    // Reporting a change also makes the new contents the ones to compare with, so one rewrite
    // leads to one nudge.
    EXPECT_FALSE(watcher->checkForChanges());

    timeline.lanes = {valueLane("Speed", {1.0})};  // no links left: the same watcher, no sources
    setTimeline(timeline);
    requestState();
    // Clearing the sources is posted just as setting them was, so the watcher is looked at after
    // the drain.
    drainMainQueue();
    EXPECT_EQ(plugin_.linkWatcher(), watcher);
    EXPECT_TRUE(watcher->sourceNames().empty());

    // The instance's teardown invalidates its watcher and poller; posted work then does nothing.
    FxInMemoryHost otherHost;
    auto other = std::make_unique<LumethPlugin>(otherHost);
    ASSERT_TRUE(other->addParameters(nullptr));
    timeline.lanes = {speed};
    ASSERT_TRUE(otherHost.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(other->pluginState(state, FxTime::zero(), FxQuality::high, nullptr));
    other->setPlayheadPoller(std::make_shared<QVPlayheadPoller>(&otherHost));
    // These shared pointers keep the watcher and the poller alive after the plug-in is gone, so
    // that their state can still be examined.
    const auto otherWatcher = other->linkWatcher();
    const auto poller = other->playheadPoller();
    ASSERT_TRUE(otherWatcher);
    // Destroying the plug-in before the drain means that the blocks its state request posted run
    // when the instance no longer exists.
    other.reset();
    drainMainQueue();
    EXPECT_FALSE(otherWatcher->isValid());
    EXPECT_FALSE(otherWatcher->checkForChanges());
    poller->ensureRunning();
    EXPECT_FALSE(poller->isRunning());
}

TEST_F(LumethLinks, PlayheadPollerIsKeptRunningOnceTimingIsKnown) {
    auto poller = std::make_shared<QVPlayheadPoller>(&host_);
    // The poller has to be handed over before the state request, because it is that request which
    // posts its start.
    plugin_.setPlayheadPoller(poller);
    requestState();
    EXPECT_FALSE(poller->isRunning());  // posted, never waited for
    drainMainQueue();
    EXPECT_TRUE(poller->isRunning());
}

TEST_F(LumethLinks, TimelineChangePublishesAStampedSnapshotAndRereadsTicketsOnTheMainQueue) {
    QVTimeline timeline;
    timeline.lanes = {shaderLane("Lumeth", "// #audio\nuniform vec4 uA[1];\nvoid mainImage(out vec4 c, in vec2 p) { c = uA[0]; }"),
                      valueLane("uA", {1.0})};
    // Lane 0 has no recorded duration and gets the effect's 4 s in the snapshot; this one must
    // keep its 9 s, the sign that its keyposes were laid out for another length.
    timeline.lanes[1].lastKnownClipDuration = 9.0;  // laid out for another duration: kept
    setTimeline(timeline);
    ASSERT_TRUE(host_.hostSetValue(203, std::string(R"({"1":"ticket"})")));
    EXPECT_TRUE(plugin_.parameterChanged(kQVTimelineParameterID, FxTime::zero(), nullptr));
    const auto snapshot = QVProcessTimelineSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->lanes.at(0).lastKnownClipDuration, 4.0);
    EXPECT_EQ(snapshot->lanes.at(1).lastKnownClipDuration, 9.0);
    EXPECT_TRUE(plugin_.audioTickets().empty());
    drainMainQueue();
    EXPECT_EQ(plugin_.audioTickets(), nlohmann::json::parse(R"({"1":"ticket"})"));

    // An instance that goes away before its posted block runs is left alone.
    auto gone = std::make_unique<LumethPlugin>(host_);
    // The change posts a block, the plug-in is destroyed, and then the block runs. A block that
    // used the instance without checking that it still exists would touch freed memory here.
    EXPECT_TRUE(gone->parameterChanged(kQVTimelineParameterID, FxTime::zero(), nullptr));
    gone.reset();
    drainMainQueue();

    struct Case {
        const char* name;
        std::optional<double> laneValue;
        std::vector<double> selected;
    };
    // Rounding decides whether a source is selected, but the value is passed on as stored: 0.5
    // rounds to 1 and is returned as 0.5, while 0.4 rounds to 0, which means no source.
    for (const Case& c : {Case{"rounds to none", 0.4, {}}, Case{"rounds up to 1", 0.5, {0.5}}, Case{"source 3", 3.0, {3.0}},
                          Case{"no lane", std::nullopt, {}}}) {
        SCOPED_TRACE(c.name);
        QVTimeline audio;
        audio.lanes = {timeline.lanes[0]};
        if (c.laneValue) audio.lanes.push_back(valueLane("uA", {*c.laneValue}));
        EXPECT_EQ(LumethSelectedAudioSources(&audio), c.selected);
    }
    QVSetProcessTimelineSnapshot(nullptr);
}

TEST_F(LumethLinks, DurationLocksAndMaintainTimingAreBakedIntoTheTimeline) {
    auto keypose = [](double time, double value, QVDurationLock lock = QVDurationLock::none) {
        QVKeyPose pose = QVKeyPose::keyposeAtTime(time, {value});
        pose.durationLock = lock;
        return pose;
    };
    // Reads back what the host has stored, so it shows edits the plug-in has written and not those
    // still posted. A text that cannot be parsed makes value() throw.
    auto storedTimeline = [&] {
        return QVTimeline::timelineFromJSON(QVReadCustomParamString(&host_, kQVTimelineParameterID)).value();
    };
    // A fade laid out on a 2-second clip, its inner keyposes locked to the edges; the clip is 4 s now.
    QVTimeline timeline;
    QVLane fade = QVLane::laneWithKey("Fade", "Fade");
    // Keypose times are fractions of the clip. On 2 s, 0.25 is 0.5 s after the start and 0.75 is
    // 0.5 s before the end. On 4 s, the same distances are 0.5 / 4 = 0.125 and 1 - 0.125 = 0.875.
    for (const QVKeyPose& pose : {keypose(0.0, 0.0), keypose(0.25, 1.0, QVDurationLock::start),
                                  keypose(0.75, 1.0, QVDurationLock::end), keypose(1.0, 0.0)}) {
        fade.insertKeypose(pose);
    }
    // The recorded 2 s against the effect's 4 s is what shows that the locked keyposes have to
    // move.
    fade.lastKnownClipDuration = 2.0;
    timeline.lanes = {fade};
    setTimeline(timeline);
    const std::size_t undoSteps = host_.undoStepCount();
    requestState();
    EXPECT_EQ(storedTimeline().lanes[0].keyposes[1].time, 0.25);  // written on the main queue
    drainMainQueue();
    QVLane baked = storedTimeline().lanes[0];
    ASSERT_EQ(baked.keyposes.size(), 4u);
    EXPECT_DOUBLE_EQ(baked.keyposes[1].time, 0.125);  // still half a second from the start
    EXPECT_DOUBLE_EQ(baked.keyposes[2].time, 0.875);
    EXPECT_EQ(baked.lastKnownClipDuration, 4.0);
    // Both moved keyposes and the new duration reach the host as one write, so the user undoes
    // them in one step.
    EXPECT_EQ(host_.undoStepCount(), undoSteps + 1);
    // The stored duration now equals the effect's, so a second request must not move the keyposes
    // again or add an undo step.
    requestState();
    drainMainQueue();
    EXPECT_EQ(host_.undoStepCount(), undoSteps + 1);  // nothing left to bake

    // Maintain timing: the clip was laid out over source 0..4 s and now shows source 1..3 s.
    QVLane level = QVLane::laneWithKey("Level", "Level");
    for (const QVKeyPose& pose : {keypose(0.0, 0.0), keypose(0.5, 10.0), keypose(1.0, 20.0)}) level.insertKeypose(pose);
    timeline.lanes = {level};
    setTimeline(timeline);
    // The reference records the part of the source the keyposes were laid out for. It is kept in
    // the UI state parameter, apart from the timeline.
    ASSERT_TRUE(host_.hostSetValue(
        201, std::string(R"({"maintainTimingEnabled":true,"maintainTimingReference":{"sourceIn":0,"duration":4}})")));
    timing_.clipSourceIn = FxTime::fromSeconds(1.0);
    timing_.effectDuration = FxTime::fromSeconds(2.0);
    host_.setTiming(timing_);
    requestState();
    drainMainQueue();
    const QVLane retimed = storedTimeline().lanes[0];
    bool middleKept = false;
    // The middle keypose lay at 0.5 x 4 s = source 2 s. In the new range from 1 to 3 s that is (2
    // - 1) / 2 = 0.5 again. The loop searches for it because the edges, whose source moments now
    // fall outside the clip, may change the number of keyposes.
    for (const QVKeyPose& pose : retimed.keyposes) {
        middleKept = middleKept || (pose.values == std::vector<double>{10.0} && pose.time == 0.5);  // source 2 s
    }
    EXPECT_TRUE(middleKept);
    const auto uiState = nlohmann::json::parse(QVReadCustomParamString(&host_, 201));
    // The reference has to move on to the new range together with the keyposes, or the next
    // request would shift them a second time; the unchanged undo count below confirms that it does
    // not.
    EXPECT_EQ(uiState["maintainTimingReference"], (nlohmann::json{{"sourceIn", 1.0}, {"duration", 2.0}}));
    const std::size_t afterMaintain = host_.undoStepCount();
    requestState();
    drainMainQueue();
    EXPECT_EQ(host_.undoStepCount(), afterMaintain);
}

TEST_F(LumethLinks, TicketsFollowThePublishedSourcesAndMissingOnesAskForARepublish) {
    // This one record serves as the published source on disk, as the input for its key and as the
    // input for the expected ticket, so the three cannot drift apart.
    const nlohmann::json drums = {
        {"id", "drums-p"}, {"name", "Drums"}, {"projectName", "P"}, {"identityVersion", 2}, {"clipKeys", {"k1", "k2"}}};
    const auto sources = container_.path() / "Pallix" / "Sources";
    std::filesystem::create_directories(sources);
    std::ofstream(sources / "manifest.json") << nlohmann::json::array({drums}).dump();
    const double drumsKey = QVPallixSourceKeyForSource(drums);
    ASSERT_GT(drumsKey, 0.0);
    // Leaves a request for drums pending although the source is there, so the test can see it
    // withdrawn.
    ASSERT_TRUE(QVPallixWriteRepublishRequest({{"sourceKey", drumsKey}}));  // published again since

    // Three audio controls: a published source, one that is gone but has a ticket, one with neither.
    QVTimeline timeline;
    timeline.lanes = {shaderLane("Lumeth", "// #audio\nuniform vec4 uA[1];\n// #audio\nuniform vec4 uB[1];\n"
                                           "// #audio\nuniform vec4 uC[1];\nvoid mainImage(out vec4 c, in vec2 p) { c = uA[0]; }"),
                      valueLane("uA", {drumsKey}), valueLane("uB", {42.0}), valueLane("uC", {43.0})};
    setTimeline(timeline);
    // Key 42 has a ticket but no published source, so the ticket is what a republish request can
    // be made from. Key 43 has neither and must produce no ticket and no request.
    const nlohmann::json gone = {{"sourceKey", 42}, {"sourceName", "Old"}};
    ASSERT_TRUE(host_.hostSetValue(203, nlohmann::json{{"42", gone}}.dump()));
    EXPECT_TRUE(plugin_.parameterChanged(kQVTimelineParameterID, FxTime::zero(), nullptr));
    drainMainQueue();

    const auto tickets = nlohmann::json::parse(QVReadCustomParamString(&host_, 203));
    // Tickets are filed under the source key written as a whole number, so the double is rounded
    // before it becomes text.
    const std::string drumsEntry = std::to_string(std::llround(drumsKey));
    EXPECT_EQ(tickets, (nlohmann::json{{"42", gone}, {drumsEntry, QVPallixTicketForSource(drums).value()}}));
    EXPECT_EQ(tickets[drumsEntry]["sourceName"], "Drums");
    EXPECT_EQ(plugin_.audioTickets(), tickets);
    EXPECT_EQ(QVPallixPendingRepublishRequests(), std::vector<nlohmann::json>{gone});  // drums' request withdrawn
    EXPECT_EQ(QVPallixTicketClipKeys(tickets[drumsEntry]), (std::vector<std::string>{"k1", "k2"}));

    // The tickets in the host already match the published sources, so handling the same change
    // again must not add an undo step.
    const std::size_t undoSteps = host_.undoStepCount();
    EXPECT_TRUE(plugin_.parameterChanged(kQVTimelineParameterID, FxTime::zero(), nullptr));
    drainMainQueue();
    EXPECT_EQ(host_.undoStepCount(), undoSteps);  // unchanged tickets are not written

    // The audio controls offer the published analyses once the plug-in is registered.
    struct Registrar : FxPrincipalRegistrar {
        void registerPrincipalClass(FxPlugInDescription) override {}
    } registrar;
    // Registering also installs the provider of published sources that LumethAvailableLanes draws
    // on, so a registrar that does nothing is enough here.
    LumethRegisterPrincipalClass(registrar);
    bool offered = false;
    for (const QVLane& lane : LumethAvailableLanes(timeline.lanes[0].codeString, nlohmann::json::object(), nullptr)) {
        // Labels and values are parallel lists, and the loop stops at the shorter one. A choice is
        // labelled with source name and project name, "Drums - P", and its value is the source key
        // that a lane stores.
        for (std::size_t i = 0; i < lane.choiceLabels.size() && i < lane.choiceValues.size(); ++i) {
            offered = offered || (lane.choiceLabels[i] == "Drums - P" && lane.choiceValues[i] == drumsKey);
        }
    }
    EXPECT_TRUE(offered);
    // The provider belongs to the process, so it is cleared to keep later tests from being offered
    // published sources.
    LumethSetPublishedAudioSourcesProvider(nullptr);
}

}  // namespace
}  // namespace vantrel
