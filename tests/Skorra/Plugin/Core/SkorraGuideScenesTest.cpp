// The help guides' stages: the user's layers, selection and tool saved and replaced by a demo,
// empty or arrow scene, then given back, through an in-memory host and a recording inspector.
#include "Skorra/Plugin/Core/SkorraGuideScenes.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

// Keeps only the calls whose order the tests compare, reload and selection, as lines of text. The
// other hooks do nothing, so calls to them leave no trace in the results.
class GuideInspector final : public SkorraInspectorHooks {
public:
    std::vector<std::string> calls;
    void setLoopEnabled(bool) override {}
    void setActiveTab(std::int64_t) override {}
    void setAutoSelect(bool) override {}
    void setGridEnabled(bool, bool, std::int64_t, bool) override {}
    void setToolbarTool(std::int64_t, double, double) override {}
    void restoreSelectedLayerIDs(const std::optional<std::vector<std::string>>& ids,
                                 const std::optional<std::string>& primary) override {
        std::string text = "select";
        // Ids a and b with primary b become "select a b / b"; a missing list adds no ids and a
        // missing primary shows as "-".
        for (const std::string& id : ids.value_or(std::vector<std::string>{})) text += " " + id;
        calls.push_back(text + " / " + primary.value_or("-"));
    }
    std::optional<std::string> resolvedSelectedLayerID() override { return std::nullopt; }
    void reloadLayerList() override { calls.push_back("reload"); }
    void setOSCDefaultsScope(const std::string&) override {}
};

class SkorraGuideScenes : public ::testing::Test {
protected:
    void SetUp() override {
        // The main queue outlives a single test, so work left by an earlier one is run before this
        // test sets anything up.
        drainMainQueue();
        ASSERT_TRUE(plugin.addParameters(nullptr));
        plugin.setInspectorView(inspector);
    }
    // The instance state is looked up by the host's address, which a later fixture may get again,
    // so the entry must not stay behind.
    void TearDown() override { QVInstanceStateRemoveForAPI(&host); }

    void setUser(const std::vector<QVBezierPath>& layers, const json& ui) {
        // No layers are written as an empty string, which is the text the arrow scene test expects
        // back.
        host.hostSetValue(SkorraParameterID::layers,
                          FxParameterValue(layers.empty() ? std::string() : SkorraParameterTextFromLayerPaths(layers)));
        host.hostSetValue(SkorraParameterID::uiState, FxParameterValue(ui.dump()));
    }
    std::string layerText() { return QVReadCustomParamString(host.parameterRetrievalAPI(), SkorraParameterID::layers); }
    json uiState() {
        return json::parse(QVReadCustomParamString(host.parameterRetrievalAPI(), SkorraParameterID::uiState));
    }

    FxInMemoryHost host;
    SkorraPlugin plugin{host};
    // The test's own reference: dropping it is how a test takes the inspector away from the
    // plug-in.
    std::shared_ptr<GuideInspector> inspector = std::make_shared<GuideInspector>();
};

QVBezierPath userLayer(const std::string& id) {
    QVBezierPath layer;
    layer.layerID = id;
    layer.name = "Mine";
    return layer;
}

TEST_F(SkorraGuideScenes, TheDemoSceneStandsInForTheUsersWorkUntilTheGuideEnds) {
    setUser({userLayer("a"), userLayer("b")}, {{"selectedLayerID", "b"}, {"selectedLayerIDs", {"a", "b"}}});
    // The raw text is kept, not the parsed layers, so the restore is compared character for
    // character.
    const std::string user = layerText();
    // Counted after setUser, so the single step expected below is the scene's alone and one undo
    // covers everything it wrote.
    const std::size_t steps = host.undoStepCount();
    SkorraGuideBeginDemoScene(plugin);
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    const auto demo = SkorraLayerPathsFromParameterText(layerText());
    ASSERT_EQ(demo.size(), 1u);
    EXPECT_EQ(demo[0].name, "Guide Shape");
    EXPECT_TRUE(demo[0].closed());
    EXPECT_FLOAT_EQ(demo[0].strokeWidth, 16);
    EXPECT_EQ(demo[0].count(), 4u);
    EXPECT_TRUE(plugin.guideState().sceneActive);
    // The snapshot must already match the parameter when the begin call returns, without the queue
    // being drained.
    EXPECT_EQ(SkorraLayerBlobSnapshot(), layerText());
    // The order counts: the list is reloaded first, then the demo layer is selected as both the
    // only and the primary one.
    EXPECT_EQ(inspector->calls, (std::vector<std::string>{"reload", "select " + demo[0].layerID + " / " + demo[0].layerID}));
    // Only the square's position handle shows.
    const json elements = QVInstanceStateForAPI(&host)->oscElementsByOwner()[demo[0].layerID];
    EXPECT_EQ(elements["Position"], true);
    EXPECT_EQ(elements["Points"], false);
    EXPECT_EQ(elements["Anchor"], false);

    // A second guide keeps the first saved scene.
    SkorraGuideBeginEmptyScene(plugin);
    // The count stays at the demo's one layer, so beginning an empty scene while another is up
    // does not clear the list.
    EXPECT_EQ(SkorraLayerPathsFromParameterText(layerText()).size(), 1u);

    // Cleared so that the comparison below sees the calls of the restore alone.
    inspector->calls.clear();
    SkorraGuideEndDemoScene(plugin);
    EXPECT_EQ(layerText(), user);
    EXPECT_FALSE(plugin.guideState().sceneActive);
    EXPECT_EQ(inspector->calls, (std::vector<std::string>{"reload", "select a b / b"}));
    EXPECT_FALSE(uiState().contains("tool")) << "no tool was saved, none is written back";
    // The restore's own mutation is dropped once; after that the user's edits count again.
    EXPECT_TRUE(SkorraGuideConsumeSuppressedMutation(plugin));
    EXPECT_FALSE(SkorraGuideConsumeSuppressedMutation(plugin));
    SkorraGuideEndDemoScene(plugin);  // nothing up: nothing happens
    EXPECT_EQ(layerText(), user);
}

TEST_F(SkorraGuideScenes, ARestoreThatCausesNoMutationDoesNotSwallowTheNextEdit) {
    setUser({userLayer("a")}, json::object());
    SkorraGuideBeginDemoScene(plugin);
    SkorraGuideEndDemoScene(plugin);
    // The test above asks without draining and gets true; here the queue runs first and the
    // suppression must have lapsed, or the user's next real edit would be taken for the restore's
    // own.
    drainMainQueue();
    EXPECT_FALSE(SkorraGuideConsumeSuppressedMutation(plugin));
}

TEST_F(SkorraGuideScenes, TheArrowSceneStartsEmptyWithTheCursorToolAndGivesBothBack) {
    setUser({}, {{"tool", 103}});
    SkorraGuideBeginArrowScene(plugin);
    EXPECT_EQ(layerText(), "");
    // A missing snapshot and an empty one both count as no layers.
    EXPECT_EQ(SkorraLayerBlobSnapshot().value_or(""), "");
    EXPECT_EQ(uiState()["tool"], 101);
    EXPECT_EQ(plugin.guideState().savedTool, 103);
    SkorraGuideEndDemoScene(plugin);
    EXPECT_EQ(layerText(), "") << "a user scene without layers comes back empty";
    EXPECT_EQ(uiState()["tool"], 103);
    // Back to 0 once the tool is returned, so 103 is not kept for a later scene.
    EXPECT_EQ(plugin.guideState().savedTool, 0);
}

TEST_F(SkorraGuideScenes, AFailedRestoreKeepsTheUsersWorkAndTriesAgain) {
    setUser({userLayer("a")}, json::object());
    const std::string user = layerText();
    SkorraGuideBeginDemoScene(plugin);
    const std::string demo = layerText();

    // From here the restore cannot write. The demo stays in the parameter, and both the active
    // flag and the saved text must survive, because the retry needs them.
    host.setRefusesActions(true);
    SkorraGuideEndDemoScene(plugin);
    EXPECT_EQ(layerText(), demo);
    EXPECT_TRUE(plugin.guideState().sceneActive);
    EXPECT_EQ(plugin.guideState().savedLayerB64, user);
    // A refused write causes no mutation, so no suppression may be left armed to swallow a later
    // edit.
    EXPECT_FALSE(SkorraGuideConsumeSuppressedMutation(plugin));
    // The next guide does not save the demo over the user's layers.
    SkorraGuideBeginEmptyScene(plugin);
    EXPECT_EQ(plugin.guideState().savedLayerB64, user);

    host.setRefusesActions(false);
    // The guide is not ended a second time: work already waiting on the main queue performs the
    // restore now that the host accepts actions again.
    drainMainQueue();
    EXPECT_EQ(layerText(), user);
    EXPECT_FALSE(plugin.guideState().sceneActive);
}

TEST_F(SkorraGuideScenes, NothingIsStagedWithoutAnInspector) {
    setUser({userLayer("a")}, json::object());
    const std::string user = layerText();
    inspector.reset();
    SkorraGuideBeginDemoScene(plugin);
    EXPECT_EQ(layerText(), user);
    EXPECT_FALSE(plugin.guideState().sceneActive);
}

}  // namespace
}  // namespace vantrel
