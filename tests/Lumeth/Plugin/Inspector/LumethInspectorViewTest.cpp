/*
 * Drives an inspector view through its public callbacks, widgets and notifications and checks what
 * comes out in its timeline, preview renderer, code editor and shared shader catalogue. A fixture
 * builds a view on a host with a one-lane timeline holding a red shader; the tests feed it further
 * timelines and watch which callbacks fire and how often. Catalogue, notification centre,
 * environment and scoped defaults are shared by the whole process, so entry counts are compared
 * with a count taken beforehand. Work that runs later is reached by pumping the main queue or the
 * Qt event loop. The data folders are redirected during static initialization, ahead of the test
 * bodies.
 */
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorLibrary.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorThumbnails.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVCodeEditorNotifications.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVScopedDefaults.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/UI/QVCodeEditorView.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "tests/Lumeth/Plugin/Inspector/LumethPluginOnHost.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// The shared shader library and the app-group container of this program live in a folder of its
// own, removed when the program ends.
const testing::TemporaryFolder kDataFolder;
// Runs for its side effect. Variables of one source file are initialized in the order they are
// declared, so this has to stay below kDataFolder, whose path it reads. The last argument of
// setenv makes the new values replace those inherited from the shell; without it a preset variable
// would win and the tests would write to a real data folder.
const bool kDataIsolated = [] {
    ::setenv("XDG_DATA_HOME", kDataFolder.path().c_str(), 1);
    ::setenv("VANTREL_GROUP_CONTAINER", (kDataFolder / "group").c_str(), 1);
    // The value exists so that the lambda can serve as an initializer.
    return true;
}();

// The tests compare this text exactly, including the newline at the end, and the thumbnail test
// relies on its colour: full red, no green, no blue.
constexpr const char* kRedShader =
    "// #template generator\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1.0, 0.0, 0.0, 1.0); }\n";
// Differs from the red shader in both template line and colour, so switching between the two
// always counts as a code change. The tests also append text to it, which works because it ends in
// a newline.
constexpr const char* kGreyShader =
    "// #template filter\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(0.5, 0.5, 0.5, 1.0); }\n";

// The value type is set along with the text, which marks the lane as one that holds code and not a
// number.
QVLane codeLane(std::string key, std::string code) {
    QVLane lane = QVLane::laneWithKey(std::move(key), "Lumeth");
    lane.valueType = kQVValueTypeCode;
    lane.codeString = std::move(code);
    return lane;
}

// The code lane is the sole lane and so has index 0; the link test changes the shader through
// lanes[0].
QVTimeline timelineWithCode(std::string code) {
    QVTimeline timeline;
    timeline.lanes.push_back(codeLane(std::string(kLumethCodeLaneKey), std::move(code)));
    return timeline;
}

// Returns the first match, or null when no lane has the key. The pointer refers into the given
// timeline, so it is good only while that timeline lives and its lanes are left alone. Several
// callers dereference the result directly, which relies on the lane being there.
const QVLane* laneWithKey(const QVTimeline& timeline, const std::string& key) {
    for (const QVLane& lane : timeline.lanes) {
        if (lane.key == key) return &lane;
    }
    return nullptr;
}

// The view is a member of the fixture, so each test gets a new one. It takes the address of the
// inherited host, which is built before it and destroyed after it.
class LumethInspectorViewTest : public testing::LumethPluginOnHost {
protected:
    LumethInspectorView view{&host, false, false, 0, {}, timelineWithCode(kRedShader)};
};

TEST_F(LumethInspectorViewTest, ShaderChangesAndNewSlotsRebuildTheSchemaOnce) {
    std::vector<std::string> committed;
    int schemaBuilds = 0;
    // The callbacks are attached after the view was built with the red shader, so whatever
    // construction did is not in these counts.
    view.onCodeCommitted = [&](const std::string& code) { committed.push_back(code); };
    view.availableLanesProvider = [&](const std::string&, const QVTimeline*) {
        ++schemaBuilds;
        return std::vector<QVLane>{};
    };
    // Red to grey is a real change: one commit and one schema build are expected.
    QVTimeline timeline = timelineWithCode(kGreyShader);
    view.applyTimeline(timeline);
    EXPECT_EQ(committed, std::vector<std::string>{kGreyShader});
    EXPECT_EQ(schemaBuilds, 1);
    // The same timeline again only refreshes what depends on it.
    view.applyTimeline(timeline);
    EXPECT_EQ(committed.size(), 1u);
    EXPECT_EQ(schemaBuilds, 1);
    // A slot instance added with the shader unchanged rebuilds the schema, once.
    QVTimelineStampSlotInstance(timeline, "Tints", {});
    view.applyTimeline(timeline);
    view.applyTimeline(timeline);
    EXPECT_EQ(schemaBuilds, 2);
    EXPECT_EQ(committed.size(), 1u);
    // A timeline without the entry's code shows the built-in default shader.
    view.applyTimeline(QVTimeline{});
    // With a null timeline the function yields the default source, which is what an empty timeline
    // must lead to as well.
    EXPECT_EQ(committed.back(), LumethShaderSourceFromTimeline(nullptr));
}

TEST_F(LumethInspectorViewTest, PathDrivenLanesLoseTheirLinkOnlyWhenTheChangeCanBeReported) {
    // The schema offers Center as path driven, while the timeline below carries the same key with
    // a link. The two meet when the view merges schema and timeline.
    QVLane center = QVLane::laneWithKey("Center", "Center");
    center.positionPathDriven = true;
    view.availableLanesProvider = [&](const std::string&, const QVTimeline*) { return std::vector<QVLane>{center}; };
    QVTimeline linked = timelineWithCode(kGreyShader);
    QVLane follower = QVLane::laneWithKey("Center", "Center");
    follower.linkExpression = "ABC.Center";
    linked.lanes.push_back(follower);

    view.applyTimeline(linked);  // nobody to report to: the link stays
    EXPECT_EQ(laneWithKey(view.timeline(), "Center")->linkExpression, "ABC.Center");

    std::vector<QVTimeline> reported;
    view.onTimelineMutated = [&](const QVTimeline& timeline) { reported.push_back(timeline); };
    // The shader has to change here: applying an identical timeline does not rebuild the schema,
    // so the link would not be looked at again.
    linked.lanes[0].codeString = kRedShader;
    view.applyTimeline(linked);
    ASSERT_EQ(reported.size(), 1u);
    // Both properties are checked because the released lane must combine the two sources: the link
    // is gone from the timeline's lane, and the path flag has come from the schema.
    const QVLane* released = laneWithKey(reported[0], "Center");
    EXPECT_EQ(released->linkExpression, "");
    EXPECT_TRUE(released->positionPathDriven);
    // The preview works with the released lane at once, without waiting for the host.
    EXPECT_EQ(laneWithKey(view.miniViewerRenderer().timeline(), "Center")->linkExpression, "");
    // The view itself still shows what it was given; the host's answer brings the change.
    EXPECT_EQ(laneWithKey(view.timeline(), "Center")->linkExpression, "ABC.Center");
}

// The preview's time on the project timeline is the clip's start plus the playhead fraction times
// the clip's duration. A start of -1 stands for an unknown position and gives -1 whatever the
// playhead is.
TEST_F(LumethInspectorViewTest, FeedsClipTimeAndMotionBlurToThePreview) {
    LumethMiniViewerRenderer& renderer = view.miniViewerRenderer();
    EXPECT_EQ(renderer.linkSelfUUID(), QVInstanceUUIDForAPI(&host));
    EXPECT_EQ(renderer.audioTimelineTimeSec, -1);
    view.setClipDurationSeconds(4);
    // With a duration of 4 seconds, a start of 10 and a playhead of 0.25 give 10 + 0.25 * 4 = 11.
    // The last row returns from a known start to -1, which would expose a time left over from the
    // row before.
    const struct {
        double start, playhead, expected;
    } cases[] = {{-1, 0.5, -1}, {10, 0.25, 11}, {10, 0, 10}, {-1, 1, -1}};
    for (const auto& c : cases) {
        view.setClipProjectStartSec(c.start);
        view.setPlayheadFraction(c.playhead);
        EXPECT_DOUBLE_EQ(renderer.audioTimelineTimeSec, c.expected) << c.start << " " << c.playhead;
        EXPECT_DOUBLE_EQ(renderer.linkTimelineSec(), c.expected);
        EXPECT_DOUBLE_EQ(renderer.clipTimelineStartSec(), c.start);
        EXPECT_DOUBLE_EQ(renderer.playheadFraction(), c.playhead);
    }
    EXPECT_DOUBLE_EQ(renderer.clipDurationSeconds(), 4);

    // The shutter fraction is the angle over a full turn: 180 / 360 = 0.5. It is stored while blur
    // is off, and the renderer is given 0 until the switch is on.
    view.setMotionBlurShutterAngle(180, 8);
    EXPECT_EQ(renderer.motionBlurShutterFraction, 0.0f);  // off until enabled
    view.setMotionBlurEnabled(true);
    EXPECT_EQ(renderer.motionBlurShutterFraction, 0.5f);
    EXPECT_EQ(renderer.motionBlurSamples, 8);
    view.motionBlurToggle()->setChecked(false);  // the user's switch feeds the preview too
    EXPECT_EQ(renderer.motionBlurShutterFraction, 0.0f);
    // Switching off zeroes the fraction but keeps the sample count.
    EXPECT_EQ(renderer.motionBlurSamples, 8);
}

TEST_F(LumethInspectorViewTest, LinkThumbnailIsBakedOnceAfterABurstAndNeverByADetachedCopy) {
    const std::string uuid = QVInstanceUUIDForAPI(&host);
    // A short delay keeps the test quick, yet leaves room for the five changes below to fall into
    // one waiting period.
    view.thumbnails().linkBake().delay = std::chrono::milliseconds(40);
    // The loop alternates red, grey, red, grey, red, so neighbouring changes differ and the last
    // one leaves the red shader.
    for (int i = 0; i < 5; ++i) view.applyTimeline(timelineWithCode(i % 2 ? kGreyShader : kRedShader));
    ASSERT_TRUE(runMainQueueUntil([&] { return QVLinkBus::thumbnailJPEGForUUID(uuid).has_value(); },
                                  std::chrono::seconds(30)));
    const auto folder = std::filesystem::path(std::getenv("VANTREL_GROUP_CONTAINER")) / "Links" / "Thumbnails";
    // With the finished file removed, another bake would show itself by writing it again. The 200
    // ms wait is five times the bake delay, enough for a second bake to come due.
    std::filesystem::remove(folder / (uuid + ".jpg"));
    runMainQueueUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(QVLinkBus::thumbnailJPEGForUUID(uuid)) << "an earlier change of the burst baked too";

    view.setDetachedCopy(true);
    // Read after the switch to a detached copy, so that only the timeline change below could move
    // it.
    const auto generation = view.thumbnails().linkBake().generation();
    view.applyTimeline(timelineWithCode(kGreyShader));
    EXPECT_EQ(view.thumbnails().linkBake().generation(), generation);
    runMainQueueUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(QVLinkBus::thumbnailJPEGForUUID(uuid));
}

TEST_F(LumethInspectorViewTest, BuiltinThumbnailsAreBakedOnceInTheShadersColours) {
    // The first inspector of the process baked them.
    EXPECT_FALSE(LumethInspectorThumbnails::bakeBuiltinThumbnails(LumethLocalCatalog::shared()));
    for (const auto& entry : LumethLocalCatalog::shared().builtinEntries()) {
        EXPECT_TRUE(entry.thumbnail) << entry.name;
    }
    LumethCatalogEntry red;
    red.name = "Red";
    red.sections = {{"Image", kRedShader}};
    const auto thumbnail = LumethInspectorThumbnails::renderEntryThumbnail(red);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 320u);
    EXPECT_EQ(thumbnail->height, 180u);
    // Offset of the pixel in row 90, column 160, at four bytes a pixel: (90 * 320 + 160) * 4 =
    // 115840. Red is at that byte, green and blue are the next two.
    const std::size_t middle = (90u * 320u + 160u) * 4u;
    // The limits leave some room for rounding in rendering and still tell red from any mixed
    // colour.
    EXPECT_GT(thumbnail->rgba[middle], 240);
    EXPECT_LT(thumbnail->rgba[middle + 1], 15);
    EXPECT_LT(thumbnail->rgba[middle + 2], 15);
}

TEST_F(LumethInspectorViewTest, SaveRequestsSaveStampAndGiveTheEntryTheCurveDefaultsInUse) {
    std::vector<std::string> alerts;
    view.library().showAlert = [&](const std::string& message, const std::string&) { alerts.push_back(message); };
    std::vector<QVTimeline> committed;
    view.onTimelineMutated = [&](const QVTimeline& timeline) { committed.push_back(timeline); };
    LumethLocalCatalog& catalog = LumethLocalCatalog::shared();
    // The requests come from this inspector's code editor.
    const QVCodeEditorView* editor = view.openCodeEditor();
    const auto request = [editor](std::string name, std::vector<QVCodeTab> sections) {
        NotificationCenter::defaultCenter().post({kQVCodeEditorSaveRequestedNotification,
                                                  editor,
                                                  {{kQVCodeEditorSaveNameKey, std::move(name)},
                                                   {kQVCodeEditorSaveSectionsKey, std::move(sections)}}});
    };
    const std::size_t before = catalog.entries().size();

    // Set in the general scope before anything is saved, so the saved entry has a value to take
    // over into its own scope.
    ASSERT_TRUE(QVScopedDefaultsSetValue("Lumeth", "curve", {0.2, 0.8}));
    request("", {{"Image", kGreyShader}});  // no name: ignored
    // The grey shader already has one template line, so this source has two. It is refused with an
    // alert and nothing is stored. The single alert expected also shows that the nameless request
    // before it raised none.
    request("Twice", {{"Image", std::string(kGreyShader) + "// #template filter\n"}});
    EXPECT_EQ(alerts, std::vector<std::string>{"Template type required"});
    EXPECT_EQ(catalog.entries().size(), before);

    request("Grey", {{"Image", kGreyShader}, {"Common", ""}, {"Buffer A", "// a"}});
    ASSERT_EQ(catalog.entries().size(), before + 1);
    // A copy, so the checks below do not depend on how the catalogue stores its entries. A new
    // entry is expected at the front.
    const LumethCatalogEntry saved = catalog.entries().front();
    EXPECT_EQ(saved.name, "Grey");
    EXPECT_EQ(saved.sections.size(), 2u);  // the empty Common section stays out
    ASSERT_EQ(committed.size(), 1u);
    // The stamp ties the code lane to its entry. The active scope becomes "Lumeth/" followed by
    // the entry's ID, and the curve set earlier must be found there.
    EXPECT_EQ(laneWithKey(view.timeline(), "Lumeth")->codeSaveID, saved.entryID);
    EXPECT_EQ(QVDefaultsActiveScope(), "Lumeth/" + saved.entryID);
    EXPECT_EQ(QVScopedDefaultsValue("Lumeth/" + saved.entryID, "curve"), nlohmann::json({0.2, 0.8}));

    // Loading an entry asks this inspector's code editor, and no other, to show its sections, Image
    // first.
    std::vector<QVCodeTab> reloaded;
    // The callback writes to reloaded by reference, so that variable is declared first and
    // outlives this object.
    NotificationObservation reload(NotificationCenter::defaultCenter(),
                                   NotificationCenter::defaultCenter().addObserver(
                                       kQVCodeEditorReloadNotification, editor, [&](const Notification& note) {
                                           if (const auto* sections = notificationValue<std::vector<QVCodeTab>>(
                                                   note, kQVCodeEditorSaveSectionsKey)) {
                                               reloaded = *sections;
                                           }
                                       }));
    view.library().loadEntry(saved);
    EXPECT_EQ(reloaded, (std::vector<QVCodeTab>{{"Image", kGreyShader}, {"Buffer A", "// a"}}));
}

// Every inspector hears a save request; only the one whose editor asked saves it and stamps it.
TEST_F(LumethInspectorViewTest, OneSaveRequestMakesOneEntryInTheInspectorThatAsked) {
    LumethLocalCatalog& catalog = LumethLocalCatalog::shared();
    const std::size_t before = catalog.entries().size();
    {
        // Built and destroyed before any request is posted. If it went on listening, the requests
        // below could reach an inspector that no longer exists.
        LumethInspectorView closing(&host, false, false, 0, {}, timelineWithCode(kRedShader));
    }
    // A second open inspector of the same effect, as the detached window is.
    LumethInspectorView copy(&host, false, false, 0, {}, timelineWithCode(kRedShader));
    // Both inspectors now have an editor, so the sender of the request is all that can tell them
    // apart.
    copy.openCodeEditor();
    std::vector<QVTimeline> stampedInCopy;
    copy.onTimelineMutated = [&](const QVTimeline& timeline) { stampedInCopy.push_back(timeline); };
    const auto request = [](const void* sender) {
        NotificationCenter::defaultCenter().post({kQVCodeEditorSaveRequestedNotification,
                                                  sender,
                                                  {{kQVCodeEditorSaveNameKey, std::string("Late")},
                                                   {kQVCodeEditorSaveSectionsKey, std::vector<QVCodeTab>{{"Image", kRedShader}}}}});
    };
    request(nullptr);  // from no editor: nobody's
    EXPECT_EQ(catalog.entries().size(), before);
    // Opening the editor returns the one belonging to this view, which makes it the sender. One
    // new entry, a stamp here and none in the copy show that the copy ignored the request.
    request(view.openCodeEditor());
    EXPECT_EQ(catalog.entries().size(), before + 1);
    EXPECT_EQ(laneWithKey(view.timeline(), "Lumeth")->codeSaveID, catalog.entries().front().entryID);
    EXPECT_TRUE(stampedInCopy.empty());
    EXPECT_TRUE(laneWithKey(copy.timeline(), "Lumeth")->codeSaveID.empty());
}

// The code popover closes on any press beside it; what was typed and not applied comes back.
TEST_F(LumethInspectorViewTest, TheCodeEditorKeepsUnappliedTextWhenItsPopoverClosesAndOpens) {
    view.show();
    // Setting the text does not apply it, so the stored lane keeps the red shader throughout the
    // first half of the test.
    QVCodeEditorView* editor = view.openCodeEditor();
    editor->textEdit()->setPlainText(QString(kGreyShader) + "// unapplied\n");
    editor->window()->close();
    // The pointer is fetched again at each opening, so the test does not assume that the widget
    // survives the closing.
    editor = view.openCodeEditor();
    EXPECT_EQ(editor->textEdit()->toPlainText().toStdString(), std::string(kGreyShader) + "// unapplied\n");
    EXPECT_EQ(laneWithKey(view.timeline(), "Lumeth")->codeString, kRedShader);
    // The stored code changes while it is closed: the text stays and the editor asks.
    editor->window()->close();
    // The stored code moves from red to grey while the typed text is grey plus one more line. The
    // two still differ, so the editor must keep the text and report a waiting change.
    view.applyTimeline(timelineWithCode(kGreyShader));
    editor = view.openCodeEditor();
    EXPECT_EQ(editor->textEdit()->toPlainText().toStdString(), std::string(kGreyShader) + "// unapplied\n");
    EXPECT_TRUE(editor->storedChangeWaiting());
}

TEST_F(LumethInspectorViewTest, TheCodeEditorCommitsTheEntrysSectionsAndSavesThemToTheLibrary) {
    std::vector<QVTimeline> committed;
    view.onTimelineMutated = [&](const QVTimeline& timeline) { committed.push_back(timeline); };
    QVCodeEditorView* editor = view.openCodeEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->textEdit()->toPlainText().toStdString(), kRedShader);
    // On apply the Image section becomes the lane's code string, and the remaining sections become
    // its tabs. Both arrive in a single timeline change.
    editor->setSections({{"Image", kGreyShader}, {"Buffer A", "// a"}});
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    ASSERT_EQ(committed.size(), 1u);
    const QVLane* code = laneWithKey(view.timeline(), "Lumeth");
    EXPECT_EQ(code->codeString, kGreyShader);
    EXPECT_EQ(code->codeTabs, (std::vector<QVCodeTab>{{"Buffer A", "// a"}}));

    LumethLocalCatalog& catalog = LumethLocalCatalog::shared();
    const std::size_t before = catalog.entries().size();
    // The save button takes the entry's name from this field, and saving stamps the code lane just
    // as a posted request does.
    editor->nameField()->setText("From the editor");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_EQ(catalog.entries().size(), before + 1);
    EXPECT_EQ(catalog.entries().front().name, "From the editor");
    EXPECT_EQ(laneWithKey(view.timeline(), "Lumeth")->codeSaveID, catalog.entries().front().entryID);
}

// Two different rings are accepted, the same ring declared twice is not, and a declaration that
// gives only a colour space is enough by itself.
TEST_F(LumethInspectorViewTest, TheColourPanelIsOfferedOnlyForAValidSurfaceDeclaration) {
    std::vector<bool> offered;
    view.colorPanel()->onSurfaceAvailabilityChanged = [&](bool available) { offered.push_back(available); };
    const std::string body = "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";
    view.applyTimeline(timelineWithCode("// #color-surface ring=light\n// #color-surface ring=hue\n" + body));
    EXPECT_TRUE(view.colorPanel()->surfaceEnabled());
    view.applyTimeline(timelineWithCode("// #color-surface ring=hue\n// #color-surface ring=hue\n" + body));
    EXPECT_FALSE(view.colorPanel()->surfaceEnabled());
    view.applyTimeline(timelineWithCode("// #color-surface space=Linear-Rec709\n" + body));
    EXPECT_TRUE(view.colorPanel()->surfaceEnabled());
    // One report for each change of availability, in order; the state is read after each step and
    // the callback's record is compared at the end.
    EXPECT_EQ(offered, (std::vector<bool>{true, false, true}));
}

// The grading panel is the values popovers' right panel: their toggle shows while the shader offers
// a surface and shows or hides the panel.
TEST_F(LumethInspectorViewTest, TheValuesPopoversToggleShowsAndHidesTheGradingPanel) {
    QVTimelineLanesView& lanes = *view.basicLanesView();
    view.show();
    // The fixture's red shader declares no surface, so there is nothing to toggle yet.
    EXPECT_FALSE(lanes.editorRightPanelToggleAvailable());
    const std::string body = "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";
    view.applyTimeline(timelineWithCode("// #color-surface ring=hue\n" + body));
    EXPECT_TRUE(lanes.editorRightPanelToggleAvailable());
    lanes.openStaticValuesPopover(nullptr);
    QAbstractButton* toggle = lanes.editorRightPanelToggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isVisible());
    // The panel starts out visible when the popover opens, so the first click hides it and the
    // second brings it back.
    EXPECT_TRUE(view.colorPanel()->isUserVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(view.colorPanel()->isUserVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(view.colorPanel()->isUserVisible());
    // Applied while the popover is still open, so the toggle has to follow the shader live. The
    // popover is closed only after this check because the toggle pointer is still in use.
    view.applyTimeline(timelineWithCode(kRedShader));
    EXPECT_FALSE(toggle->isVisible());
    lanes.closeStaticValuesPopover();
    // Handles events left over from the closing while the view still exists.
    QApplication::processEvents();
}

// The values popover spotlights the shader's Speed control, so the user finds where to slow it.
TEST_F(LumethInspectorViewTest, TheValuesPopoverSpotlightsTheSpeedControl) {
    QVTimelineLanesView& lanes = *view.basicLanesView();
    view.show();
    // Builds the lanes from the shader source itself, because the test needs the controls that the
    // default shader declares, with their labels and categories.
    view.availableLanesProvider = [](const std::string& source, const QVTimeline*) {
        return LumethLaneSchemaForSource(source, nullptr, nullptr, "");
    };
    view.applyTimeline(timelineWithCode(std::string(LumethCustomDefaultShaderSource())));
    const QVLane* speed = nullptr;
    for (const QVLane& lane : lanes.currentTimeline().lanes) {
        if (lane.label == "Speed") speed = &lane;
    }
    ASSERT_NE(speed, nullptr);
    // The Speed lane's category is chosen before the popover opens, so that its row is among those
    // the editor shows.
    lanes.selectConstantCategory(speed->categoryKey);
    lanes.openStaticValuesPopover(nullptr);
    ASSERT_NE(lanes.staticValuesEditor(), nullptr);
    QWidget* row = lanes.staticValuesEditor()->rowForLabel("Speed");
    ASSERT_NE(row, nullptr);
    // A property that was never set reads as an invalid variant, which converts to false, so a
    // missing spotlight fails here too.
    EXPECT_TRUE(row->property("spotlight").toBool());
    lanes.closeStaticValuesPopover();
    QApplication::processEvents();
}

// A click on the mini viewer gives it the keyboard: Alt then reveals its hidden handles.
TEST_F(LumethInspectorViewTest, AClickOnTheMiniViewerTakesTheKeys) {
    view.show();
    view.activateWindow();
    // Qt gives keyboard focus only within the active window, so without this wait the focus check
    // below could fail for reasons unrelated to the click.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QVMiniViewerView* mini = view.miniViewer();
    ASSERT_NE(mini, nullptr);
    QTest::mouseClick(mini, Qt::LeftButton, {}, mini->rect().center());
    EXPECT_TRUE(mini->hasFocus());
    // A null widget sends the key to whichever widget has the focus, as a real key press would go,
    // so this also depends on the click having worked. The cast picks the widget overload, since a
    // bare null pointer would fit the window overload as well.
    QTest::keyPress(static_cast<QWidget*>(nullptr), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(view.miniViewerRenderer().revealHidden());
    // The handles are revealed only while the key is held; letting go must hide them again.
    QTest::keyRelease(static_cast<QWidget*>(nullptr), Qt::Key_Alt);
    EXPECT_FALSE(view.miniViewerRenderer().revealHidden());
}

}  // namespace
}  // namespace vantrel
