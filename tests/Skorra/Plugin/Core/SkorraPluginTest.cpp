/*
 * Drives the plug-in in two ways: as an instance on an in-memory host, where parameter changes,
 * state and render calls are made directly, and as a built module in an effect host, whose
 * rendered frames are checked pixel by pixel. Inspector calls run from the main queue, so tests
 * drain it before reading what was recorded. Layers are stored as text in parameter 211, packed by
 * pluginState behind a 48-byte header, and handed to renderDestinationImage in that form. One
 * further test covers drawing the source tile without any layers.
 */
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"

#include <gtest/gtest.h>

#include <array>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Hosts/FxHost/FxHostError.hpp"
#include "Hosts/FxHost/FxPlugInLibrary.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerDescription.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

// Records what the plug-in tells the inspector, in order.
class RecordingInspector final : public SkorraInspectorHooks {
public:
    explicit RecordingInspector(SkorraPlugin& plugin) : plugin_(plugin) {}
    std::vector<std::string> calls;
    std::optional<std::string> selected;
    // Captured inside restoreSelectedLayerIDs, since the plug-in's flag is down again by the time
    // a test can look.
    bool restoringDuringRestore = false;

    void setLoopEnabled(bool enabled) override { calls.push_back("loop " + std::to_string(enabled)); }
    void setActiveTab(std::int64_t tab) override { calls.push_back("tab " + std::to_string(tab)); }
    void setAutoSelect(bool enabled) override { calls.push_back("autoSelect " + std::to_string(enabled)); }
    void setGridEnabled(bool enabled, bool adaptive, std::int64_t spacing, bool snap) override {
        calls.push_back("grid " + std::to_string(enabled) + std::to_string(adaptive) + " " + std::to_string(spacing) +
                        " " + std::to_string(snap));
    }
    void setToolbarTool(std::int64_t tool, double x, double y) override {
        calls.push_back("tool " + std::to_string(tool) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void restoreSelectedLayerIDs(const std::optional<std::vector<std::string>>& ids,
                                 const std::optional<std::string>& primary) override {
        restoringDuringRestore = plugin_.restoringSelection();
        // 99 stands for an absent list, as opposed to an empty one, which would record 0. A dash
        // stands for an absent primary layer.
        calls.push_back("restore " + std::to_string(ids ? ids->size() : 99) + " " + primary.value_or("-"));
        // Keeps resolvedSelectedLayerID in step with the restore; without a primary the earlier
        // selection stands.
        if (primary) selected = primary;
    }
    std::optional<std::string> resolvedSelectedLayerID() override { return selected; }
    void reloadLayerList() override { calls.push_back("reload"); }
    void setOSCDefaultsScope(const std::string& scope) override { calls.push_back("scope " + scope); }

private:
    // Not owned. It is read during a restore, so the plug-in has to be alive then.
    SkorraPlugin& plugin_;
};

// Gives each test a fresh host and a plug-in whose parameters are already registered.
class SkorraPluginInstance : public ::testing::Test {
protected:
    void SetUp() override {
        FxError error;
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a
        // half-registered plug-in.
        ASSERT_TRUE(plugin_.addParameters(&error)) << error.description;
    }

    // Stores the text on the host before reporting the change, because the report carries just the
    // parameter's ID and the plug-in has to read the value itself. The queue is drained before
    // returning, so callers can inspect the outcome at once.
    void changeUIState(const std::string& text) {
        ASSERT_TRUE(host_.hostSetValue(SkorraParameterID::uiState, text));
        EXPECT_TRUE(plugin_.parameterChanged(SkorraParameterID::uiState, FxTime::zero(), nullptr));
        drainMainQueue();
    }

    // Has to stay declared before plugin_, which is built on it. Members are destroyed in reverse
    // order, so the host outlives the plug-in.
    FxInMemoryHost host_;
    SkorraPlugin plugin_{host_};
};

TEST_F(SkorraPluginInstance, DeclaresPropertiesParametersAndValueClasses) {
    nlohmann::json first, second;
    ASSERT_TRUE(plugin_.properties(first, nullptr));
    ASSERT_TRUE(plugin_.properties(second, nullptr));
    EXPECT_EQ(first, (nlohmann::json{{"MayRemapTime", true}, {"PixelTransformSupport", 3}, {"VariesWhenParamsAreStatic", true}}));
    EXPECT_EQ(first, second);

    std::vector<FxParameterID> ids;
    for (const auto& definition : host_.definitions()) ids.push_back(definition.parameterID);
    // Compared as a list, so the order of registration counts too, with the layer parameter 211
    // last.
    EXPECT_EQ(ids, (std::vector<FxParameterID>{200, 201, 202, 9931, 9932, 211}));
    EXPECT_EQ(host_.definition(211)->kind, FxParameterKind::custom);
    EXPECT_EQ(host_.definition(211)->name, "");
    EXPECT_EQ(host_.definition(211)->flags, FxParameterFlags::notAnimatable);
    EXPECT_EQ(QVReadCustomParamString(&host_, kQVMotionBlurParameterID), kSkorraMotionBlurDefaultJSON);

    for (FxParameterID id : {201u, 202u, 211u}) {
        EXPECT_EQ(plugin_.classesForCustomParameterID(id), std::set<std::string>{"QVDataBlob"}) << id;
    }
    // IDs that hold no data blob get the custom text class, and so does 5, which is not registered
    // at all.
    for (FxParameterID id : {200u, 9931u, 9932u, 5u}) {
        EXPECT_EQ(plugin_.classesForCustomParameterID(id), std::set<std::string>{kFxCustomTextClassName}) << id;
    }
}

TEST(SkorraPlugin, AKitFailureAddsNoLayerParameter) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kQVTimelineParameterID);  // the kit's own parameter is then refused
    SkorraPlugin plugin(host);
    FxError error;
    EXPECT_FALSE(plugin.addParameters(&error));
    // 211 is added last, so stopping at the refused timeline parameter leaves it undefined.
    EXPECT_FALSE(host.definition(211));
}

TEST_F(SkorraPluginInstance, AnEmptyUIStateGivesTheInspectorItsDefaults) {
    auto inspector = std::make_shared<RecordingInspector>(plugin_);
    plugin_.setInspectorView(inspector);
    changeUIState("");
    EXPECT_EQ(SkorraUIStateSnapshot(), "");
    // Empty text still runs the whole sequence. Auto-select is on; the grid is off but adaptive,
    // with spacing 10 and no snapping; the tool has no position, given as -1; the selection list
    // is absent. With no layer selected the scope is the raster one.
    EXPECT_EQ(inspector->calls, (std::vector<std::string>{"loop 0", "tab 0", "autoSelect 1", "grid 01 10 0",
                                                          "tool 0 -1.000000 -1.000000", "restore 99 -",
                                                          "scope Skorra.raster"}));
    // Applying the UI state creates the instance state even when the text is empty, with the
    // controls visible and no layer having its own elements.
    const auto state = QVInstanceStateForAPI(&host_);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->oscMasterVisible());
    EXPECT_EQ(state->oscElementsByOwner(), nlohmann::json::object());
}

TEST_F(SkorraPluginInstance, AppliesTheUIStateInOrderAndTheSelectedLayersElements) {
    QVBezierPath layer;
    layer.layerID = "L1";
    layer.strokeEnabled = true;
    // L1 has to be in the layer parameter before the UI state selects it, so that the selection
    // refers to a layer that exists when the change is applied.
    ASSERT_TRUE(host_.hostSetValue(211, SkorraParameterTextFromLayerPaths(std::vector<QVBezierPath>{layer})));
    auto inspector = std::make_shared<RecordingInspector>(plugin_);
    plugin_.setInspectorView(inspector);
    changeUIState(R"({"loopEnabled":true,"activeTab":1,"gridEnabled":true,"gridSpacing":0,"tool":2,
                      "miniToolbarPos":[0.5,0.25,1],"oscMasterVisible":false,"selectedLayerIDs":["L1"],
                      "selectedLayerID":"L1","oscElementsByLayer":{"L1":{"Scale":false,"Points":true}}})");
    // A spacing of 0 is passed on as 0 and not replaced by the default 10. The toolbar position in
    // the text has three numbers, and the tool arrives with -1, -1 as if none were given.
    // autoSelect is missing from the text and keeps its default of 1.
    EXPECT_EQ(inspector->calls, (std::vector<std::string>{"loop 1", "tab 1", "autoSelect 1", "grid 11 0 0",
                                                          "tool 2 -1.000000 -1.000000", "restore 1 L1",
                                                          "scope Skorra.vector"}));
    EXPECT_TRUE(inspector->restoringDuringRestore);
    EXPECT_FALSE(plugin_.restoringSelection());
    // Shared with the plug-in: the same pointer shows the second UI state below without being
    // fetched again.
    const auto state = QVInstanceStateForAPI(&host_);
    EXPECT_FALSE(state->oscMasterVisible());
    // An element is hidden when its entry is false. Points is true in the entry and therefore not
    // in the set.
    EXPECT_EQ(state->hiddenOSCElements(), std::set<std::string>{"Scale"}) << "the layer's own entry";

    // Without an entry the vector defaults apply: only points and corners show (the rings as a
    // whole with all three of their axes).
    changeUIState(R"({"selectedLayerID":"L1"})");
    EXPECT_EQ(state->hiddenOSCElements(), (std::set<std::string>{"Anchor", "Path", "Position", "Rotation", "Rotation.X",
                                                                 "Rotation.Y", "Rotation.Z", "Scale"}));
}

TEST_F(SkorraPluginInstance, DispatchesOtherParameterChanges) {
    auto inspector = std::make_shared<RecordingInspector>(plugin_);
    plugin_.setInspectorView(inspector);
    EXPECT_TRUE(plugin_.parameterChanged(211, FxTime::zero(), nullptr));
    EXPECT_TRUE(plugin_.parameterChanged(202, FxTime::zero(), nullptr));
    EXPECT_TRUE(plugin_.parameterChanged(200, FxTime::zero(), nullptr));
    drainMainQueue();
    // Three changes were reported but just one reload is recorded: 202 and 200 are accepted
    // without telling the inspector anything.
    EXPECT_EQ(inspector->calls, std::vector<std::string>{"reload"});
    EXPECT_FALSE(QVInstanceStateForAPI(&host_)) << "only the UUID bookkeeping for 200 and 202";

    QVTimeline timeline;
    timeline.lanes = {QVLane::laneWithKey("Opacity", "Opacity")};
    FxInMemoryHost::Timing timing;
    timing.effectDuration = FxTime::fromSeconds(8);
    // The lane is made without a clip duration, so the 8.0 expected below comes from this timing,
    // which must be in place before the change is reported.
    host_.setTiming(timing);
    ASSERT_TRUE(host_.hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    EXPECT_TRUE(plugin_.parameterChanged(kQVTimelineParameterID, FxTime::zero(), nullptr));
    // Read without draining the main queue: the timeline is published during parameterChanged
    // itself, unlike the calls to the inspector.
    const auto published = QVProcessTimelineSnapshot();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->lanes[0].lastKnownClipDuration, 8.0) << "stamped with the clip's duration";

    // Changes reported after the inspector closed, or for an instance that is gone, do nothing.
    plugin_.setInspectorView({});
    inspector.reset();
    EXPECT_TRUE(plugin_.parameterChanged(211, FxTime::zero(), nullptr));
    drainMainQueue();
}

TEST(SkorraPlugin, InstanceGoneBeforeItsQueuedWorkRuns) {
    FxInMemoryHost host;
    // Held by pointer so that it can be destroyed between queuing and draining, while the host
    // lives on to be asked for its instance state.
    auto plugin = std::make_unique<SkorraPlugin>(host);
    ASSERT_TRUE(plugin->addParameters(nullptr));
    EXPECT_TRUE(plugin->parameterChanged(SkorraParameterID::uiState, FxTime::zero(), nullptr));
    plugin.reset();
    drainMainQueue();
    // Applying the UI state would have created an instance state, so its absence shows that the
    // queued work did nothing.
    EXPECT_FALSE(QVInstanceStateForAPI(&host));
}

// A 64 x 36 clip, red above its middle and blue below.
FxHostImage twoToneClip() {
    // The buffer starts zero-filled, so green stays 0 and the loop writes just red, blue and
    // alpha.
    FxHostImage image{64, 36, std::vector<std::uint8_t>(64 * 36 * 4)};
    for (std::uint32_t y = 0; y < 36; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t* p = &image.rgba[(y * 64 + x) * 4];
            p[0] = y < 18 ? 255 : 0;
            p[2] = y < 18 ? 0 : 255;
            p[3] = 255;
        }
    }
    return image;
}

// Returns the four RGBA bytes of one pixel. The caller keeps x and y inside the image; rows are
// counted from the top.
std::array<std::uint8_t, 4> pixelAt(const FxHostImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.rgba[(y * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(SkorraPlugin, TheModuleDrawsStrokesOverTheClip) {
    // The plug-in now comes from the built module and is reached through the host alone, so
    // parameters are set as text by their ID.
    auto library = FxPlugInLibrary::load(SKORRA_PLUGIN_MODULE);
    FxEffectHost::Settings settings;
    settings.width = 64;
    settings.height = 36;
    FxEffectHost host(library, "SkorraPlugin", settings);
    EXPECT_EQ(host.properties()["PixelTransformSupport"], 3);
    // A white stroke 4 pixels wide along the upper quarter line, from x 16 to 48.
    QVBezierPath stroke;
    stroke.setLinearPositions(std::vector<QVFloat2>{{0.25f, 0.25f}, {0.75f, 0.25f}}, false);
    stroke.strokeWidth = 4.0f;
    const std::vector<QVBezierPath> layers{stroke};
    host.setParameterFromText("211", SkorraParameterTextFromLayerPaths(layers));
    FxStillFrameSource clip(twoToneClip());
    // The first pass uses the blur parameter's default and so has to come before the one that
    // turns blur off, as the host keeps the value. A stroke that stands still must look the same
    // either way.
    for (const bool blur : {true, false}) {
        SCOPED_TRACE(blur ? "sampled motion blur" : "no motion blur");
        if (!blur) host.setParameterFromText("9932", R"({"enabled":false})");
        const FxHostImage frame = host.renderFrame(FxTime::fromSeconds(0.5), clip);
        ASSERT_EQ(frame.width, 64u);
        // The line lies at 0.25 * 36 = 9 and its 4 pixels cover rows 7 to 10, so (32, 9) is well
        // inside, while rows 2 and 33 are clear of it.
        const auto onStroke = pixelAt(frame, 32, 9);
        EXPECT_GE(onStroke[0], 250);
        EXPECT_GE(onStroke[1], 250);
        EXPECT_GE(onStroke[2], 250);
        EXPECT_EQ(pixelAt(frame, 32, 2), (std::array<std::uint8_t, 4>{255, 0, 0, 255})) << "the clip, upright";
        EXPECT_EQ(pixelAt(frame, 32, 33), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
        EXPECT_EQ(pixelAt(frame, 5, 9), (std::array<std::uint8_t, 4>{255, 0, 0, 255})) << "beside the stroke";
    }
}

TEST(SkorraPlugin, TheModuleDrawsPicturesAndSkipsOnesItCannotRead) {
    testing::TemporaryFolder folder;
    testing::writeFlatPng(folder / "white.png", 4, 4, {255, 255, 255, 255});
    auto library = FxPlugInLibrary::load(SKORRA_PLUGIN_MODULE);
    FxEffectHost::Settings settings;
    settings.width = 64;
    settings.height = 36;
    FxEffectHost host(library, "SkorraPlugin", settings);
    host.setParameterFromText("9932", R"({"enabled":false})");
    // A green-tinted picture on the left of the upper half; an unreadable one on the right.
    auto picture = [](const std::filesystem::path& path, float left) {
        QVBezierPath layer;
        layer.isImage = true;
        layer.imagePath = path.string();
        layer.shape = QVShape{QVShape::Kind::rect, {left, 0.1f}, {left + 0.25f, 0.4f}};
        layer.strokeEnabled = false;
        layer.fillEnabled = true;
        // The fill tints the picture by multiplying its colours. Green is left at its default, so
        // white comes out as (0, 255, 0).
        layer.fillR = 0.0f;
        layer.fillB = 0.0f;
        return layer;
    };
    // gone.png is never written to the folder, which makes it the picture that cannot be read.
    const std::vector<QVBezierPath> layers{picture(folder / "white.png", 0.1f), picture(folder / "gone.png", 0.6f)};
    host.setParameterFromText("211", SkorraParameterTextFromLayerPaths(layers));
    FxStillFrameSource clip(twoToneClip());
    const FxHostImage frame = host.renderFrame(FxTime::fromSeconds(0.5), clip);
    // Column 14 is 0.22 of the width, inside the first picture's 0.1 to 0.35, and row 9 is 0.25 of
    // the height, inside 0.1 to 0.4. Column 46 is 0.72, inside the second picture's 0.6 to 0.85.
    EXPECT_EQ(pixelAt(frame, 14, 9), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(frame, 46, 9), (std::array<std::uint8_t, 4>{255, 0, 0, 255})) << "the clip shows through";
}

TEST(SkorraPlugin, MotionBlurSmearsALayerMovingRightAlongXOnly) {
    auto library = FxPlugInLibrary::load(SKORRA_PLUGIN_MODULE);
    FxEffectHost::Settings settings;
    settings.width = 64;
    settings.height = 36;
    // With a clip of one second, times in seconds and fractions of the clip are the same numbers.
    settings.durationSeconds = 1.0;
    FxEffectHost host(library, "SkorraPlugin", settings);
    // A vertical white stroke sweeping right across most of the picture between 0.45 s and 0.55 s,
    // about 8 pixels per 180-degree shutter at 30 frames per second.
    nlohmann::json description = {{"layers", {{{"points", {{0.5, 0.2}, {0.5, 0.8}}},
                                               {"stroke", {{"width", 4}}},
                                               {"lanes", {{"Position", {{0.45, 0.1, 0.5}, {0.55, 0.9, 0.5}}}}}}}}};
    // A Position entry is a time followed by x and y. The sweep covers 0.8 of 64 pixels, 51.2, in
    // 0.1 s, which makes about 8.5 pixels in the 1/60 s that the shutter is open.
    host.setParameterFromText("211", SkorraParameterTextFromLayerPaths(SkorraLayersFromDescription(description)));
    FxHostImage black{64, 36, std::vector<std::uint8_t>(64 * 36 * 4, 0)};
    // Index 3 is the first alpha byte and every fourth one after it is alpha too, so the picture
    // becomes opaque black.
    for (std::size_t i = 3; i < black.rgba.size(); i += 4) black.rgba[i] = 255;
    FxStillFrameSource clip(black);
    // How many pixels of a row the stroke touches, and how bright they add up to.
    struct Spread {
        int touched = 0;
        int total = 0;
    };
    auto spread = [](const FxHostImage& frame, std::uint32_t y) {
        Spread out;
        for (std::uint32_t x = 0; x < 64; ++x) {
            // The stroke is white on black, so red alone stands for brightness. Values up to 8 do
            // not count as touched but still go into the total.
            const std::uint8_t value = pixelAt(frame, x, y)[0];
            if (value > 8) ++out.touched;
            out.total += value;
        }
        return out;
    };
    // The sharp frame is the reference for both techniques, so it is rendered before blur is
    // turned on.
    host.setParameterFromText("9932", R"({"enabled":false})");
    const FxHostImage still = host.renderFrame(FxTime::fromSeconds(0.5), clip);
    // The stroke runs from 0.2 to 0.8 of the height, rows 7.2 to 28.8. Row 18 crosses its middle,
    // away from the ends.
    const Spread sharp = spread(still, 18);
    EXPECT_LE(sharp.touched, 6) << "4 pixels wide with antialiased edges";
    for (const char* technique : {"velocity reconstruction", "sampled"}) {
        SCOPED_TRACE(technique);
        // The first letter picks the technique: v gives 0, anything else 1.
        host.setParameterFromText("9932", std::string(technique)[0] == 'v'
                                              ? R"({"enabled":true,"technique":0})"
                                              : R"({"enabled":true,"technique":1})");
        const FxHostImage frame = host.renderFrame(FxTime::fromSeconds(0.5), clip);
        const Spread blurred = spread(frame, 18);
        // A smear of about 8 pixels has to widen the row by at least 5, which leaves room for
        // faint ends that stay below the threshold.
        EXPECT_GE(blurred.touched, sharp.touched + 5) << "the stroke is smeared along its motion";
        EXPECT_NEAR(blurred.total, sharp.total, sharp.total / 5) << "smearing spreads the same light";
        // Along y nothing moves: the rows beyond the stroke's ends stay black.
        for (const std::uint32_t y : {2u, 3u, 33u}) EXPECT_EQ(spread(frame, y).touched, 0) << "row " << y;
        EXPECT_EQ(spread(still, 3).touched, 0);
    }
}

TEST_F(SkorraPluginInstance, ATrimRebalancesDurationLockedLayersInOneUndoStep) {
    // The second "Position" keypose sits 5 s after the start of the 10-second clip the lane was
    // laid out for, and is locked there.
    QVBezierPath layer;
    layer.setLinearPositions(std::vector<QVFloat2>{{0.2f, 0.2f}, {0.8f, 0.8f}}, false);
    QVLane lane = QVLane::laneWithKey("Position", "Position");
    lane.valueType = kQVValueTypePosition;
    lane.lastKnownClipDuration = 10.0;
    // Keypose times are fractions of the clip, so 0.5 of 10 s is 5 s. On a clip of 20 s the same
    // moment is 5 / 20 = 0.25, the value expected further down.
    lane.keyposes = {QVKeyPose::keyposeAtTime(0.0, {0.2, 0.5}), QVKeyPose::keyposeAtTime(0.5, {0.8, 0.5})};
    lane.keyposes[1].durationLock = QVDurationLock::start;
    QVTimeline timeline;
    timeline.lanes = {lane};
    // The lane is kept in the layer's own animation text, so it reaches the plug-in through the
    // layer parameter and not through the timeline parameter.
    layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    ASSERT_TRUE(host_.hostSetValue(SkorraParameterID::layers,
                                   SkorraParameterTextFromLayerPaths(std::vector<QVBezierPath>{layer})));
    // Reads and parses the parameter afresh at each call, because the plug-in writes retimed
    // layers back as new text.
    auto lockedKeyposeTime = [&] {
        const auto text = std::get<std::string>(*host_.valueAt(SkorraParameterID::layers, FxTime::zero()));
        const auto layers = SkorraLayerPathsFromParameterText(text);
        return QVTimeline::timelineFromJSON(layers.at(0).animationJSON)->laneWithKey("Position")->keyposes.at(1).time;
    };
    // The clip is now 20 seconds long.
    FxInMemoryHost::Timing timing;
    timing.effectDuration = FxTime::fromSeconds(20.0);
    timing.frameDuration = FxTime::fromSeconds(1.0 / 30.0);
    host_.setTiming(timing);
    // Counted after the setup, so that just the steps added by the plug-in are measured.
    const std::size_t steps = host_.undoStepCount();
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin_.pluginState(state, FxTime::fromSeconds(1.0), FxQuality::high, nullptr));
    // The queued work has to run before the retimed layers can be read back from the host.
    drainMainQueue();
    EXPECT_NEAR(lockedKeyposeTime(), 0.25, 1e-9) << "still 5 s from the start";
    EXPECT_EQ(host_.undoStepCount(), steps + 1);
    // Settled: the next frames retime nothing and add no undo step.
    ASSERT_TRUE(plugin_.pluginState(state, FxTime::fromSeconds(2.0), FxQuality::high, nullptr));
    drainMainQueue();
    // Retiming again from the old length of 10 s would take 0.25 for 2.5 s and move the keypose to
    // 0.125, so the length recorded in the lane has to change together with its keyposes.
    EXPECT_NEAR(lockedKeyposeTime(), 0.25, 1e-9);
    EXPECT_EQ(host_.undoStepCount(), steps + 1);
}

TEST_F(SkorraPluginInstance, StateCarriesTheLayersAndTheRenderNeedsSurfaces) {
    QVBezierPath stroke;
    stroke.setLinearPositions(std::vector<QVFloat2>{{0.1f, 0.1f}, {0.9f, 0.9f}}, false);
    const std::vector<QVBezierPath> layers{stroke};
    ASSERT_TRUE(host_.hostSetValue(SkorraParameterID::layers, SkorraParameterTextFromLayerPaths(layers)));
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin_.pluginState(state, FxTime::fromSeconds(0.5), FxQuality::high, nullptr));
    // 48 bytes would be the header alone. This must be fatal, because subspan below requires an
    // offset within the data.
    ASSERT_GT(state.size(), 48u);
    const auto decoded = QVBezierPath::pathsFromBlob(std::span(state).subspan(48));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 1u);

    // Neither the destination nor the sources bring a texture, while the state is a valid one, so
    // the error has to be about the surfaces.
    FxImageTile destination;
    FxError error;
    EXPECT_FALSE(plugin_.renderDestinationImage(destination, {}, state, FxTime::fromSeconds(0.5), &error));
    EXPECT_EQ(error.code, FxErrorCode::missingSurface);
    EXPECT_EQ(error.description, "No source/destination IOSurface");
}

// A square tile of one colour on the GPU, as the host hands it over.
FxImageTile solidTile(GPUDevice& device, std::uint32_t size, std::array<std::uint8_t, 4> colour) {
    FxImageTile tile;
    // Image and tile bounds are equal: the tile covers the whole image and no offset comes into
    // play.
    tile.imagePixelBounds = tile.tilePixelBounds = FxRect{0, 0, int(size), int(size)};
    tile.surfacePixelFormat = FxSurfacePixelFormat::bgra8;
    tile.deviceRegistryID = device.registryID();
    // Both usages are set so that a tile can serve as the source of a render or as its
    // destination.
    tile.texture = device.makeTexture({size, size, GPUPixelFormat::rgba8Unorm,
                                       GPUTextureUsage::renderTarget | GPUTextureUsage::shaderRead, 1});
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < size * size; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
    tile.texture->replaceRegion({0, 0, size, size}, pixels.data(), size * 4);
    return tile;
}

TEST_F(SkorraPluginInstance, ARenderWhosePipelinesCannotBeMadeSaysSoNotThatASurfaceIsMissing) {
    auto device = GPUDevice::systemDefault();
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin_.pluginState(state, FxTime::fromSeconds(0.5), FxQuality::high, nullptr));
    FxImageTile destination = solidTile(*device, 4, {0, 0, 0, 255});
    // Both tiles have real textures, so the render gets past the surface check and fails
    // afterwards, when it needs pipelines for this ID.
    destination.deviceRegistryID = device->registryID() + 1000;  // a GPU the render cannot reach
    FxError error;
    EXPECT_FALSE(plugin_.renderDestinationImage(destination, {solidTile(*device, 4, {200, 0, 0, 255})}, state,
                                                FxTime::fromSeconds(0.5), &error));
    EXPECT_EQ(error.code, FxErrorCode::renderFailed);
    EXPECT_EQ(error.description, "The drawing could not be rendered: the GPU could not prepare it.");
}

TEST(SkorraRenderSourceTileAlone, DrawsTheClipWhereTheLayersCouldNotBeDrawn) {
    auto device = GPUDevice::systemDefault();
    const FxImageTile source = solidTile(*device, 4, {200, 0, 0, 255});
    // Starts out green, so a source that was not drawn, or was merely blended in, would show in
    // the green channel.
    const FxImageTile destination = solidTile(*device, 4, {0, 200, 0, 255});
    const SkorraRenderPipelines pipelines = SkorraBuildRenderPipelines(device->registryID(), GPUPixelFormat::rgba8Unorm);
    const SkorraImageGeometry image{4, 4, 0, 0};
    // Each of these two calls lacks one thing it needs, first a source tile and then the
    // pipelines, and reports that by returning false.
    EXPECT_FALSE(SkorraRenderSourceTileAlone(destination, {}, pipelines, image));
    EXPECT_FALSE(SkorraRenderSourceTileAlone(destination, {source}, SkorraRenderPipelines{}, image));
    ASSERT_TRUE(SkorraRenderSourceTileAlone(destination, {source}, pipelines, image));
    std::vector<std::uint8_t> pixels(4 * 4 * 4);
    destination.texture->getBytes(pixels.data(), 4 * 4, {0, 0, 4, 4});
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Source and destination are both 8-bit and of equal size, so 200 has to come back
        // exactly, without a tolerance.
        EXPECT_EQ(pixels[i], 200) << i;
        EXPECT_EQ(pixels[i + 1], 0) << i;
    }
}

TEST_F(SkorraPluginInstance, TheRenderFeedsAListeningMiniViewerTheClip) {
    auto device = GPUDevice::systemDefault();
    const std::uint32_t size = 4;
    auto tile = [&](std::uint8_t red, GPUTextureUsage usage) {
        FxImageTile t;
        t.imagePixelBounds = t.tilePixelBounds = FxRect{0, 0, int(size), int(size)};
        t.surfacePixelFormat = FxSurfacePixelFormat::bgra8;
        t.deviceRegistryID = device->registryID();
        // The same moment as the one passed to the state and render calls below.
        t.mediaTime = FxTime::fromSeconds(0.5);
        t.texture = device->makeTexture({size, size, GPUPixelFormat::rgba8Unorm, usage, 1});
        const std::vector<std::uint8_t> pixels = [&] {
            std::vector<std::uint8_t> p;
            for (std::uint32_t i = 0; i < size * size; ++i) p.insert(p.end(), {red, 0, 0, 255});
            return p;
        }();
        t.texture->replaceRegion({0, 0, size, size}, pixels.data(), size * 4);
        return t;
    };
    const std::vector<FxImageTile> sources{tile(200, GPUTextureUsage::shaderRead)};
    FxImageTile destination = tile(0, GPUTextureUsage::renderTarget | GPUTextureUsage::shaderRead);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin_.pluginState(state, FxTime::fromSeconds(0.5), FxQuality::high, nullptr));

    // The request and descriptor paths both derive from the instance's UUID, so the test and the
    // plug-in meet at the same files.
    const std::string uuid = QVInstanceUUIDForAPI(&host_);
    const std::string descriptor = SkorraMiniViewerDescriptorPathForUUID(uuid);
    // A leftover descriptor would be mistaken for one written by the first render. Removing a file
    // that does not exist is not an error.
    std::filesystem::remove(descriptor);
    ASSERT_TRUE(plugin_.renderDestinationImage(destination, sources, state, FxTime::fromSeconds(0.5), nullptr));
    // Any pending write is finished here, so a missing descriptor means that nothing was fed and
    // not that it came too early.
    plugin_.miniViewerFeed().flush();
    EXPECT_FALSE(std::filesystem::exists(descriptor)) << "no viewer listens";

    // The request file is what marks a viewer as listening; an empty request is enough.
    ASSERT_TRUE(QVMiniViewerFeedWriteRequest(SkorraMiniViewerRequestPathForUUID(uuid), {}));
    ASSERT_TRUE(plugin_.renderDestinationImage(destination, sources, state, FxTime::fromSeconds(0.5), nullptr));
    plugin_.miniViewerFeed().flush();
    const auto inputs = QVMiniViewerFeedLoadInputs(descriptor);
    // Fatal when the descriptor could not be loaded, since the inputs are dereferenced below.
    ASSERT_TRUE(inputs);
    // The clip of 4 x 4 pixels arrives at its own size and as 8-bit values, in agreement with the
    // fullResolution and linearFloat flags.
    EXPECT_EQ(inputs->primary.width, size);
    EXPECT_EQ(inputs->primary.rgba.at(0), 200);
    EXPECT_TRUE(inputs->state.multiSlotActive);
    EXPECT_TRUE(inputs->state.fullResolution);
    EXPECT_FALSE(inputs->state.linearFloat);
    // Both files would stay on disk after the test, and the request would still announce a viewer.
    std::filesystem::remove(SkorraMiniViewerRequestPathForUUID(uuid));
    std::filesystem::remove(descriptor);
}

}  // namespace
}  // namespace vantrel
