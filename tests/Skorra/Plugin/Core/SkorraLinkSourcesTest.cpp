/*
 * Checks how layers offer their lanes as link sources to other instances, and how an instance
 * notices that a source it follows has changed. The first tests call the naming and hashing
 * functions directly. The fixture then runs a whole plug-in against an in-memory host: layers are
 * set, a plug-in state is requested, and that request publishes the manifest, updates the watcher
 * and puts the link hash into the header. An environment variable points the manifests to a
 * temporary folder.
 */
#include "Skorra/Plugin/Core/SkorraLinkSources.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Core/SkorraPluginState.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// A layer whose opacity follows `expression` (none when empty).
QVBezierPath linkedLayer(std::string id, std::string name, const std::string& expression = "") {
    QVBezierPath layer;
    layer.layerID = std::move(id);
    layer.name = std::move(name);
    layer.setLinearPositions(std::vector<QVFloat2>{{0.2f, 0.2f}, {0.8f, 0.8f}}, false);
    // Without an expression the layer keeps its default animation, so the lanes it offers as a
    // source cannot come from a timeline of its own.
    if (!expression.empty()) {
        QVTimeline timeline;
        QVLane opacity = QVLane::laneWithKey("Opacity", "Opacity");
        opacity.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, {100.0}));
        opacity.linkExpression = expression;
        timeline.lanes = {opacity};
        layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    }
    return layer;
}

TEST(SkorraLinkSources, EveryLayerWithAnIDOffersItsLanesUnderLayerQualifiedKeys) {
    const std::vector<QVBezierPath> layers{linkedLayer("A", "Sun"), linkedLayer("", "No ID"),
                                           linkedLayer("C", "", "${OTHER.Level}")};
    const auto sources = SkorraLinkLayerSourcesForLayers(layers, SkorraAvailableLanes());
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].displayName, "Sun");
    EXPECT_EQ(sources[1].layerID, "C");
    // The name falls back to the position in the full list: index 2 gives "Layer 3", although this
    // is the second source.
    EXPECT_EQ(sources[1].displayName, "Layer 3") << "positions count the layer without an ID";
    ASSERT_FALSE(sources[0].lanes.empty());

    const std::vector<QVLane> lanes = SkorraLinkManifestLanes(sources);
    EXPECT_EQ(lanes.size(), sources[0].lanes.size() + sources[1].lanes.size());
    // A manifest key is the lane key, the byte 0x1f and the layer ID. The literal is split because
    // C is a hex digit: written together, `\x1fC` would be read as one longer escape. The same
    // holds for the keys ending in A and B below.
    const auto opacity = std::find_if(lanes.begin(), lanes.end(),
                                      [](const QVLane& lane) { return lane.key == std::string("Opacity\x1f" "C"); });
    ASSERT_NE(opacity, lanes.end());
    EXPECT_EQ(opacity->layerKey, "C");
    EXPECT_EQ(opacity->layerLabel, "Layer 3");
    EXPECT_EQ(opacity->linkExpression, "${OTHER.Level}");

    EXPECT_EQ(SkorraLinkSourceNames(sources), (std::set<std::string>{"OTHER.Level"}));
}

TEST(SkorraLinkSources, OwnLanesAreNotWatchedButCountInTheHash) {
    // "MEANT.Level" begins with the same letters as the instance "ME", so a match on the prefix
    // without the dot would wrongly drop it.
    const std::set<std::string> names{"ME.Opacity\x1f" "A", "OTHER.Level", "MEANT.Level"};
    EXPECT_EQ(SkorraExternalLinkSourceNames(names, "ME"), (std::set<std::string>{"MEANT.Level", "OTHER.Level"}));
    // An empty own ID filters nothing out.
    EXPECT_EQ(SkorraExternalLinkSourceNames(names, ""), names);

    // The stamp would return 7 for a name, so the 0 shows that an empty set gives 0 without the
    // stamp taking part.
    EXPECT_EQ(SkorraLinkHash({}, [](std::string_view) { return 7u; }), 0u);
    // In the names' byte order.
    const std::uint64_t prime = 0x100000001b3ull;
    auto stamp = [](std::string_view name) -> std::uint64_t { return name.size(); };
    // Each step multiplies by the prime and then XORs the stamp, here the length of the name. The
    // set begins with "ME.Opacity", 0x1f and "A", which is 12 bytes, since '.' sorts before 'A'.
    // The hash is therefore 12 after the first name and (12 * prime) ^ 11 after the second.
    // Overflow wraps, as the type is unsigned.
    std::uint64_t expected = 0;
    for (const std::string& name : names) expected = (expected * prime) ^ name.size();
    EXPECT_EQ(SkorraLinkHash(names, stamp), expected);
}

// A drawing instance whose clip starts 10 s into the project and lasts 4 s, publishing into a
// private app-group container.
class SkorraLinks : public ::testing::Test {
protected:
    void SetUp() override {
        // The parameters have to exist before a test sets the layer value on the host.
        ASSERT_TRUE(plugin_->addParameters(nullptr));
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(4.0);
        timing.clipStartInProject = FxTime::fromSeconds(10.0);
        host_.setTiming(timing);
    }
    void setLayers(const std::vector<QVBezierPath>& layers) {
        ASSERT_TRUE(host_.hostSetValue(SkorraParameterID::layers, SkorraParameterTextFromLayerPaths(layers)));
    }
    // Asks for the state at 1 s and returns its decoded header. The main queue is drained before
    // returning, so that work queued there has run when the test looks at manifests or the
    // watcher. A state that does not decode gives a default header instead of a failure.
    SkorraPluginStateHeader requestState() {
        std::vector<std::uint8_t> state;
        EXPECT_TRUE(plugin_->pluginState(state, FxTime::fromSeconds(1.0), FxQuality::high, nullptr));
        drainMainQueue();
        return SkorraDecodePluginState(state).header.value_or(SkorraPluginStateHeader{});
    }
    // Stands for a second instance with the ID "OTHER". Changing `level` gives a manifest with the
    // same lane but other content, which is what a republish looks like.
    static QVLinkManifest otherManifest(double level) {
        QVLinkManifest manifest;
        manifest.uuid = "OTHER";
        manifest.effectName = "Lumeth";
        QVLane lane = QVLane::laneWithKey("Level", "Level");
        lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, {level}));
        manifest.lanes = {lane};
        return manifest;
    }

    // The order of these members matters. `group_` reads the path of `container_`, and the
    // variable must be set before the plug-in is built on `host_`. They are destroyed in reverse,
    // so the plug-in ends while its host, the variable and the folder still exist.
    testing::TemporaryFolder container_;
    testing::ScopedEnvironment group_{"VANTREL_GROUP_CONTAINER", container_.path().string()};
    FxInMemoryHost host_;
    std::unique_ptr<SkorraPlugin> plugin_ = std::make_unique<SkorraPlugin>(host_);
};

TEST_F(SkorraLinks, ThePluginStatePublishesTheLayersAndWatchesWhatTheyLinkTo) {
    const std::string self = QVInstanceUUIDForAPI(&host_);
    // Sun links to the other instance, Moon to Sun's opacity through this instance's own ID, so
    // one link is external and one is not.
    setLayers({linkedLayer("A", "Sun", "${OTHER.Level}"), linkedLayer("B", "Moon", "${" + self + ".Opacity\x1f" "A}")});
    // Only the instance's own manifest (written by this request) stamps the hash so far.
    const std::uint64_t unpublished = requestState().linkHash;

    const auto manifest = QVLinkBus::manifestForUUID(self);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->effectName, "Skorra");
    EXPECT_EQ(manifest->clipStartSec, 10.0);
    EXPECT_EQ(manifest->clipDurSec, 4.0);
    ASSERT_NE(manifest->laneWithKey("Opacity\x1f" "B"), nullptr);
    EXPECT_EQ(manifest->laneWithKey("Opacity\x1f" "B")->layerLabel, "Moon");

    // The pointer is held through the rest of the test, so the checks after the links are removed
    // look at this same watcher.
    const auto watcher = plugin_->linkWatcher();
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->sourceNames(), std::set<std::string>{"OTHER.Level"}) << "the instance's own lanes are not watched";

    // The linked instance publishes, then republishes: the header's link hash follows.
    ASSERT_TRUE(QVLinkWriteManifest(otherManifest(1.0)));
    const std::uint64_t first = requestState().linkHash;
    EXPECT_NE(first, unpublished);
    ASSERT_TRUE(QVLinkWriteManifest(otherManifest(2.0)));
    EXPECT_NE(requestState().linkHash, first);
    // A republish between renders nudges the host through a parameter the plug-in declares.
    ASSERT_TRUE(QVLinkWriteManifest(otherManifest(3.0)));
    // The check is called directly, so the test does not depend on when a background notification
    // would arrive.
    EXPECT_TRUE(watcher->checkForChanges());
    EXPECT_EQ(QVReadCustomParamString(&host_, SkorraParameterID::renderNudge), "1");

    // Without links the watcher is kept but watches nothing.
    setLayers({linkedLayer("A", "Sun")});
    EXPECT_EQ(requestState().linkHash, 0u);
    EXPECT_TRUE(watcher->sourceNames().empty());
    ASSERT_TRUE(QVLinkBus::manifestForUUID(self));
    EXPECT_EQ(QVLinkBus::manifestForUUID(self)->laneWithKey("Opacity\x1f" "B"), nullptr) << "republished";
}

TEST_F(SkorraLinks, AnInstanceThatEndsTakesItsManifestAlong) {
    // What an instance of an ended process left behind goes once this one publishes.
    const auto manifests = container_.path() / "Links" / "Manifests";
    QVLinkManifest left = otherManifest(1.0);
    // The child ends at once, with `_exit` so that it does not run the test process's exit
    // handlers. Waiting for it makes sure that it has ended before its process ID is used as the
    // manifest's writer.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    left.writer = ProcessInfo::Identity{static_cast<std::int32_t>(child), ProcessInfo::currentProcess().startTime};
    std::filesystem::create_directories(manifests);
    // Written straight into the manifest folder, under the instance's ID, so that the file carries
    // the ended child as its writer.
    writeFileAtomically(manifests / "OTHER.json", QVLinkManifestToJSON(left));

    // The ID is fetched while the plug-in exists, because the manifest's file name is still needed
    // after the reset.
    const std::string self = QVInstanceUUIDForAPI(&host_);
    setLayers({linkedLayer("A", "Sun")});
    requestState();
    EXPECT_FALSE(std::filesystem::exists(manifests / "OTHER.json"));
    ASSERT_TRUE(std::filesystem::exists(manifests / (self + ".json")));
    // Destroying the plug-in is what removes its manifest; no further state request is involved.
    plugin_.reset();
    EXPECT_FALSE(std::filesystem::exists(manifests / (self + ".json")));
    QVInstanceStateRemoveForAPI(&host_);
}

TEST_F(SkorraLinks, WithoutClipTimingNothingIsPublished) {
    // Replaces the timing from `SetUp` with an empty one. The layer still has an external link, so
    // the zero hash, the absent manifest and the absent watcher all follow from the timing alone.
    host_.setTiming({});
    setLayers({linkedLayer("A", "Sun", "${OTHER.Level}")});
    EXPECT_EQ(requestState().linkHash, 0u);
    EXPECT_FALSE(QVLinkBus::manifestForUUID(QVInstanceUUIDForAPI(&host_)));
    EXPECT_FALSE(plugin_->linkWatcher());
}

}  // namespace
}  // namespace vantrel
