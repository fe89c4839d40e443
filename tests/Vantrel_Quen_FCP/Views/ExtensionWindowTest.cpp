// The extension's window on the offscreen platform: drops on the Setup tab, the clip selection
// toolbar, the tool tabs, the modal layer and the principal view controller.
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/ProApps/ProExtensionHost.hpp"
#include "Platform/UI/ExternalLinkOpener.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"
#include "VantrelKit/QVHostInfo.hpp"
#include "VantrelKit/QVUpdateChecker.hpp"
#include "Platform/UI/DropDelivery.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ExternalLinkButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillIconToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillTabBar.hpp"
#include "Vantrel_Quen_FCP/SharedControls/UpdateBanner.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateInstaller.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Model/AudioProcessingCoordinator.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"
#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/AITransformPreviewModal.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"
#include "Vantrel_Quen_FCP/Views/AudioEditView.hpp"
#include "Vantrel_Quen_FCP/SharedControls/SRTExportButton.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsSidebar.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"
#include "Vantrel_Quen_FCP/Views/AxisDocumentView.hpp"
#include "Vantrel_Quen_FCP/Views/ClipCountDisplay.hpp"
#include "Vantrel_Quen_FCP/Views/ClipSelectionToolbar.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"
#include "Vantrel_Quen_FCP/Views/PallixView.hpp"
#include "Vantrel_Quen_FCP/Views/ProcessingOverlay.hpp"
#include "Vantrel_Quen_FCP/Views/Vantrel_Quen_FCPViewController.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisView.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/PublishedParamsModal.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/DropFixtures.hpp"

#include <gtest/gtest.h>
#include <QMimeData>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <fstream>
#include <future>

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Indices = std::set<std::int64_t>;

// The text is built once, at static initialisation, and several tests count on its two clips and
// the title "Interview". kLibrary only binds a reference, and its text is first read when a test
// copies it into a case table.
const std::string kProject = testing::twoClipProject();
const std::string& kLibrary = testing::kLibraryDocument;

// Gives each test a fresh model and a shown shell over it. Tests act on one side, through a model
// field or a real widget, and check the other. Between the two they run the Qt event loop, since
// the views may catch up with the model only then; a new test should do the same before it
// asserts.
class ExtensionWindow : public ::testing::Test {
protected:
    // A QApplication must exist before any widget is constructed, so the shell is made here and
    // not in a member initialiser.
    void SetUp() override {
        testing::qtTestApplication();
        shell = std::make_unique<AppShell>(model, false);
        shell->resize(1000, 700);
        shell->show();
        QApplication::processEvents();
    }
    // Looks the view up on every call instead of keeping it, because coming back to the Setup tab
    // makes a fresh one. The pointer is not checked, so call this only while the Setup tab is the
    // shown content.
    AudioSetupView& setup() const { return *shell->setupView(); }
    // Delivers a drop to the centre of the drop zone and returns whether it was taken. An empty
    // type leaves the pasteboard data out and an empty list leaves the URLs out, so a test can
    // imitate a drag from the host or one from a file manager without mixing the two.
    bool drop(const QString& type, const std::string& data, const QList<QUrl>& urls = {}) const {
        QMimeData mime;
        if (!type.isEmpty()) {
            mime.setData(type, QByteArray::fromStdString(data));
        }
        if (!urls.isEmpty()) {
            mime.setUrls(urls);
        }
        auto* zone = setup().dropZone();
        return deliverDrop(*zone, mime, zone->rect().center());
    }

    // The order of these members matters. They are built from top to bottom, so the folder exists
    // before its paths are used and the environment is set before the model is made. They are
    // destroyed in reverse, so the shell goes before the fixture lets go of the model, and the
    // folder goes last.
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", (folder / "config").string()};
    std::shared_ptr<AudioModel> model = std::make_shared<AudioModel>();
    std::unique_ptr<AppShell> shell;
};

TEST_F(ExtensionWindow, ADroppedProjectFillsTheClipsTitleAndCounter) {
    EXPECT_EQ(setup().counter()->textLabel()->text(), "No Clips Found");
    EXPECT_FALSE(setup().importSRTButton()->isEnabled());
    EXPECT_TRUE(drop("com.apple.finalcutpro.xml.v1-10", kProject));
    QApplication::processEvents();

    EXPECT_EQ(model->audioClips.get().size(), 2u);
    EXPECT_EQ(setup().state().dropState.get(), AudioSetupState::DropState::dropped);
    EXPECT_EQ(setup().title()->text(), "Interview");
    EXPECT_EQ(setup().counter()->countLabel()->text(), "0");
    EXPECT_EQ(setup().counter()->textLabel()->text(), "Clips Selected");
    EXPECT_EQ(setup().counter()->totalLabel()->text(), "2 total");
    EXPECT_TRUE(setup().importSRTButton()->isEnabled());
    EXPECT_FALSE(setup().processButton()->isEnabled());  // nothing selected, no speech model

    // "Select All" on the toolbar selects both clips; the counter follows.
    const auto buttons = setup().toolbar()->buttons();
    // Guards the indexing below: the test presses buttons 1 and 2 by position.
    ASSERT_EQ(buttons.size(), 3u);  // Main, Select All, Deselect All (no role filters on Setup)
    EXPECT_EQ(buttons[1]->text(), "Select All");
    buttons[1]->click();
    QApplication::processEvents();
    EXPECT_EQ(model->selectedClips.get(), (Indices{0, 1}));
    EXPECT_EQ(setup().counter()->countLabel()->text(), "2");
    setup().toolbar()->buttons()[2]->click();
    EXPECT_TRUE(model->selectedClips.get().empty());
}

// A project of hundreds of clips on one recording: the Setup tab shows every clip's waveform once
// the loads end, and the loading state reaches the tool model in merged reports, far fewer than
// one per clip.
TEST_F(ExtensionWindow, AProjectOfManyClipsLoadsItsWaveformsInMergedReports) {
    // Clip i starts at i/30 s and lasts 1/30 s, so the last one, 299, ends at 300/30 = 10 s,
    // exactly the length of the recording written below. Raising the count means writing a longer
    // recording too.
    constexpr int kClips = 300;
    const auto media = folder / "talk.wav";
    testing::writeWav(media, {48000, 1}, 48000 * 10,
                      [](std::uint32_t, std::int64_t f) { return testing::sine(220.0, 48000.0, f, 0.5); });
    std::string clips;
    for (int i = 0; i < kClips; ++i) {
        // The offset in the timeline and the start in the recording are the same, so the clips lie
        // end to end and each one reads its own stretch of the sound.
        clips += "<asset-clip ref=\"a1\" name=\"Take " + std::to_string(i) + "\" offset=\"" + std::to_string(i) +
                 "/30s\" start=\"" + std::to_string(i) + "/30s\" duration=\"1/30s\" audioRole=\"dialogue\"/>";
    }
    const std::string project = R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.11"><resources><format id="r1" frameDuration="1/30s" width="1920" height="1080"/>
<asset id="a1" name="Talk" start="0s" duration="10s" hasAudio="1" audioSources="1" audioChannels="1">
<media-rep kind="original-media" src="file://)" + media.string() + R"("/></asset></resources>
<project name="Many"><sequence format="r1" duration=")" + std::to_string(kClips) + R"(/30s"><spine>)" + clips +
                                "</spine></sequence></project></fcpxml>";
    int reports = 0;
    // Subscribed before the drop, so the reports of the very first loads are counted as well.
    const auto counted = model->loadingWaveformIndices.subscribe([&](const auto&) { ++reports; });
    ASSERT_TRUE(drop("com.apple.finalcutpro.xml.v1-10", project));
    ASSERT_EQ(model->audioClips.get().size(), std::size_t(kClips));
    auto& imaging = setup().timeline()->documentView()->imaging();
    // All three conditions are needed: the waveforms may be complete before the last merged report
    // has emptied the model's set of loading clips. The Qt events are handled on each pass because
    // the test itself blocks the main thread while it waits.
    ASSERT_TRUE(runMainQueueUntil(
        [&] {
            QApplication::processEvents();
            return imaging.waveforms().size() == std::size_t(kClips) && imaging.loadingIndices().empty() &&
                   model->loadingWaveformIndices.get().empty();
        },
        std::chrono::seconds(120)));
    // One report per clip would give 300, so fewer than 150 shows that they are merged without
    // tying the test to an exact number that depends on timing.
    EXPECT_LT(reports, kClips / 2);
}

// The Setup tab reads the chosen SRT file off the main thread: one too large for a subtitle file is
// refused with its reason, a good one is imported for the project and opens the Edit stage.
TEST_F(ExtensionWindow, SetupImportsSRTFilesAndSaysWhyOneIsRefused) {
    ASSERT_TRUE(drop("com.apple.finalcutpro.xml.v1-10", kProject));
    QApplication::processEvents();
    const auto huge = folder / "huge.srt";
    std::ofstream(huge) << "1\n00:00:01,000 --> 00:00:02,000\nHuge\n";
    // Stretches the file to one byte past the limit, the smallest size that must be refused,
    // without writing out the contents. The cue at its start is well formed.
    std::filesystem::resize_file(huge, SRTImport::kMaxSRTFileSizeBytes + 1);
    const auto good = folder / "good.srt";
    // A cue whose text is a block in braces is text, not markup: it arrives whole.
    std::ofstream(good) << "1\n00:00:01,000 --> 00:00:02,000\nGood\n\n"
                           "2\n00:02:00,100 --> 00:02:07,342\n{\n \"type\": \"WebPage\"\n}\n";
    // The lambda below holds this variable by reference, so assigning another path later changes
    // what the next click on the import button picks.
    std::filesystem::path chosen = huge;
    setup().chooseSRTFile = [&] { return std::optional(chosen); };
    const auto waitFor = [](const std::function<bool()>& shown) {
        // The file is read off the main thread, so the outcome has to be waited for: each pass
        // runs the main queue and the Qt events before it looks at the condition, and gives up
        // after ten seconds.
        return runMainQueueUntil(
            [&] {
                QApplication::processEvents();
                return shown();
            },
            std::chrono::seconds(10));
    };

    // Taken in the shell's coordinates before the notice appears, so a shift of the button or of
    // any widget that holds it would show in the comparison below.
    const QPoint buttonBefore = setup().importSRTButton()->mapTo(shell.get(), QPoint(0, 0));
    setup().importSRTButton()->click();
    ASSERT_TRUE(waitFor([&] { return !setup().noticeLine()->isHidden(); }));
    EXPECT_TRUE(setup().noticeLine()->text().contains("huge.srt"));
    EXPECT_EQ(model->stage.get(), AudioModel::Stage::setup);
    // The line was kept for it, so the button the user just pressed has not moved.
    QApplication::processEvents();
    EXPECT_EQ(setup().importSRTButton()->mapTo(shell.get(), QPoint(0, 0)), buttonBefore);

    chosen = good;
    setup().importSRTButton()->click();
    ASSERT_TRUE(waitFor([&] { return model->stage.get() == AudioModel::Stage::edit; }));
    // Clip indices count from zero, so the imported subtitles, selected under -1, cannot be
    // confused with a clip of the project.
    EXPECT_TRUE(model->editSelectedClips.get()->contains(-1));
    const auto cues = TranscriptionStore::shared().projectSRTCues(model->projectName());
    ASSERT_TRUE(cues);
    ASSERT_EQ(cues->size(), 2u);
    // Each line break in the cue becomes a space. The break after the opening brace joins the
    // space that already began the next line, which gives two spaces there, and the break before
    // the closing brace gives one.
    EXPECT_EQ(cues->back().text, "{  \"type\": \"WebPage\" }");
}

// A run that fails, here on a damaged speech model, says why under the buttons; the window stays
// on the Setup stage with the project, ready for the next try.
TEST_F(ExtensionWindow, AFailedRunSaysWhyUnderTheButtons) {
    if (AudioModelManager::currentProcessorFamily() != AudioModelManager::ProcessorFamily::intel) {
        GTEST_SKIP() << "the whisper.cpp catalogue is the x86-64 one";
    }
    const auto media = folder / "talk.wav";
    testing::writeWav(media, {16000, 1}, 16000 * 2,
                      [](std::uint32_t, std::int64_t f) { return testing::sine(300.0, 16000.0, f, 0.3); });
    // A file under the model's expected name is enough for it to be listed as downloaded, while
    // its contents cannot be loaded. The run therefore starts and fails only when the model is
    // opened.
    const auto modelFile = *AudioModelManager::modelURL("ggml-tiny-q5_1");
    std::filesystem::create_directories(modelFile.parent_path());
    std::ofstream(modelFile, std::ios::binary) << "ggml and then nothing a model needs";
    auto manager = shell->audioModelManager();
    // The model is selected once the manager lists the planted file. The Process button needs both
    // a speech model and a selected clip, so this step and the selection below come before the
    // click.
    runMainQueueUntil([&] { return manager->downloadedModels.get().contains("ggml-tiny-q5_1"); }, std::chrono::seconds(10));
    manager->selectedModel = std::string("ggml-tiny-q5_1");
    ASSERT_TRUE(drop("com.apple.finalcutpro.xml.v1-10", R"(<fcpxml version="1.11"><resources>
<format id="r1" frameDuration="1/30s" width="1920" height="1080"/>
<asset id="a1" name="Talk" start="0s" duration="2s" hasAudio="1" audioSources="1"><media-rep kind="original-media" src="file://)" +
                                                            media.string() + R"("/></asset>
</resources><project name="Talk"><sequence format="r1" duration="2s"><spine>
<asset-clip ref="a1" name="Talk" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
</spine></sequence></project></fcpxml>)"));
    model->selectedClips = Indices{0};
    QApplication::processEvents();
    ASSERT_TRUE(setup().processButton()->isEnabled());
    setup().processButton()->click();
    const auto& coordinator = *shell->processingCoordinator();
    ASSERT_TRUE(runMainQueueUntil(
        [&] {
            QApplication::processEvents();
            // Processing is also false before the run has begun, so the flag alone would end the
            // wait too early. The visible notice is what tells a finished run from one that has
            // not started.
            return !coordinator.isProcessing.get() && !setup().noticeLine()->isHidden();
        },
        std::chrono::seconds(120)));
    // The whole sentence is compared, path included, so a change to the wording of the message has
    // to be made here too.
    EXPECT_EQ(setup().noticeLine()->text().toStdString(),
              "Could not load the speech model " + modelFile.string() + ": the file is damaged.");
    EXPECT_TRUE(shell->isVisible());
    EXPECT_EQ(model->stage.get(), AudioModel::Stage::setup);
    EXPECT_EQ(model->audioClips.get().size(), 1u);
}

// A project's name is the user's text: shown as it is written, never as markup, on one line cut to
// the room it has, so a long one never widens the window, on the Setup and the Edit stage alike.
TEST_F(ExtensionWindow, ProjectNamesShowAsPlainTextOnOneCutLine) {
    struct Case {
        const char* name;
        std::string xml;  // as the document writes it
        QString shown;
        bool cut;
    };
    // The names are escaped as an XML attribute needs them. The line break is written as a
    // character reference because a parser turns a literal break inside an attribute into a space,
    // and the case would then test nothing.
    const Case cases[] = {
        {"markup in the name", "Q&amp;A &lt;i&gt;raw&lt;/i&gt; take 2", "Q&A <i>raw</i> take 2", false},
        {"320 characters", std::string(320, 'x'), QString(320, 'x'), true},
        {"a line break in the name", "One&#10;Two", "One\nTwo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round left the shell on the Edit stage, so the Setup tab is brought back,
        // and the events run, before setup() is used for the drop.
        model->stage = AudioModel::Stage::setup;
        QApplication::processEvents();
        ASSERT_TRUE(drop("com.apple.finalcutpro.xml.v1-10", testing::twoClipProject(c.xml)));
        // The width is set again for every name, so the check at the end of the round shows
        // whether this name alone pushed the window wider.
        shell->resize(1100, 700);
        QApplication::processEvents();
        ElidedLabel* titles[] = {setup().title(), nullptr};
        model->stage = AudioModel::Stage::edit;
        QApplication::processEvents();
        ASSERT_NE(shell->editView(), nullptr);
        titles[1] = shell->editView()->title();
        for (ElidedLabel* title : titles) {
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->textFormat(), Qt::PlainText);
            // The full text keeps the name exactly as given, line break included, while the drawn
            // text must have none. For "One\nTwo" the first check expects the break and the last
            // one forbids it.
            EXPECT_EQ(title->fullText(), c.shown);
            EXPECT_EQ(title->isElided(), c.cut);
            EXPECT_FALSE(title->text().contains('\n'));
        }
        EXPECT_EQ(shell->width(), 1100);
        // A minimum above 1100 would force the window wider at a later layout even if its width
        // still looks right now.
        EXPECT_LE(shell->minimumSizeHint().width(), 1100);
    }
}

// The Edit stage works in a window 700 points high in either caption type: the export options
// scroll where they do not fit, the window keeps its size, the buttons stay in view and no option
// is drawn over another.
TEST_F(ExtensionWindow, TheEditStageFitsAWindowOf700Points) {
    ASSERT_TRUE(drop("com.apple.finalcutpro.xml.v1-10", kProject));
    model->stage = AudioModel::Stage::edit;
    // The two caption types are tried in one window, so the second round also covers switching the
    // type while the Edit stage is already shown.
    for (const auto type : {CaptionImportType::title, CaptionImportType::caption}) {
        SCOPED_TRACE(type == CaptionImportType::title ? "titles" : "captions");
        model->captionImportType = type;
        shell->resize(1100, 700);
        QApplication::processEvents();
        // A window cannot be laid out smaller than its minimum, so a larger hint would make it
        // grow past 700 in spite of the resize above.
        EXPECT_LE(shell->minimumSizeHint().height(), 700);
        EXPECT_EQ(shell->height(), 700);
        auto* edit = shell->editView();
        ASSERT_NE(edit, nullptr);
        const auto* sidebar = edit->exportSidebar();
        const auto* options = sidebar->options();
        ASSERT_NE(options, nullptr);
        // The buttons under the options lie inside the window.
        for (const QWidget* button : std::initializer_list<const QWidget*>{
                 sidebar->pasteButton(), sidebar->fcpxmlImportButton(), sidebar->srtExportButton()}) {
            ASSERT_NE(button, nullptr);
            // The buttons sit inside nested widgets, so their rectangles are moved into the
            // shell's coordinates before they are compared with the window.
            const QRect inWindow(button->mapTo(shell.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(shell->rect().contains(inWindow)) << inWindow.y() << " of " << shell->height();
        }
        // The options' own rows stand one below the other.
        std::vector<QRect> rows;
        // Only direct children are taken: a control nested in a row lies inside it and would count
        // as an overlap. Hidden children are left out, as their geometry takes no part in the
        // layout. All the rectangles share the options view's coordinates and can be compared
        // directly.
        for (const auto* child : options->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) {
                rows.push_back(child->geometry());
            }
        }
        // Compares each pair once, so four rows make six comparisons. Rows that only touch do not
        // count as intersecting.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (std::size_t j = i + 1; j < rows.size(); ++j) {
                EXPECT_FALSE(rows[i].intersects(rows[j])) << i << " and " << j;
            }
        }
    }
}

TEST_F(ExtensionWindow, RefusedDropsShowTheDeniedStateAndClearTheProject) {
    // Starts from a loaded project with a selected clip, so there is something for the first
    // refused drop to clear.
    ASSERT_TRUE(drop("com.apple.finalcutpro.xml", kProject));
    model->selectedClips = Indices{0};
    using State = AudioSetupState::DropState;
    struct Case {
        const char* name;
        QString type;
        std::string data;
        State shown;
    };
    const Case cases[] = {
        {"library", "com.apple.finalcutpro.xml.v1-9", kLibrary, State::denied},
        // Says that it cannot be read, not that it is a library or an event.
        {"malformed", "com.apple.finalcutpro.xml.v1-10", "<fcpxml><proj", State::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused drop does more than report false: it empties the clips and the selection and
        // disables the toolbar, so the tools cannot act on the project that was there before.
        EXPECT_FALSE(drop(c.type, c.data));
        QApplication::processEvents();
        EXPECT_EQ(setup().state().dropState.get(), c.shown);
        EXPECT_TRUE(model->audioClips.get().empty());
        EXPECT_TRUE(model->selectedClips.get().empty());
        EXPECT_FALSE(setup().toolbar()->group()->isEnabled());
        ASSERT_TRUE(drop("com.apple.finalcutpro.xml", kProject));  // a good drop shows the project again
        EXPECT_EQ(setup().title()->text(), "Interview");
    }
    // Another application's drag is not taken and changes nothing.
    EXPECT_FALSE(drop("text/plain", kProject));
    EXPECT_EQ(model->audioClips.get().size(), 2u);
}

TEST_F(ExtensionWindow, AnFCPXMLFileFromAFileManagerIsDroppedToo) {
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the drop reads it.
    std::ofstream(folder / "cut.fcpxml") << kProject;
    EXPECT_TRUE(drop({}, {}, {QUrl::fromLocalFile(QString::fromStdString((folder / "cut.fcpxml").string()))}));
    EXPECT_EQ(model->audioClips.get().size(), 2u);
    // A file that is not a readable project says so.
    std::ofstream(folder / "broken.fcpxml") << "<fcpxml version=\"1.11\"><project";
    EXPECT_FALSE(drop({}, {}, {QUrl::fromLocalFile(QString::fromStdString((folder / "broken.fcpxml").string()))}));
    EXPECT_EQ(setup().state().dropState.get(), AudioSetupState::DropState::unreadable);
    EXPECT_EQ(AudioSetupState::emptyState(setup().state().dropState.get()).text, "Cannot read this as an FCP project");

    // The host exports a project wrapped in a library: as a file, its one project is dropped. The
    // same document dragged from the host, whose drags never carry libraries, is refused.
    std::string wrapped = kProject;
    // Replacing zero characters inserts the text. The second search runs on the string as already
    // changed, so its position allows for the opening tags just added. Both searches need the
    // fixture to hold a project element, as a failed one would give a position that replace
    // rejects with an exception.
    wrapped.replace(wrapped.find("<project "), 0, "<library><event name=\"Day\">");
    wrapped.replace(wrapped.find("</project>") + std::string("</project>").size(), 0, "</event></library>");
    std::ofstream(folder / "export.fcpxml") << wrapped;
    EXPECT_TRUE(drop({}, {}, {QUrl::fromLocalFile(QString::fromStdString((folder / "export.fcpxml").string()))}));
    EXPECT_EQ(model->audioClips.get().size(), 2u);
    EXPECT_EQ(setup().title()->fullText(), "Interview");
    EXPECT_FALSE(drop("com.apple.finalcutpro.xml.v1-10", wrapped));
    EXPECT_EQ(setup().state().dropState.get(), AudioSetupState::DropState::denied);
}

TEST_F(ExtensionWindow, ToolTabsSwitchTheContentAndHideTheStagePillsInPlace) {
    auto* setupBefore = shell->setupView();
    ASSERT_NE(setupBefore, nullptr);
    // Kept from before the switch, so that the pills can be shown to return to the very same place
    // after being hidden.
    const QPoint pillsAt = shell->stagePills()->pos();
    shell->tabs()->pills()[1]->click();
    QApplication::processEvents();
    EXPECT_EQ(model->selectedTab.get(), AppTab::pallix);
    EXPECT_NE(dynamic_cast<PallixView*>(shell->content()), nullptr);
    EXPECT_FALSE(shell->stagePills()->isVisible());

    shell->tabs()->pills()[0]->click();
    QApplication::processEvents();
    EXPECT_EQ(model->selectedTab.get(), AppTab::audio);
    EXPECT_NE(shell->setupView(), nullptr);  // a fresh Setup tab
    EXPECT_TRUE(shell->stagePills()->isVisible());
    EXPECT_EQ(shell->stagePills()->pos(), pillsAt);

    model->audioClips = std::vector<FCPXMLParser::AudioClip>(1);
    model->stage = AudioModel::Stage::edit;
    QApplication::processEvents();
    EXPECT_NE(shell->editView(), nullptr);
}

TEST_F(ExtensionWindow, TheAIPreviewShowsWhileTheModelHoldsABatchAndCancelStopsIt) {
    model->audioClips = {FCPXMLParser::AudioClip{}};
    // The batch has no clip pairs, so there is nothing to transform and it serves only to open the
    // preview. The test keeps its own pointer to it, which lets the cancelled state be read after
    // the model has dropped the batch.
    auto batch = std::make_shared<AITransformBatch>("fix", std::vector<AITransformBatch::ClipPair>{},
                                                    TranscriptionStore::shared());
    model->aiTransformBatch = batch;
    QApplication::processEvents();
    ASSERT_TRUE(shell->modalLayer()->isVisible());
    std::vector<AITransformPreviewModal*> previews;
    // Goes through every widget of the layer and collects the matches, so the count below proves
    // that there is exactly one preview and not merely at least one.
    for (auto* widget : shell->modalLayer()->findChildren<QWidget*>()) {
        if (auto* preview = dynamic_cast<AITransformPreviewModal*>(widget)) {
            previews.push_back(preview);
        }
    }
    ASSERT_EQ(previews.size(), 1u);
    previews.front()->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(model->aiTransformBatch.get());
    EXPECT_TRUE(batch->isCancelled());
    EXPECT_FALSE(shell->modalLayer()->isVisible());
}

TEST_F(ExtensionWindow, AnOpenModalBlocksTheContentUntilItIsClosed) {
    EXPECT_FALSE(shell->modalLayer()->isVisible());
    // Setting this field is what opens the modal, and closing it puts the field back to empty. The
    // test therefore checks the field and the layer together.
    model->paramsModalTemplate = CaptionTemplate::basicTitle();
    QApplication::processEvents();
    ASSERT_TRUE(shell->modalLayer()->isVisible());
    auto* form = shell->modalLayer()->findChild<PublishedParamsModal*>();
    ASSERT_NE(form, nullptr);
    form->cancelButton()->click();  // "OK": nothing was detected
    QApplication::processEvents();
    EXPECT_EQ(model->paramsModalTemplate.get(), std::nullopt);
    EXPECT_FALSE(shell->modalLayer()->isVisible());
}

// A stray click beside an open modal's card changes nothing: each modal closes only through its
// own buttons, so nothing it holds is thrown away.
TEST_F(ExtensionWindow, AClickOnTheBackdropKeepsTheOpenModal) {
    // Each kind of modal is driven by a model field of its own: open fills that field and
    // stillOpen reads it back. A new modal needs a row here and a line in the clearing at the end
    // of the loop.
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> stillOpen;
    };
    const Case cases[] = {
        {"published parameters", [&] { model->paramsModalTemplate = CaptionTemplate::basicTitle(); },
         [&] { return model->paramsModalTemplate.get().has_value(); }},
        {"publish form", [&] { model->publishModalTemplate = CaptionTemplate::basicTitle(); },
         [&] { return model->publishModalTemplate.get().has_value(); }},
        {"missing media", [&] { model->missingMediaModal = MissingMediaInfo{"m1", "/nowhere/t.moti", "T", {"a.png"}}; },
         [&] { return model->missingMediaModal.get().has_value(); }},
        {"AI preview",
         [&] {
             model->aiTransformBatch = std::make_shared<AITransformBatch>(
                 "fix", std::vector<AITransformBatch::ClipPair>{}, TranscriptionStore::shared());
         },
         [&] { return model->aiTransformBatch.get() != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        QApplication::processEvents();
        ASSERT_TRUE(shell->modalLayer()->isVisible());
        // In a window 700 high this is the point (5, 695), in the bottom left corner. The next
        // line makes sure that no card covers it, since a click on a card would prove nothing
        // about the backdrop.
        const QPoint beside(5, shell->height() - 5);
        ASSERT_EQ(shell->childAt(beside), shell->modalLayer()) << "the click lands on the backdrop";
        // The click goes to the native window and not to the layer, so Qt finds the widget under
        // the point itself, as it does for a real click.
        QTest::mouseClick(shell->windowHandle(), Qt::LeftButton, {}, beside);
        QApplication::processEvents();
        EXPECT_TRUE(c.stillOpen());
        EXPECT_TRUE(shell->modalLayer()->isVisible());
        // All four fields are cleared whichever one was set, so the next case starts without a
        // modal.
        model->paramsModalTemplate = std::nullopt;
        model->publishModalTemplate = std::nullopt;
        model->missingMediaModal = std::nullopt;
        model->aiTransformBatch = nullptr;
        QApplication::processEvents();
    }
}

// A modal that opens takes the keyboard: Escape dismisses the AI preview without a click into it.
TEST_F(ExtensionWindow, TheShownModalHasTheKeyboard) {
    auto batch = std::make_shared<AITransformBatch>("fix", std::vector<AITransformBatch::ClipPair>{},
                                                    TranscriptionStore::shared());
    model->aiTransformBatch = batch;
    QApplication::processEvents();
    auto* preview = shell->modalLayer()->findChild<AITransformPreviewModal*>();
    ASSERT_NE(preview, nullptr);
    // This asks which widget holds the focus within the shell's window, so it does not depend on
    // the window being the active one on the offscreen platform.
    EXPECT_EQ(shell->focusWidget(), preview);
    // Sent to the window and not to the preview, so the key reaches the modal only through the
    // focus checked above.
    QTest::keyClick(shell->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(model->aiTransformBatch.get(), nullptr);
    EXPECT_TRUE(batch->isCancelled());
}

// The modals lie above the processing overlay; without a modal the overlay is on top and its
// Cancel takes clicks.
TEST_F(ExtensionWindow, ModalsStayAboveTheProcessingOverlay) {
    // The flag is set by hand, which shows the overlay without a speech model or a real run.
    shell->processingCoordinator()->isProcessing = true;
    QApplication::processEvents();
    ASSERT_TRUE(shell->processingOverlay()->isVisible());
    EXPECT_FALSE(shell->modalLayer()->isVisible());
    const QPoint centre = shell->rect().center();
    // childAt gives the deepest widget under the point, which may be a part of the overlay or the
    // overlay itself, so both are accepted. The form is checked in the same way further down.
    EXPECT_TRUE(shell->processingOverlay()->isAncestorOf(shell->childAt(centre)) ||
                shell->childAt(centre) == shell->processingOverlay());

    model->paramsModalTemplate = CaptionTemplate::basicTitle();
    QApplication::processEvents();
    auto* form = shell->modalLayer()->findChild<PublishedParamsModal*>();
    ASSERT_NE(form, nullptr);
    const QPoint onForm = form->mapTo(shell.get(), form->rect().center());
    EXPECT_TRUE(form->isAncestorOf(shell->childAt(onForm)) || shell->childAt(onForm) == form)
        << "the form, not the overlay, is under the pointer";
    form->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(shell->processingOverlay()->isVisible());
    EXPECT_FALSE(shell->modalLayer()->isVisible());
    // Leaves the coordinator idle before the fixture destroys the shell.
    shell->processingCoordinator()->isProcessing = false;
}

TEST_F(ExtensionWindow, TheParametersFormKeepsItsChoicesThroughRefreshesAndSaveStoresThem) {
    PublishedParameter colour;
    colour.name = "Colour";
    colour.objectID = "1";
    colour.channel = "2";
    colour.kind = PublishedParameter::ParamKind::color;
    // The parameters and the per-word flag go into the model before the template, because it is
    // the template that opens the form and they have to be in place by then.
    model->paramsModalParams = {colour};
    model->paramsModalHasPerWord = true;
    model->paramsModalTemplate = CaptionTemplate::basicTitle();
    QApplication::processEvents();
    auto* form = shell->modalLayer()->findChild<PublishedParamsModal*>();
    ASSERT_NE(form, nullptr);
    // This choice exists only in the form until Save is pressed. It is what perWordStartsAtZero is
    // checked for at the end.
    QTest::mouseClick(form->wordTiming()->pills()[0], Qt::LeftButton);  // Straight Away

    // Anything else the layer watches changing leaves the open form as it is.
    model->isDraggingToFCP = true;
    model->isDraggingToFCP = false;
    QApplication::processEvents();
    // The pointer is compared, not just the presence of a form: one built anew would look the same
    // but would have lost the choice made above.
    ASSERT_EQ(shell->modalLayer()->findChild<PublishedParamsModal*>(), form);

    form->saveButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(model->paramsModalTemplate.get(), std::nullopt);
    // The settings are looked up by the template's id and not through the form, which shows that
    // they reached the shared store.
    const auto stored = TemplatePublishedParamsStore::shared().settingsFor(CaptionTemplate::basicTitle().id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->allParams, std::vector<PublishedParameter>{colour});
    EXPECT_TRUE(stored->hasPerWordAnimation);
    EXPECT_TRUE(stored->perWordStartsAtZero);
    // A widget released with deleteLater goes only when its deferred delete event is handled, and
    // processEvents does not handle those. Without this line the closed form could still be found
    // as a child of the layer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell->modalLayer()->findChild<PublishedParamsModal*>(), nullptr);
}

TEST_F(ExtensionWindow, ADismissedUpdateBannerStaysClosedForTheRestOfTheProcess) {
    shell->showAvailableUpdate("2.1", "2.0");
    ASSERT_NE(shell->banner(), nullptr);
    shell->banner()->closeButton()->click();
    EXPECT_EQ(shell->banner(), nullptr);
    EXPECT_TRUE(AppShell::updateDismissedForProcess);

    // A root view built again in the same process starts dismissed.
    AppShell rebuilt(model, AppShell::updateDismissedForProcess);
    rebuilt.showAvailableUpdate("2.1", "2.0");
    EXPECT_EQ(rebuilt.banner(), nullptr);
    // The flag belongs to the whole process, so it is put back for the tests that run after this
    // one.
    AppShell::updateDismissedForProcess = false;
}

// The update feed the kit's checker reads, served on this machine.
class UpdateFeed : public ExtensionWindow {
protected:
    void SetUp() override {
        ExtensionWindow::SetUp();  // a root view shown before the feed was known: it found nothing
        server.server().Get("/feed", [this](const httplib::Request&, httplib::Response& response) {
            // The flag is atomic because the test sets it while the server reads it on a thread of
            // its own. A promise hands out its future only once, so a test that holds the answer
            // may let just one request reach this point.
            if (holdAnswer) {
                released.get_future().wait();
            }
            response.set_content(R"({"app": {"version": "2.0", "notes": "https://example.com/notes",
                                          "feedback": "https://example.com/feedback"},
                                  "ai": {"version": "3.0", "notes": "https://example.com/ai"}})",
                                 "application/json");
        });
        server.start();
        // Stored once the server is running, so a check that finds the address also finds
        // something answering there.
        UserDefaults::standard().set(kQVUpdateFeedURLKey, server.baseURL() + "/feed");
    }
    void TearDown() override {
        // Both handlers are set for the whole process. The link handler of the test below refers
        // to a local vector, so it must not stay in place once that test has ended.
        QVAIUpdate::setCheckHandler(nullptr);
        setExternalLinkHandler(nullptr);
    }

    testing::LocalHttpServer server;
    std::atomic<bool> holdAnswer = false;
    std::promise<void> released;
};

TEST_F(UpdateFeed, ShowingTheRootViewChecksForUpdatesAndGivesTheLinksTheirAddresses) {
    // isVisibleTo looks only at the widgets between the button and the shell, so the answer does
    // not depend on whether the window itself is on the screen.
    EXPECT_FALSE(shell->whatsNewButton()->isVisibleTo(shell.get()));
    EXPECT_FALSE(shell->feedbackButton()->isVisibleTo(shell.get()));

    // A second shell is needed because showing a root view is what starts the check, and the
    // fixture's own was shown before the feed's address was stored.
    AppShell shown(model, false);
    shown.resize(1000, 700);
    shown.show();
    ASSERT_TRUE(runMainQueueUntil([&] { return shown.banner() != nullptr; }, std::chrono::seconds(20)));
    QApplication::processEvents();
    QStringList texts;
    for (const auto* label : shown.banner()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Vantrel Quen 2.0 available")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("You have 1.0.0")) << texts.join("|").toStdString();
    std::vector<QString> opened;
    // Records the addresses in the order of the clicks instead of opening a browser.
    setExternalLinkHandler([&](const QString& url) { opened.push_back(url); });
    ASSERT_NE(shown.banner()->whatsNewButton(), nullptr);
    shown.banner()->whatsNewButton()->click();
    ASSERT_TRUE(shown.whatsNewButton()->isVisibleTo(&shown));
    ASSERT_TRUE(shown.feedbackButton()->isVisibleTo(&shown));
    QTest::mouseClick(shown.whatsNewButton(), Qt::LeftButton);
    QTest::mouseClick(shown.feedbackButton(), Qt::LeftButton);
    // The banner's button and the header's button both open the notes, hence the same address
    // twice, and the feedback button comes last.
    EXPECT_EQ(opened, (std::vector<QString>{"https://example.com/notes", "https://example.com/notes",
                                            "https://example.com/feedback"}));

    // The AI panel's check goes to the same checker and reaches the panel's update notice.
    auto& update = AIUpdateState::shared();
    ASSERT_TRUE(update.onCheckRequested);
    // Calls the hook that the shell has installed, as a request from the panel would.
    update.onCheckRequested();
    ASSERT_TRUE(runMainQueueUntil([&] { return update.availableVersion.get().has_value(); }, std::chrono::seconds(20)));
    // The feed gives the application 2.0 and the AI part 3.0, with different addresses for the
    // notes, so taking the wrong entry would show in either check.
    EXPECT_EQ(update.availableVersion.get(), "3.0");
    EXPECT_EQ(update.notesURL, "https://example.com/ai");
}

TEST_F(UpdateFeed, AnAnswerArrivingAfterTheRootViewClosedTouchesNothing) {
    // Set before the view is shown, since showing it sends the request.
    holdAnswer = true;
    auto closing = std::make_unique<AppShell>(model, false);
    closing->show();
    // The view is destroyed while its check is still open, and only then is the answer let go.
    // Should the request reach the server after the release, its wait returns at once, because the
    // promise already has its value.
    closing.reset();
    released.set_value();
    // The answer comes back to a view that is gone; the checker still takes it.
    ASSERT_TRUE(runMainQueueUntil([] { return QVUpdateChecker::shared().availableVersion().has_value(); },
                                  std::chrono::seconds(20)));
    // Runs whatever is still queued, so a callback meant for the destroyed view would run inside
    // this test and not in a later one.
    drainMainQueue();
    QApplication::processEvents();
}

TEST(ClipSelectionToolbar, RoleFiltersAndActionsReplaceTheSelection) {
    testing::qtTestApplication();
    // The mix covers each kind of filter: clips 0 and 2 share a role, clip 1 is compound and has a
    // role of its own, and clip 3 has no role at all.
    std::vector<FCPXMLParser::AudioClip> clips(4);
    clips[0].role = "dialogue";
    clips[1].role = "music";
    clips[1].isCompound = true;
    clips[2].role = "dialogue";
    ClipSelectionToolbar toolbar(true, true);
    std::vector<Indices> chosen;
    toolbar.onSelect = [&](const Indices& selection) { chosen.push_back(selection); };
    toolbar.setClips(clips);
    toolbar.show();
    std::vector<QString> labels;
    for (auto* button : toolbar.buttons()) {
        labels.push_back(button->text());
    }
    // Each role gets one button however many clips carry it, so "dialogue" on two clips appears
    // once, and the clip without a role adds none.
    EXPECT_EQ(labels, (std::vector<QString>{"Main", "Compound", "Dialogue", "Music", "Select All", "Deselect All"}));
    for (auto* button : toolbar.buttons()) {
        button->click();
    }
    // One entry per click, in button order. Main takes the clips that are not compound, 0, 2 and
    // 3, and Compound takes 1. Each entry is the full new selection and does not add to the one
    // before, so Deselect All reports an empty set.
    EXPECT_EQ(chosen, (std::vector<Indices>{{0, 2, 3}, {1}, {0, 2}, {1}, {0, 1, 2, 3}, {}}));

    // The second argument limits what may be chosen to clips 1 and 2. The clips are unchanged, so
    // the buttons keep their places and Select All is still at index 4.
    toolbar.setClips(clips, Indices{1, 2});
    chosen.clear();
    toolbar.buttons()[4]->click();  // Select All within the allowed clips
    EXPECT_EQ(chosen, (std::vector<Indices>{{1, 2}}));

    toolbar.setClips({});
    EXPECT_FALSE(toolbar.group()->isEnabled());
}

TEST(Vantrel_Quen_FCPViewController, MakesItsModelFirstAndFillsItselfWithTheRootView) {
    testing::qtTestApplication();
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", (folder / "config").string()};
    Vantrel_Quen_FCPViewController controller(std::make_shared<AudioModel>());
    EXPECT_NE(controller.model(), nullptr);
    EXPECT_TRUE(controller.findChildren<AppShell*>().isEmpty());  // no view before it is shown
    // This state is shared by the process and turns true once a controller is shown, so the check
    // has to come before show() and before any other test that shows one.
    EXPECT_FALSE(QVHostInfo::shared().isWorkflowExtension());

    struct Host : FCPXHost {
        std::string name() const override { return "Editor"; }
        std::string versionString() const override { return "11.1"; }
        bool movePlayheadTo(double) override { return false; }
    };
    // Without a host the text is empty; with one it is the name and the version joined by a space.
    // The host is set for the whole process, so it is removed again before the controller is
    // shown.
    EXPECT_EQ(Vantrel_Quen_FCPViewController::hostInfoString(), "");
    setProExtensionHost(std::make_shared<Host>());
    EXPECT_EQ(Vantrel_Quen_FCPViewController::hostInfoString(), "Editor 11.1");
    setProExtensionHost(nullptr);

    // Given a title first, so that the empty title expected after showing proves that the
    // controller clears it.
    controller.setWindowTitle("Host title");
    controller.resize(900, 600);
    controller.show();
    QApplication::processEvents();
    ASSERT_NE(controller.rootView(), nullptr);
    EXPECT_TRUE(QVHostInfo::shared().isWorkflowExtension());  // the kit knows where it runs
    EXPECT_EQ(controller.windowTitle(), "");
    // The root view's geometry is in the controller's coordinates, so equality with its rect means
    // that the view covers it from edge to edge. The check is repeated after a resize because a
    // size set only once would pass here and fail there.
    EXPECT_EQ(controller.rootView()->geometry(), controller.rect());
    controller.resize(1200, 800);
    QApplication::processEvents();
    EXPECT_EQ(controller.rootView()->geometry(), controller.rect());
}

}  // namespace
}  // namespace vantrel
