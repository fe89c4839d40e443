// The drawing inspector built by the plug-in from its stored layers and UI state: the settings it
// takes over, the selection model and its lane locking, what selection and tool changes write back,
// preset insertion, the on-screen-control element toggles and their forcing during a guide.

#include "Skorra/Plugin/Inspector/SkorraInspectorView.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAction>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <sys/inotify.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraBuiltinPresets.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "Skorra/Plugin/Inspector/SkorraCustomUI.hpp"
#include "Skorra/Plugin/Inspector/SkorraLayerListController.hpp"
#include "Skorra/Plugin/Inspector/SkorraLayerListView.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/QVScopedDefaults.hpp"
#include "VantrelKit/UI/QVInspectorHeader.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "tests/Skorra/Plugin/Inspector/SkorraInspectorFixture.hpp"
#include "tests/Support/NullDrawing.hpp"

namespace vantrel {
namespace {

using nlohmann::json;
using SkorraInspectorViewTest = testing::SkorraInspectorFixture;
using testing::layer;

// A layer whose every property is animated: it has no constant left.
QVBezierPath animatedLayer(const std::string& id) {
    QVBezierPath made = layer(id);
    QVTimeline timeline;
    // The loop takes each lane by value, so enabling it and moving it away touch a copy and not
    // the list that availableLanes() hands out. A lane counts as a constant while it is not
    // enabled, which is why enabling all of them leaves the layer without one.
    for (QVLane lane : SkorraPlugin::availableLanes()) {
        lane.enabled = true;
        timeline.lanes.push_back(std::move(lane));
    }
    SkorraApplyTimelineToPath(&timeline, &made);
    return made;
}

TEST_F(SkorraInspectorViewTest, OnlyParameter200HasAViewAndAnEmptyStateTakesTheDefaults) {
    // The ids lie on both sides of 200, the one id the fixture's open() asks for. Any other id has
    // to give a null pointer and not an empty widget.
    for (FxParameterID id : {0u, 201u, 211u})
        EXPECT_EQ(SkorraCustomUI::createViewForParameterID(*plugin, id), nullptr);
    store({layer("a")}, json::object());
    open();
    EXPECT_TRUE(mini().autoSelectEnabled);
    EXPECT_FALSE(mini().gridEnabled);
    EXPECT_TRUE(mini().gridAdaptive);
    EXPECT_EQ(mini().gridSpacingPixels, 10);
    EXPECT_FALSE(mini().gridSnap);
    EXPECT_EQ(mini().toolbarTool(), 0);
    // A negative x stands for a toolbar that has no stored place.
    EXPECT_EQ(mini().toolbarNormPos.x, -1);
    // Two questions with two answers: selectedLayerID() reports what was chosen, here nothing,
    // while resolvedSelectedLayerID() falls back to the first layer. Opening must not turn that
    // fallback into a selection.
    EXPECT_EQ(view->selectedLayerID(), "");
    EXPECT_EQ(view->resolvedSelectedLayerID(), "a");  // the first layer is the one shown
    EXPECT_EQ(mini().layers.size(), 1u);
    EXPECT_FALSE(mini().handlesHidden());
    // The plug-in knows the view only through its SkorraInspectorHooks base, so the cast gives
    // both sides the same pointer type. Once the view is destroyed the plug-in has to answer null
    // and not keep a dangling pointer.
    EXPECT_EQ(plugin->inspectorView().get(), static_cast<SkorraInspectorHooks*>(view.get()));
    view.reset();
    EXPECT_EQ(plugin->inspectorView(), nullptr);
}

TEST_F(SkorraInspectorViewTest, TheHostsPlayheadMovesTheNewestViewAndItsMiniViewer) {
    store({layer("a")}, json::object());
    open();
    // open() resets `view`, which would destroy the first inspector. Moving it out keeps both
    // alive, so the test can tell the newest view from an older one that still exists. As a local,
    // `first` also goes before the fixture's host and plug-in.
    auto first = std::move(view);
    open();
    const auto poller = plugin->playheadPoller();
    ASSERT_TRUE(poller);
    EXPECT_EQ(poller->inspectorView(), view.get());
    poller->ensureRunning();
    host.setPlayheadTime(FxTime::fromSeconds(1));  // of a four-second effect
    EXPECT_TRUE(poller->poll());
    // One second of four gives 1 / 4 = 0.25. The older view stays at 0 because the poller drives
    // one view, the one opened last.
    EXPECT_DOUBLE_EQ(view->editFraction(), 0.25);
    EXPECT_DOUBLE_EQ(mini().editFraction(), 0.25);
    EXPECT_DOUBLE_EQ(first->editFraction(), 0);
    // A view gone before the next reading is moved by nothing.
    view.reset();
    // Three seconds would be 0.75 on a view that was still followed. The poller must cope with its
    // view being gone and must not fall back to `first`, which is alive all the while.
    host.setPlayheadTime(FxTime::fromSeconds(3));
    poller->poll();
    EXPECT_DOUBLE_EQ(first->editFraction(), 0);
}

TEST_F(SkorraInspectorViewTest, StoredSettingsAndSelectionAreRestoredWithoutWritingBack) {
    store({layer("a"), layer("b"), layer("c")}, {{"selectedLayerID", "b"},
                                                 {"selectedLayerIDs", {"a", "b"}},
                                                 {"autoSelect", false},
                                                 {"gridEnabled", true},
                                                 {"gridAdaptive", false},
                                                 {"gridSpacing", 50},
                                                 {"gridSnap", true},
                                                 {"tool", 102},
                                                 {"miniToolbarPos", {0.25, 0.75, 1}},
                                                 {"oscMasterVisible", false}});
    // The state is kept as text and compared again at the end. Restoring settings runs through the
    // same view that stores the user's changes, so a write during open() that altered the state
    // would show up here.
    const std::string before = uiState().dump();
    open();
    EXPECT_FALSE(mini().autoSelectEnabled);
    EXPECT_TRUE(mini().gridEnabled);
    EXPECT_FALSE(mini().gridAdaptive);
    EXPECT_EQ(mini().gridSpacingPixels, 50);
    EXPECT_TRUE(mini().gridSnap);
    EXPECT_EQ(mini().toolbarTool(), SkorraToolTag::pen);
    EXPECT_EQ(mini().toolbarNormPos.x, -1);  // three numbers: not a place
    // The primary layer and the selection are stored under two keys and have to agree: "b" is the
    // primary and also one of the two selected layers. With more than one layer selected the lanes
    // lock, since they show the timeline of a single layer.
    EXPECT_EQ(view->selectedLayerID(), "b");
    EXPECT_EQ(mini().selectedLayerID(), "b");
    EXPECT_EQ(mini().selectedLayerIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(allLocked());  // two layers selected
    // This follows from "oscMasterVisible" being false in the stored state; the default, checked
    // in the test before, leaves the handles shown.
    EXPECT_TRUE(mini().handlesHidden());
    EXPECT_EQ(uiState().dump(), before);
}

TEST_F(SkorraInspectorViewTest, SelectionFromTheMiniViewerLocksLanesAndIsStored) {
    store({layer("a"), layer("b"), layer("c")}, json::object());
    open();
    // The mini viewer reports a selection of three, then of one.
    mini().onSelectLayers({"a", "b", "c"}, "b");
    // The second argument names the primary layer, which need not be the first of the list: here
    // it is "b", the middle one of three.
    EXPECT_EQ(view->selectedLayerID(), "b");
    EXPECT_TRUE(allLocked());
    EXPECT_EQ(uiState()["selectedLayerIDs"], json({"a", "b", "c"}));
    EXPECT_EQ(uiState()["selectedLayerID"], "b");
    // The list making another selected layer the primary keeps the selection; a layer outside it
    // reduces the selection.
    view->layerListController().onPrimaryLayerSelected("c");
    // "c" is already among the three selected layers, so only the primary moves, the selection
    // keeps its size of three and the lanes stay locked.
    EXPECT_EQ(mini().selectedLayerIDs.size(), 3u);
    EXPECT_TRUE(allLocked());
    view->restoreSelectedLayerIDs(std::vector<std::string>{"c"}, "c");
    // One selected layer is enough to unlock the lanes again; locking depends on the size of the
    // selection and not on which layer is primary.
    EXPECT_FALSE(allLocked());
    EXPECT_EQ(mini().selectedLayerIDs, std::vector<std::string>{"c"});
    // Nothing selected: the empty layer timeline.
    mini().onSelectLayers({}, "");
    EXPECT_EQ(view->selectedLayerID(), "");
    // An emptied selection is stored as an empty string and does not leave the earlier "b" behind,
    // which would come back as the selection on the next opening.
    EXPECT_EQ(uiState()["selectedLayerID"], "");
}

TEST_F(SkorraInspectorViewTest, MiniViewerEditsReachTheLayersAndTheUIState) {
    store({layer("a"), layer("b")}, json::object());
    open();
    view->restoreSelectedLayerID("b");
    // A timeline edit goes into the selected layer.
    QVTimeline edited = view->timeline();
    // laneWithKey() answers null for an unknown key, and the next line dereferences the result, so
    // the test has to stop here if the lane is missing.
    ASSERT_NE(edited.laneWithKey("Position"), nullptr);
    edited.laneWithKey("Position")->keyposes.front().values = {0.7, 0.5};
    view->onTimelineMutated(edited);
    // The edit has to land in the second layer, the selected one, although the first is what an
    // inspector without a selection shows. The first layer is compared with a freshly made "a" to
    // show that its animation is untouched.
    EXPECT_NE(storedLayers()[1].animationJSON.find("0.7"), std::string::npos);
    EXPECT_EQ(storedLayers()[0].animationJSON, layer("a").animationJSON);
    // Layers the tools store, and a deletion.
    std::vector<QVBezierPath> three = storedLayers();
    three.push_back(layer("new"));
    // The callback takes the complete new list, not just the added layer, and the id to select
    // afterwards. Both the stored parameter and the mini viewer's own list have to end up with
    // three layers.
    mini().onPersistLayers(three, "new");
    EXPECT_EQ(storedLayers().size(), 3u);
    EXPECT_EQ(mini().layers.size(), 3u);
    // The argument is the list that is left after the deletion, not the layers to delete: passing
    // one layer takes the stored list from three to one.
    mini().onDeleteLayers({three[0]});
    EXPECT_EQ(storedLayers().size(), 1u);
    // Toolbar patches and auto-select go into the UI state.
    mini().onPatchUIState("tool", 103);
    EXPECT_EQ(uiState()["tool"], 103);
    view->layerListController().onAutoSelectToggled(false);
    EXPECT_EQ(uiState()["autoSelect"], false);
}

TEST_F(SkorraInspectorViewTest, PresetsInsertTheirLayersOnTopSelected) {
    store({layer("a")}, json::object());
    open();
    const auto presets = SkorraBuiltinPresets();
    // The preset is looked up by its payload kind, not by name or position, because only this kind
    // has its x coordinates adapted to the output's shape.
    const auto checkmark = std::find_if(presets.begin(), presets.end(), [](const QVPreset& p) {
        return p.payloadKind == kSkorraPresetPayloadLayersAspectX;
    });
    ASSERT_NE(checkmark, presets.end());
    // at(0) throws when the payload decodes to no layer, so a broken preset fails the test here
    // instead of reading past the end of an empty list.
    const QVBezierPath original = SkorraLayerPathsFromParameterText(checkmark->payloadJSON).at(0);
    view->applyPresetPayload(checkmark->payloadKind, checkmark->payloadJSON);
    const auto layers = storedLayers();
    ASSERT_EQ(layers.size(), 2u);
    // Index 0 is the top of the stack, so the old layer moves down to index 1. The inserted layer
    // gets an id of its own; with the preset's id, inserting the same preset twice would give two
    // layers that selection and per-layer settings could not tell apart.
    EXPECT_EQ(layers[1].layerID, "a");
    EXPECT_NE(layers[0].layerID, original.layerID);
    // x about 0.5 scaled by 9/16 without a known output size; y kept.
    const auto& from = original.points()[0].position;
    const auto& to = layers[0].points()[0].position;
    // For example, an x of 0.9 becomes (0.9 - 0.5) * 0.5625 + 0.5 = 0.725, while 0.5 stays in the
    // middle. The tolerance covers the rounding between float and double; y is not computed anew
    // and is held to a tighter comparison.
    EXPECT_NEAR(to.x, (from.x - 0.5) * 0.5625 + 0.5, 1e-5);
    EXPECT_FLOAT_EQ(to.y, from.y);
    EXPECT_EQ(uiState()["selectedLayerIDs"], json({layers[0].layerID}));
    // Other kinds and payloads without layers change nothing.
    view->applyPresetPayload("shader", checkmark->payloadJSON);
    view->applyPresetPayload(kSkorraPresetPayloadLayers, "not layers");
    EXPECT_EQ(storedLayers().size(), 2u);
}

TEST_F(SkorraInspectorViewTest, ThePresetsMenuOffersTheFourPresetsAndInsertsOneAsOneUndoStep) {
    store({layer("a")}, json::object());
    deliverLayerChanges();
    open();
    QMenu* menu = view->header()->presetsMenu();
    EXPECT_FALSE(view->header()->presetsButton()->isHidden());
    std::vector<std::string> names;
    for (QAction* action : menu->actions())
        names.push_back(action->text().toStdString());
    // The order matters as well as the names, since the test triggers the row at index 1 and
    // expects "Highlight". A mismatch ends the test before the wrong preset is inserted.
    ASSERT_EQ(names, (std::vector<std::string>{"Arrow", "Highlight", "Draw Around", "Checkmark"}));

    // The count is taken after store() and open(), so whatever steps they recorded do not matter.
    // The insertion writes both the layers and the selection in the UI state, yet has to add
    // exactly one step, or a single undo would leave it half done.
    const std::size_t steps = host.undoStepCount();
    menu->actions().at(1)->trigger();
    auto layers = storedLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].name, "Highlight");
    EXPECT_EQ(layers[1].layerID, "a");
    EXPECT_EQ(uiState()["selectedLayerIDs"], json({layers[0].layerID}));
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    // One undo takes the whole insertion back, selection included.
    ASSERT_TRUE(host.undo());
    layers = storedLayers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].layerID, "a");
}

TEST_F(SkorraInspectorViewTest, TheMiniViewerShowsRotationRingsOnlyWhereTheDefaultsShowAnAxis) {
    // A layer with neither stroke nor fill takes the other kind's defaults, which show the rings.
    QVBezierPath bare = layer("bare");
    bare.strokeEnabled = false;
    bare.fillEnabled = false;
    store({layer("a"), bare}, json::object());
    open();
    QVMiniViewerView& canvas = *view->miniViewer();
    const QVRect rect{0, 0, 320, 180};  // the picture's place in the view
    // A vector layer's defaults hide all three axes, so no ring shows, as in the host viewer.
    view->restoreSelectedLayerID("a");
    // The label set and the rings are checked separately: the set is what the inspector worked out
    // for the layer, rotationOSCs() is what the mini viewer makes of it. Selecting the other layer
    // has to refresh both.
    EXPECT_TRUE(mini().hiddenHandleLabels().contains("Rotation"));
    EXPECT_TRUE(mini().rotationOSCs(canvas, rect).empty());
    view->restoreSelectedLayerID("bare");
    EXPECT_FALSE(mini().hiddenHandleLabels().contains("Rotation"));
    EXPECT_FALSE(mini().rotationOSCs(canvas, rect).empty());
}

TEST_F(SkorraInspectorViewTest, TheMiniViewersFirstPaintReadsOnlyItsOwnManifest) {
    // Another instance's manifest, left behind, and this instance's own.
    QVLinkManifest stale;
    stale.uuid = "LONG-GONE";
    stale.clipDurSec = 30;
    stale.lanes = SkorraPlugin::availableLanes();
    ASSERT_TRUE(QVLinkWriteManifest(stale));
    QVLinkManifest own;
    // The manifest is matched to the instance by this uuid, so it must be the one the plug-in gets
    // for the same host. Start 2 and duration 6 differ from the stale manifest's duration of 30,
    // which lets the timing check below tell whose values arrived.
    own.uuid = QVInstanceUUIDForAPI(&host);
    own.clipStartSec = 2;
    own.clipDurSec = 6;
    ASSERT_TRUE(QVLinkWriteManifest(own));
    const auto stalePath = *appGroupContainer(kQVLinkAppGroupIdentifier) / "Links" / "Manifests" / "LONG-GONE.json";
    // The kernel tells of every open of the stale manifest, in any thread.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // The watch starts only after the stale manifest has been written, so the test's own write is
    // not counted, and before the inspector opens, so that no read by the view can slip past it.
    ASSERT_GE(::inotify_add_watch(watcher, stalePath.c_str(), IN_OPEN | IN_ACCESS), 0);

    store({layer("a")}, json::object());
    open();
    view->show();
    QVMiniViewerView& canvas = *view->miniViewer();
    const auto device = GPUDevice::systemDefault();
    auto clip = device->makeTexture({320, 180, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    const std::vector<std::uint8_t> grey(320 * 180 * 4, 128);
    // Four bytes per pixel make 320 * 180 * 4 = 230400 bytes in all and 320 * 4 = 1280 bytes per
    // row, the last argument.
    clip->replaceRegion({0, 0, 320, 180}, grey.data(), 320 * 4);
    canvas.setSourceTexture(clip, {320, 180});
    // grab() makes the widget paint at once, so the test need not wait for a paint event. The
    // render width of 320 afterwards proves that a frame was really drawn and the rest of the test
    // is not vacuous.
    canvas.grab();  // the first paint
    EXPECT_EQ(mini().renderWidth(), 320) << "the frame was drawn";
    // The instance's own timing arrives once the read off the main thread has finished.
    EXPECT_TRUE(runMainQueueUntil([&] { return mini().linkTiming().has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(mini().linkTiming(), (std::pair{2.0, 6.0}));
    char events[4096];
    // This comes after the wait on purpose: the manifests are read in the background, and checking
    // right after the paint could miss an open that had not happened yet. Any recorded event would
    // make read() return a positive byte count.
    EXPECT_LT(::read(watcher, events, sizeof events), 0) << "the stale manifest was opened";
    ::close(watcher);
}

TEST_F(SkorraInspectorViewTest, ThePenShowsItsOwnPointerOverTheMiniViewer) {
    store({layer("a")}, json{{"tool", SkorraToolTag::pen}});
    open();
    view->show();
    QVMiniViewerView& canvas = *view->miniViewer();
    QTest::mouseMove(&canvas, QPoint(canvas.width() / 2, canvas.height() / 3));
    // Qt reports BitmapCursor for a cursor made from a pixmap, so this tells the pen's own pointer
    // from the standard shapes; the pixmap check rules out an empty picture.
    EXPECT_EQ(canvas.cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(canvas.cursor().pixmap().isNull());
    // The shape tools keep the crosshair.
    view->setToolbarTool(SkorraToolTag::rectangle, -1, -1);
    // The pointer goes to another height than before, so this is a real move and the canvas gets
    // to choose its cursor again for the new tool.
    QTest::mouseMove(&canvas, QPoint(canvas.width() / 2, canvas.height() / 2));
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
}

TEST_F(SkorraInspectorViewTest, TheMiniViewersToolbarNamesTheButtonUnderThePointer) {
    store({layer("a")}, json::object());
    open();
    view->show();
    QVMiniViewerView& canvas = *view->miniViewer();
    const double scale = canvas.devicePixelRatioF();
    testing::NullDrawing drawing(canvas.width() * scale, canvas.height() * scale);  // lays the toolbar out
    // The button rectangles asked for below exist only once the toolbar has been laid out, and
    // that happens while it is drawn. Drawing works in device pixels, hence the scale, whereas the
    // rectangles come back in view points.
    mini().drawToolbar(canvas, drawing, canvas.width() * scale, canvas.height() * scale);
    const auto centreOf = [&](std::int32_t tag) {
        const QVRect r = mini().toolbarButtonViewRectForTag(canvas, tag);  // view points, y up
        // Qt counts y from the top, the rectangle from the bottom. In a view 200 high, a button at
        // y 10 with height 20 has its centre 20 above the bottom edge, which is 200 - 20 = 180 for
        // Qt.
        return QPoint(int(r.x + r.width / 2), int(canvas.height() - (r.y + r.height / 2)));
    };
    QTest::mouseMove(&canvas, centreOf(SkorraToolTag::pen));
    EXPECT_EQ(canvas.toolTip(), "Pen tool");
    QTest::mouseMove(&canvas, centreOf(SkorraToolTag::gridSnap));
    EXPECT_EQ(canvas.toolTip(), "Snap to grid");
    // Ten points above the lower edge there is no button, so the previous button's name has to be
    // cleared and not left standing.
    QTest::mouseMove(&canvas, QPoint(canvas.width() / 2, canvas.height() - 10));
    EXPECT_EQ(canvas.toolTip(), "");
}

TEST_F(SkorraInspectorViewTest, ElementTogglesStoreTheLayersFullMap) {
    store({layer("a"), layer("pic", true)}, json::object());
    open();
    view->restoreSelectedLayerID("a");
    const auto keys = QVOSCElementKeysForCompounds(SkorraPlugin::oscCompounds());
    mini().onHandleVisibilityToggled("Points");
    const json byLayer = uiState()["oscElementsByLayer"];
    // `byLayer` is a const copy, and reading a missing key of a const nlohmann object is
    // undefined. The test therefore stops here if the layer has no entry.
    ASSERT_TRUE(byLayer.contains("a"));
    // One toggle stores a value for each element, not only for "Points". The layer's look is then
    // fixed by its own map and no longer shifts when the defaults change.
    EXPECT_EQ(byLayer["a"].size(), keys.size());
    EXPECT_EQ(byLayer["a"]["Points"], 0);
    EXPECT_TRUE(mini().hiddenHandleLabels().contains("Points"));
    // A picture takes the raster defaults' scope; the vector layer's own map comes back with it.
    view->restoreSelectedLayerID("pic");
    EXPECT_EQ(view->oscDefaultsScope(), "Skorra.raster");
    view->restoreSelectedLayerID("a");
    EXPECT_EQ(view->oscDefaultsScope(), "Skorra.vector");
    // "Points" is among the elements a vector layer shows by default, so finding it hidden after
    // the round trip through "pic" means that the layer's own map was applied again and not the
    // defaults.
    EXPECT_TRUE(mini().hiddenHandleLabels().contains("Points"));
    mini().onHandleVisibilityToggled("Points");
    EXPECT_EQ(uiState()["oscElementsByLayer"]["a"]["Points"], 1);
}

TEST_F(SkorraInspectorViewTest, ALayersOwnMapWinsOverTheUsersDefaultsForItsKindWhichWinOverTheClasss) {
    store({layer("a")}, {{"selectedLayerID", "a"}});
    open();
    const auto state = QVInstanceStateForAPI(&host);
    ASSERT_TRUE(state);
    const auto keys = QVOSCElementKeysForCompounds(SkorraPlugin::oscCompounds());
    std::set<std::string> classHidden;
    // The expected set is worked out from the class's own defaults, so it follows when those
    // change. The argument `true` asks for the vector set, which fits the plain layer stored
    // above.
    for (const auto& [key, visible] : SkorraPlugin::defaultOSCElementsForVector(true)) {
        if (!visible)
            classHidden.insert(key);
    }
    classHidden.insert("Rotation");  // the rings as a whole, with all three of their axes
    struct Case {
        const char* name;
        json ownMap;                         // the layer's entry in "oscElementsByLayer"; null for none
        std::map<std::string, json> scoped;  // scope -> the hidden elements stored for it
        std::set<std::string> hidden;
    };
    // An empty list is a choice, hiding nothing, and differs from no list, which falls through to
    // the class's defaults; so does a value that is no list. In ["Points", 7] the number is
    // skipped and the name still counts. In the last case Anchor alone is hidden: the layer's map
    // also beats the hidden "Points" of the user's defaults, and elements the map does not mention
    // are shown.
    const std::vector<Case> cases{
        {"nothing stored: the class's defaults", nullptr, {}, classHidden},
        {"the user's vector defaults", nullptr, {{"Skorra.vector", {"Points", 7}}}, {"Points"}},
        {"all shown by the user's defaults", nullptr, {{"Skorra.vector", json::array()}}, {}},
        {"the raster defaults do not apply", nullptr, {{"Skorra.raster", {"Points"}}}, classHidden},
        {"defaults that are not a list", nullptr, {{"Skorra.vector", "Points"}}, classHidden},
        {"the layer's own map", {{"Anchor", 0}, {"Points", 1}}, {{"Skorra.vector", {"Points"}}}, {"Anchor"}},
    };
    for (const Case& c : cases) {
        for (const auto& [scope, hidden] : c.scoped)
            QVScopedDefaultsSetValue(scope, kQVOSCHiddenElementsDefaultsKey, hidden);
        // The map goes straight into the instance state, without the stored UI state, and
        // applyOSCForLayer() then has to resolve it anew. A case without a map sets an empty
        // object, which clears what the case before left.
        state->setOscElementsByOwner(c.ownMap.is_null() ? json::object() : json{{"a", c.ownMap}});
        plugin->applyOSCForLayer("a", keys);
        // The instance state and the mini viewer each hold the hidden elements, and the two have
        // to agree. EXPECT and not ASSERT lets the clean-up below run even when a case fails.
        EXPECT_EQ(state->hiddenOSCElements(), c.hidden) << c.name;
        EXPECT_EQ(mini().hiddenHandleLabels(), c.hidden) << c.name;
        // Both scopes are removed after each case, since stored defaults would otherwise carry
        // over into the next one. The key is spelled out in full because remove() is called on the
        // standard defaults and not through the scoped helper.
        for (const char* scope : {"QVScopedDefaults/Skorra.vector", "QVScopedDefaults/Skorra.raster"})
            UserDefaults::standard().remove(scope);
    }
}

TEST_F(SkorraInspectorViewTest, AGuideRunShowsEveryControlInTheViewerAndGivesTheUsersChoiceBack) {
    store({layer("a")}, {{"oscMasterVisible", false},
                         {"selectedLayerID", "a"},
                         {"oscElementsByLayer", {{"a", {{"Points", 0}, {"Anchor", 0}}}}}});
    open();
    const auto state = QVInstanceStateForAPI(&host);
    ASSERT_TRUE(state);
    ASSERT_FALSE(state->oscMasterVisible());
    ASSERT_EQ(state->hiddenOSCElements(), (std::set<std::string>{"Anchor", "Points"}));
    const auto nudge = [&] { return host.customStringValue(SkorraParameterID::renderNudge, FxTime::zero()); };
    // The value of renderNudge is kept to see it change twice, once when the guide forces the
    // controls on and once when it lets them go. Without the second change the host would have no
    // altered parameter to tell it that the controls are different again.
    const auto before = nudge();

    view->startTimingGuide(QVTimingGuideKind::basicTiming);
    EXPECT_TRUE(state->oscMasterVisible());
    EXPECT_TRUE(state->hiddenOSCElements().empty());
    const auto forced = nudge();
    EXPECT_NE(forced, before);
    // A toggle meanwhile hides what it was shown and keeps the rest of the user's choice.
    mini().onHandleVisibilityToggled("Position");
    // Position was shown only because of the guide or by default, so toggling it means hiding it.
    // The map is built on the user's choice and not on the forced state; otherwise Points and
    // Anchor would be stored as shown and lost after the guide.
    const json own = uiState()["oscElementsByLayer"]["a"];
    EXPECT_EQ(own["Position"], 0);
    EXPECT_EQ(own["Points"], 0);
    EXPECT_EQ(own["Anchor"], 0);
    view->endTimingGuide();
    EXPECT_FALSE(state->oscMasterVisible());
    // What comes back is the user's earlier pair plus the element hidden during the guide, three
    // in all.
    EXPECT_EQ(state->hiddenOSCElements(), (std::set<std::string>{"Anchor", "Points", "Position"}));
    EXPECT_NE(nudge(), forced);
    EXPECT_EQ(uiState()["oscMasterVisible"], false);  // the user's stored choice is never touched
}

TEST_F(SkorraInspectorViewTest, TheMutationAGuideRestoreCausesChangesNoLayer) {
    store({layer("a")}, json::object());
    open();
    const std::string before = host.customStringValue(SkorraParameterID::layers, FxTime::zero()).value_or("");
    // The flag stands for a timeline change that comes from the guide putting things back and not
    // from the user.
    plugin->guideState().suppressMutate = true;
    QVTimeline edited = view->timeline();
    edited.laneWithKey("Position")->keyposes.front().values = {0.9, 0.5};
    view->onTimelineMutated(edited);
    EXPECT_EQ(host.customStringValue(SkorraParameterID::layers, FxTime::zero()).value_or(""), before);
    // The same edit is now stored, because the flag holds for a single mutation and was used up by
    // the first call. If it stayed set, the user's next real edit would be lost.
    view->onTimelineMutated(edited);
    EXPECT_NE(host.customStringValue(SkorraParameterID::layers, FxTime::zero()).value_or(""), before);
}

TEST_F(SkorraInspectorViewTest, TheValuesButtonShowsWhileSomeLayerHasAConstant) {
    store({}, json::object());
    open();
    // The inspector has not been shown, so isVisible() would be false whatever the button's state.
    // isVisibleTo() asks whether the button would appear if the view did.
    EXPECT_FALSE(view->constantsButton()->isVisibleTo(view.get()));  // no layers: nothing to edit
    store({animatedLayer("a")}, json::object());
    // No change observer is installed in this test, so the view learns of the newly stored layers
    // only through this call.
    view->reloadLayerList();
    EXPECT_FALSE(view->constantsButton()->isVisibleTo(view.get()));
    store({animatedLayer("a"), layer("b")}, json::object());
    view->reloadLayerList();
    EXPECT_TRUE(view->constantsButton()->isVisibleTo(view.get()));
}

TEST_F(SkorraInspectorViewTest, AValueEditedInTheConstantsPopoverReachesTheSelectedLayerInOneStep) {
    store({layer("a"), layer("b")}, json::object());
    open();
    view->restoreSelectedLayerID("b");
    const std::size_t steps = host.undoStepCount();
    QVStaticValuesEditor* editor = openConstants();
    ASSERT_NE(editor, nullptr);
    editor->selectCategory("Stroke");
    QSlider* drawOnEnd = editor->sliderForLabel("Draw On End");
    ASSERT_NE(drawOnEnd, nullptr);
    // QSlider reports a change only when the value differs, so the single undo step counted next
    // also shows that the slider did not already stand at 0.
    drawOnEnd->setValue(0);
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    const auto stored = SkorraCachedLayerTimeline(storedLayers()[1].animationJSON);
    ASSERT_NE(stored, nullptr);
    const QVLane* lane = stored->laneWithKey("Draw On End");
    ASSERT_NE(lane, nullptr);
    EXPECT_FALSE(lane->enabled);  // still a constant
    // The lane keeps its keypose although it is not enabled: a constant is stored as the value of
    // the first keypose, and editing it must not switch the animation on.
    EXPECT_EQ(lane->keyposes.front().values, std::vector<double>{0});
    EXPECT_EQ(storedLayers()[0].animationJSON, layer("a").animationJSON);
    view->basicLanesView()->closeStaticValuesPopover();
}

TEST_F(SkorraInspectorViewTest, StrokeAndFillChoicesShowTheirPicturesInTheConstantsPopover) {
    QVBezierPath filled = layer("a");
    filled.fillEnabled = true;
    store({filled}, json::object());
    open();
    view->restoreSelectedLayerID("a");
    QVStaticValuesEditor* editor = openConstants();
    ASSERT_NE(editor, nullptr);
    editor->selectCategory("Stroke");
    for (const char* label : {"Line Cap", "Line Join", "Start Marker", "End Marker"}) {
        SCOPED_TRACE(label);
        // qobject_cast gives null both for a missing pill and for a widget of another class, so
        // the one check below covers both.
        auto* pill = qobject_cast<QToolButton*>(editor->choicePill(label, 1));
        ASSERT_NE(pill, nullptr);
        EXPECT_FALSE(pill->icon().isNull());
        // With the picture alone on the button, the tool tip is the only place where the choice's
        // name can still be read, hence the check that it is not empty.
        EXPECT_EQ(pill->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(pill->toolTip().isEmpty());  // the choice's name
    }
    editor->selectCategory("Fill");
    auto* style = qobject_cast<QToolButton*>(editor->choicePill("Fill Style", 0));
    ASSERT_NE(style, nullptr);
    EXPECT_FALSE(style->icon().isNull());
    EXPECT_EQ(style->toolTip(), "Solid");
}

TEST_F(SkorraInspectorViewTest, TheConstantsPopoverMovesTheSelectionToALayerWithAConstant) {
    store({animatedLayer("a"), layer("b"), layer("c")}, json::object());
    open();
    view->restoreSelectedLayerID("a");
    ASSERT_NE(openConstants(), nullptr);
    // "a" is fully animated and has nothing to show in the popover. Both other layers have
    // constants, and the first of them in list order is taken. The move is a real selection
    // change, so it is stored too.
    EXPECT_EQ(view->selectedLayerID(), "b");
    EXPECT_EQ(uiState()["selectedLayerID"], "b");
    EXPECT_FALSE(view->basicLanesView()->staticValuesEditor()->shownLanes().empty());
    view->basicLanesView()->closeStaticValuesPopover();
    // A multi-selection stays as it is.
    view->restoreSelectedLayerIDs(std::vector<std::string>{"a", "c"}, "a");
    openConstants();
    // "a" still has no constant, but moving the primary here would disturb a selection of several
    // layers, so the popover leaves it alone.
    EXPECT_EQ(view->selectedLayerID(), "a");
    view->basicLanesView()->closeStaticValuesPopover();
}

// The header's checklist row of that title (its menu action).
QAction* checklistRow(SkorraInspectorView& view, const char* title) {
    for (QAction* action : view.header()->oscMenu()->actions()) {
        if (action->text() == title)
            return action;
    }
    // Null is an answer the tests rely on: it shows that a layer does not offer the row. Callers
    // look a row up each time they need it, since the list depends on the selected layer.
    return nullptr;
}

TEST_F(SkorraInspectorViewTest, TheChecklistSwitchesTheSelectedLayersElements) {
    store({layer("a"), layer("pic", true)}, json::object());
    open();
    view->restoreSelectedLayerID("a");
    // A vector layer lists every compound; its defaults show only the shape handles.
    ASSERT_EQ(view->header()->oscVisibilityRows().size(), SkorraPlugin::oscCompounds().size());
    ASSERT_NE(checklistRow(*view, "Points"), nullptr);
    EXPECT_TRUE(checklistRow(*view, "Points")->isChecked());
    EXPECT_FALSE(checklistRow(*view, "Rotation")->isChecked());

    checklistRow(*view, "Points")->trigger();
    EXPECT_EQ(uiState()["oscElementsByLayer"]["a"]["Points"], 0);
    EXPECT_TRUE(mini().hiddenHandleLabels().contains("Points"));
    EXPECT_FALSE(uiState().contains("oscElements"));  // the layer's map, not the kit's one
    // A row of four elements switches all of them, as one undoable change.
    const json before = uiState();
    const std::size_t steps = host.undoStepCount();
    checklistRow(*view, "Rotation")->trigger();
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    for (const char* key : {"Rotation", "Rotation.X", "Rotation.Y", "Rotation.Z"})
        EXPECT_EQ(uiState()["oscElementsByLayer"]["a"][key], 1) << key;
    EXPECT_TRUE(checklistRow(*view, "Rotation")->isChecked());
    EXPECT_FALSE(checklistRow(*view, "Points")->isChecked());
    // One undo gives the whole row back; the host tells the plug-in, as the viewer host does.
    host.setChangeObserver([this](const std::vector<FxParameterID>& changed) {
        // All changed ids are passed on here, unlike in the fixture's deliverLayerChanges(), which
        // forwards only the layers. The undo changes the UI state, and the plug-in would not hear
        // of it otherwise.
        for (FxParameterID id : changed) plugin->parameterChanged(id, FxTime::zero(), nullptr);
    });
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(uiState(), before);
    // The header and the mini viewer are refreshed through the main queue, so their state can be
    // checked only after it has been drained.
    drainMainQueue();
    EXPECT_FALSE(checklistRow(*view, "Rotation")->isChecked());
    EXPECT_TRUE(mini().hiddenHandleLabels().contains("Rotation.X"));

    // A picture has no shape handles to list.
    view->restoreSelectedLayerID("pic");
    // The two compounds that fall away are the ones looked for next, "Points" and "Corners".
    EXPECT_EQ(view->header()->oscVisibilityRows().size(), SkorraPlugin::oscCompounds().size() - 2);
    EXPECT_EQ(checklistRow(*view, "Points"), nullptr);
    EXPECT_EQ(checklistRow(*view, "Corners"), nullptr);

    // The master switch hides every handle of the mini viewer and is stored.
    QAction* master = view->header()->oscMenu()->actions().front();
    master->trigger();
    EXPECT_TRUE(mini().handlesHidden());
    EXPECT_EQ(uiState()["oscMasterVisible"], false);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// A layer whose opacity is animated: one keypose holding `opacity`.
QVBezierPath animatedLayer(const std::string& id, const std::string& name, double opacity) {
    QVBezierPath made = layer(id);
    made.name = name;
    // Starting from the layer's own timeline keeps the other lanes as they were, so opacity is the
    // only lane switched on here. The overload with the id alone enables all of them instead.
    QVTimeline timeline = SkorraLayerTimelineForPath(&made, SkorraPlugin::availableLanes());
    QVLane* lane = timeline.laneWithKey("Opacity");
    lane->enabled = true;
    lane->keyposes = {QVKeyPose::keyposeAtTime(0.5, {opacity})};
    SkorraApplyTimelineToPath(&timeline, &made);
    return made;
}

std::vector<std::string> graphLayerKeys(const QVTimeline& graph) {
    std::vector<std::string> keys;
    for (const QVLane& lane : graph.lanes) {
        // Only neighbouring repeats are merged: lanes of a, a, b give {a, b}, but a, b, a would
        // give {a, b, a}. The result thus also shows that each layer's lanes stand together in the
        // graph.
        if (keys.empty() || keys.back() != lane.layerKey)
            keys.push_back(lane.layerKey);
    }
    return keys;
}

double storedOpacity(const QVBezierPath& layer) {
    // Meant for layers whose stored timeline has an "Opacity" lane, as those from animatedLayer()
    // do; the results are dereferenced without a check.
    const auto timeline = QVTimeline::timelineFromJSON(layer.animationJSON);
    return timeline->laneWithKey("Opacity")->keyposes.at(0).values.at(0);
}

// The layer's whole timeline as the inspector shows it, however it is stored.
std::string shownTimeline(const QVBezierPath& layer) {
    // Stored texts may differ while meaning the same, for instance after a layer is written again.
    // Filling in all available lanes first makes two layers comparable by what they show.
    return QVTimeline::jsonFromTimeline(SkorraLayerTimelineForPath(&layer, SkorraPlugin::availableLanes()));
}

TEST_F(SkorraInspectorViewTest, TheGraphShowsEveryAnimatedLayerAndItsEditsReachOnlyTheirLayer) {
    store({animatedLayer("a", "Sun", 0.2), layer("plain"), animatedLayer("b", "Moon", 0.4),
           animatedLayer("c", "Moon", 0.6)},
          json::object());
    open();
    deliverLayerChanges();
    QVTimelineLanesView* lanes = view->basicLanesView();
    ASSERT_TRUE(lanes->hasGraphTimeline());
    // "plain" has no animated lane and is left out of the graph, yet it keeps its place in
    // layerOrder(). The two layers named "Moon" share one title in the dropdown, so titles cannot
    // serve as identifiers; the layer keys do.
    EXPECT_EQ(graphLayerKeys(lanes->graphModel().timeline()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(lanes->layerOrder(), (std::vector<std::string>{"a", "plain", "b", "c"}));
    EXPECT_EQ(lanes->dropdownLayerTitles(), (std::vector<std::string>{"Sun", "Moon"}));
    view->restoreSelectedLayerID("b");
    EXPECT_EQ(lanes->activeLayerKey(), std::optional<std::string>("b"));

    // An edit of b's opacity in the graph: one undo step, b alone changes.
    const std::vector<QVBezierPath> before = storedLayers();
    const std::size_t steps = host.undoStepCount();
    QVTimelineLanesModel& graph = lanes->graphModel();
    const auto& merged = graph.timeline().lanes;
    // A lane's key in the graph is the lane name, the character 0x1f and the layer id. The literal
    // is split because a hex escape takes in as many hex digits as follow: written in one piece,
    // "\x1fb" would swallow the "b".
    const auto opacityOfB = std::find_if(
        merged.begin(), merged.end(), [](const QVLane& lane) { return lane.key == std::string("Opacity\x1f") + "b"; });
    ASSERT_NE(opacityOfB, merged.end());
    // The address is the lane's index in the merged list and the keypose's index within the lane,
    // so the iterator is turned into a distance from the beginning.
    ASSERT_TRUE(graph.setKeyposeValues({static_cast<std::size_t>(opacityOfB - merged.begin()), 0}, {0.9}));
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    const std::vector<QVBezierPath> after = storedLayers();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_DOUBLE_EQ(storedOpacity(after[2]), 0.9);
    for (std::size_t i : {0u, 1u, 3u})
        EXPECT_EQ(shownTimeline(after[i]), shownTimeline(before[i])) << after[i].layerID;

    // The change comes back as a reload: the lanes show b's new value, the graph too.
    drainMainQueue();
    EXPECT_DOUBLE_EQ(view->timeline().laneWithKey("Opacity")->keyposes.at(0).values.at(0), 0.9);
    const QVLane* graphed = lanes->graphModel().timeline().laneWithKey(std::string("Opacity\x1f") + "b");
    ASSERT_NE(graphed, nullptr);
    EXPECT_DOUBLE_EQ(graphed->keyposes.at(0).values.at(0), 0.9);
}

TEST_F(SkorraInspectorViewTest, TheMiniViewersHandlesLockWithThePrimaryLayer) {
    QVBezierPath locked = layer("b");
    locked.locked = true;
    store({layer("a"), locked}, json::object());
    open();
    EXPECT_FALSE(mini().handlesLocked());
    view->restoreSelectedLayerID("b");
    EXPECT_TRUE(mini().handlesLocked());
    // Without a selection the fallback layer decides, as it does for the timeline: the first layer
    // is unlocked, so the handles are free.
    view->restoreSelectedLayerIDs(std::vector<std::string>{}, std::nullopt);
    EXPECT_FALSE(mini().handlesLocked()) << "no layer selected shows the first, unlocked";
    // Unlocked elsewhere (the layer list) while selected: the reload frees the handles.
    view->restoreSelectedLayerID("b");
    std::vector<QVBezierPath> layers = storedLayers();
    layers[1].locked = false;
    store(layers, uiState());
    // Storing alone does not reach the view here, as no observer is installed. The selection does
    // not change either, so the reload itself has to work out the lock again.
    view->reloadLayerList();
    EXPECT_FALSE(mini().handlesLocked());
}

TEST_F(SkorraInspectorViewTest, TheGraphFollowsLayerEdits) {
    store({animatedLayer("a", "Sun", 0.2), layer("plain")}, json::object());
    open();
    deliverLayerChanges();
    QVTimelineLanesView* lanes = view->basicLanesView();
    // An edit of the primary layer's lanes, then, elsewhere, a layer renamed and one animated.
    view->restoreSelectedLayerID("a");
    QVTimeline edited = view->timeline();
    edited.laneWithKey("Opacity")->keyposes.at(0).values = {0.7};
    view->onTimelineMutated(edited);
    drainMainQueue();
    // The lanes and the graph are separate models of the same layers; an edit made in the lanes
    // has to turn up in the graph under the layer's own key.
    const QVLane* graphed = lanes->graphModel().timeline().laneWithKey(std::string("Opacity\x1f") + "a");
    ASSERT_NE(graphed, nullptr);
    EXPECT_DOUBLE_EQ(graphed->keyposes.at(0).values.at(0), 0.7);
    std::vector<QVBezierPath> layers = storedLayers();
    layers[0].name = "Star";
    // The new layer keeps the id "plain", so it is the same layer that has become animated. It
    // joins the graph after "a", following the layer order, and brings its new title into the
    // dropdown.
    layers[1] = animatedLayer("plain", "Plain", 0.5);
    store(layers, uiState());
    view->reloadLayerList();  // as the plug-in does for a change made elsewhere
    EXPECT_EQ(graphLayerKeys(lanes->graphModel().timeline()), (std::vector<std::string>{"a", "plain"}));
    EXPECT_EQ(lanes->dropdownLayerTitles(), (std::vector<std::string>{"Star", "Plain"}));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST_F(SkorraInspectorViewTest, ThumbnailsOfTheDrawingAndEachLayerFollowChangesButNeverFromACopy) {
    testing::TemporaryFolder container;
    // This replaces the fixture's container for the length of the test. The folder is declared
    // first and so is removed last, after the variable has been put back.
    testing::ScopedEnvironment linkFolder("VANTREL_GROUP_CONTAINER", container.path().string());
    store({layer("a"), layer("b")}, json::object());
    open();
    const std::string uuid = QVInstanceUUIDForAPI(&host);
    ASSERT_FALSE(uuid.empty());
    // Without the delay the bake is ready as soon as the queue is drained, and the test needs no
    // waiting. It has to be set before the selection change that sets off the bake.
    view->thumbnailBake().delay = std::chrono::milliseconds(0);
    view->restoreSelectedLayerID("b");
    drainMainQueue();
    EXPECT_TRUE(QVLinkBus::thumbnailJPEGForUUID(uuid));
    EXPECT_TRUE(QVLinkBus::thumbnailJPEGForUUID(uuid, "a"));
    EXPECT_TRUE(QVLinkBus::thumbnailJPEGForUUID(uuid, "b"));

    // A detached copy neither bakes nor, shown, starts the intro tour.
    std::filesystem::remove_all(container.path() / "Links" / "Thumbnails");
    // open() marked the intro as seen to keep the tour away; here the mark has to go so that only
    // the detached state can hold the tour back.
    UserDefaults::standard().remove("SkorraIntroSeen");
    view->setDetachedCopy(true);
    view->show();
    view->restoreSelectedLayerID("a");
    drainMainQueue();
    EXPECT_FALSE(QVLinkBus::thumbnailJPEGForUUID(uuid));
    EXPECT_EQ(view->guideRun(), nullptr);
    // The copy must not mark the intro as seen either, or the original would skip its tour later.
    EXPECT_FALSE(UserDefaults::standard().boolean("SkorraIntroSeen"));
    // The original, shown the first time, stages the demo scene for the tour.
    int scenes = 0;
    view->onGuideSceneBegin = [&] { ++scenes; };
    // The view is hidden first so that the following show() is a new showing, which is what starts
    // the tour; a call on a visible widget would do nothing.
    view->hide();
    view->setDetachedCopy(false);
    view->show();
    EXPECT_NE(view->guideRun(), nullptr);
    EXPECT_EQ(scenes, 1);
    EXPECT_EQ(UserDefaults::standard().boolean("SkorraIntroSeen"), true);
    // The tour is ended while the view and `scenes`, which the callback holds by reference, still
    // exist.
    view->endTimingGuide();
}

}  // namespace
}  // namespace vantrel
