// The Setup tab's panels on the offscreen platform: the language and model pickers, the terms
// editor, the processing overlay and the "Process Selected" explanation.
#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"
#include "Platform/UI/ElidedLabel.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CapsuleToggle.hpp"
#include "Vantrel_Quen_FCP/Model/AudioProcessingCoordinator.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"
#include "Vantrel_Quen_FCP/Views/AudioLanguagePickerView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioModelPickerView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioTermsView.hpp"
#include "Vantrel_Quen_FCP/Views/ProcessSelectedButton.hpp"
#include "Vantrel_Quen_FCP/Views/ProcessingOverlay.hpp"
#include "Vantrel_Quen_FCP/Views/SetupLockOverlay.hpp"
#include "Vantrel_Quen_FCP/Views/SetupPickerRow.hpp"
#include "Vantrel_Quen_FCP/Views/AxisDocumentView.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisView.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Vantrel_Quen_FCP/DropFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/SpeechModelSandbox.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <atomic>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Family = AudioModelManager::ProcessorFamily;
using Terms = std::vector<std::string>;

// Gives nullptr when no row has the id, for instance when a search has filtered it out.
SetupPickerRow* rowWithID(const std::vector<SetupPickerRow*>& rows, const QString& id) {
    for (auto* row : rows) {
        if (row->id() == id) {
            return row;
        }
    }
    return nullptr;
}

// Keeps the order of the rows, so comparing the result checks the order as well as the content.
QStringList rowIDs(const std::vector<SetupPickerRow*>& rows) {
    QStringList ids;
    for (auto* row : rows) {
        ids << row->id();
    }
    return ids;
}

// Lets the manager's main-queue deliveries and the widgets' deferred deletions run.
void settle() {
    // The order counts: deliveries from the main queue change the widgets, which may post events
    // or ask for deletions in turn. processEvents() does not carry out deferred deletions here, so
    // they are sent explicitly. Row pointers taken before this call may be gone after it, which is
    // why the tests look rows up again.
    drainMainQueue();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sandbox is declared first because the config path is built from its data folder, and both
// are in place before the settings and the manager are created. A test picks the processor family
// through start(), which decides which models are offered.
class SetupPanels : public ::testing::Test {
protected:
    void SetUp() override { testing::qtTestApplication(); }
    std::shared_ptr<AudioModelManager> start(Family family) {
        manager = testing::startManager(family, settings);
        return manager;
    }

    testing::SpeechModelSandbox sandbox;
    testing::ScopedEnvironment config{"XDG_CONFIG_HOME", (sandbox.data.path() / "config").string()};
    AudioSetupSettings settings;
    std::shared_ptr<AudioModelManager> manager;
};

TEST_F(SetupPanels, LanguagePickerSearchesChoosesAndFollowsTheModel) {
    start(Family::appleSilicon);
    manager->downloadedModels = {"openai_whisper-base", "parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v3"};
    manager->selectedModel = std::string("openai_whisper-base");
    AudioLanguagePickerView picker(manager);
    picker.resize(260, 400);
    picker.show();
    settle();
    // One row for "auto" and 100 for languages.
    EXPECT_EQ(picker.rows().size(), 101u);

    QTest::keyClicks(picker.searchField(), "EN");
    settle();
    // The search ignores case and looks inside the language names, not just the ids: Armenian
    // (hy), Bengali (bn), French (fr), Slovenian (sl) and Turkmen (tk) all contain "en". "auto"
    // stays in the list too.
    EXPECT_EQ(rowIDs(picker.rows()), (QStringList{"auto", "hy", "bn", "en", "fr", "sl", "tk"}));
    QTest::mouseClick(rowWithID(picker.rows(), "en"), Qt::LeftButton);
    settle();
    EXPECT_EQ(manager->selectedLanguage.get(), "en");
    EXPECT_TRUE(rowWithID(picker.rows(), "en")->isSelected());
    EXPECT_TRUE(picker.translateToggle()->isVisible());
    // Translating English to English has no use, so the switch is shown but disabled until French
    // is chosen below.
    EXPECT_FALSE(picker.translateToggle()->isEnabled());
    QTest::mouseClick(rowWithID(picker.rows(), "fr"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(picker.translateToggle()->isEnabled());
    picker.translateToggle()->click();
    EXPECT_TRUE(manager->translateToEnglish.get());

    // Parakeet v3: the switch goes, Japanese ignores a click, German takes it.
    manager->selectedModel = std::string("parakeet-tdt-0.6b-v3");
    // With "EN" still in the field, neither Japanese nor German would have a row, and rowWithID
    // would give nullptr to the clicks below.
    picker.searchField()->clear();
    settle();
    EXPECT_FALSE(picker.translateToggle()->isVisible());
    QTest::mouseClick(rowWithID(picker.rows(), "ja"), Qt::LeftButton);
    settle();
    // The row for Japanese is still listed, but the click leaves the earlier choice of French in
    // place.
    EXPECT_EQ(manager->selectedLanguage.get(), "fr");
    QTest::mouseClick(rowWithID(picker.rows(), "de"), Qt::LeftButton);
    settle();
    EXPECT_EQ(manager->selectedLanguage.get(), "de");

    // Parakeet v2: the lock covers the list and the search field is off.
    manager->selectedModel = std::string("parakeet-tdt-0.6b-v2");
    settle();
    EXPECT_TRUE(picker.lockOverlay()->isVisible());
    EXPECT_EQ(picker.lockOverlay()->message()->text(), "Parakeet 0.6B v2 is English only.");
    EXPECT_FALSE(picker.searchField()->isEnabled());
    manager->selectedModel = std::string("openai_whisper-base");
    settle();
    EXPECT_FALSE(picker.lockOverlay()->isVisible());
}

// A random-weight Whisper model's bytes, which pass the check a download must pass.
std::string tinyWhisperModelBytes() {
    // The folder lives as long as this call, so the model is returned as bytes. A failed read
    // gives an empty string.
    testing::TemporaryFolder folder;
    writeTinyWhisperModel(folder / "model.bin");
    return readFileContents(folder / "model.bin").value_or("");
}

// Serves one GGML model slowly: half of it at once, the rest when the test lets it go.
struct SlowModelServer {
    testing::LocalHttpServer http;
    std::string bytes = tinyWhisperModelBytes();
    std::atomic<bool> release = false;
    std::atomic<bool> halfSent = false;

    SlowModelServer() {
        // The tiny model is not served, so the tests may look at its row but cannot download it.
        for (const char* id : {"ggml-base-q5_1", "ggml-small-q5_1"}) {
            http.server().Get(std::string("/models/") + id + ".bin",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  response.set_content_provider(
                                      bytes.size(), "application/octet-stream",
                                      [this](size_t offset, size_t, httplib::DataSink& sink) {
                                          // The provider is called again with the offset reached
                                          // so far until the full length is sent. With 1001 bytes,
                                          // the first call at offset 0 sends 500, and the second
                                          // at offset 500 waits and then sends the other 501.
                                          if (offset == 0) {
                                              sink.write(bytes.data(), bytes.size() / 2);
                                              halfSent = true;
                                              return true;
                                          }
                                          while (!release) {
                                              std::this_thread::sleep_for(5ms);
                                          }
                                          sink.write(bytes.data() + offset, bytes.size() - offset);
                                          return true;
                                      });
                              });
        }
        http.start();
        // Points downloads at the local server. The tests build this struct before they start the
        // manager, and the destructor removes the setting so that it does not reach later tests.
        UserDefaults::standard().set("com.vantrel.speech.ggmlDownloadBase", http.baseURL() + "/models/");
    }
    ~SlowModelServer() {
        // Frees a provider still waiting in its loop, as after a cancelled download or a test that
        // ended early.
        release = true;
        UserDefaults::standard().remove("com.vantrel.speech.ggmlDownloadBase");
    }
};

// Gives nullptr both for a missing row and for a row without a download button, so a comparison
// with nullptr alone does not prove that the row exists.
QAbstractButton* downloadButton(SetupPickerRow* row) {
    return row ? row->findChild<QAbstractButton*>("download") : nullptr;
}

// A model's hint that does not fit its row ends in an ellipsis (its whole text a tool tip away),
// never in half a word.
TEST_F(SetupPanels, ModelHintsThatDoNotFitEndInAnEllipsis) {
    start(Family::intel);
    AudioModelPickerView picker(manager);
    picker.resize(300, 300);
    picker.show();
    settle();
    const auto hints = picker.findChildren<ElidedLabel*>("hint");
    ASSERT_EQ(hints.size(), 3);
    // Counts the cut hints, since with none cut the loop would pass without once checking the
    // ellipsis or the tool tip.
    int cut = 0;
    for (const ElidedLabel* hint : hints) {
        SCOPED_TRACE(hint->fullText().toStdString());
        if (hint->isElided()) {
            ++cut;
            EXPECT_TRUE(hint->text().endsWith(QChar(0x2026)));
            EXPECT_EQ(hint->toolTip(), hint->fullText());
        } else {
            EXPECT_EQ(hint->text(), hint->fullText());
        }
    }
    EXPECT_GT(cut, 0) << "the rows are narrow enough to cut a hint";
}

TEST_F(SetupPanels, ModelPickerDownloadsShowsProgressThenInstalls) {
    SlowModelServer server;
    start(Family::intel);
    AudioModelPickerView picker(manager);
    picker.resize(320, 300);
    picker.show();
    settle();
    EXPECT_EQ(picker.groupTitles(), QStringList{"Whisper"});
    EXPECT_EQ(rowIDs(picker.rows()), (QStringList{"ggml-tiny-q5_1", "ggml-base-q5_1", "ggml-small-q5_1"}));
    // Clicking a model that is not installed changes nothing; its menu is empty.
    QTest::mouseClick(rowWithID(picker.rows(), "ggml-tiny-q5_1"), Qt::LeftButton);
    // With nothing installed there is no selection, and the click must not create one.
    EXPECT_EQ(manager->selectedModel.get(), std::nullopt);
    EXPECT_TRUE(picker.menuEntries("ggml-tiny-q5_1").empty());

    downloadButton(rowWithID(picker.rows(), "ggml-base-q5_1"))->click();
    // Both conditions are needed: halfSent is raised on the server's thread as soon as the bytes
    // are written, while the progress reaches the manager later, through the main queue that this
    // wait keeps running.
    ASSERT_TRUE(runMainQueueUntil([&] { return server.halfSent.load() && manager->downloadProgress.get() > 0; }, 30s));
    settle();
    ASSERT_NE(picker.progressBar(), nullptr);
    // The row being downloaded shows progress in place of its button. The other rows keep theirs,
    // disabled, as one download runs at a time.
    EXPECT_EQ(downloadButton(rowWithID(picker.rows(), "ggml-base-q5_1")), nullptr);
    EXPECT_TRUE(picker.progressText()->text().endsWith("%"));
    EXPECT_GT(picker.progressBar()->value(), 0);
    EXPECT_FALSE(downloadButton(rowWithID(picker.rows(), "ggml-tiny-q5_1"))->isEnabled());

    server.release = true;
    // downloadingModel becomes empty when the download ends, whether or not it worked; the checks
    // that follow tell that the model was really installed.
    ASSERT_TRUE(runMainQueueUntil([&] { return !manager->downloadingModel.get(); }, 30s));
    settle();
    EXPECT_EQ(picker.progressBar(), nullptr);
    auto* installed = rowWithID(picker.rows(), "ggml-base-q5_1");
    EXPECT_EQ(downloadButton(installed), nullptr);
    EXPECT_TRUE(installed->isSelected());  // the first model installed is chosen
    EXPECT_TRUE(downloadButton(rowWithID(picker.rows(), "ggml-tiny-q5_1"))->isEnabled());
    EXPECT_EQ(picker.menuEntries("ggml-base-q5_1"), (std::vector<std::pair<QString, bool>>{{"Uninstall", true}}));

    picker.triggerMenuEntry("ggml-base-q5_1", "Uninstall");
    settle();
    EXPECT_NE(downloadButton(rowWithID(picker.rows(), "ggml-base-q5_1")), nullptr);
    // The removed model was the selected one and no other is installed, so the selection ends up
    // empty.
    EXPECT_EQ(manager->selectedModel.get(), std::nullopt);
}

TEST_F(SetupPanels, ACancelledDownloadReturnsTheRowToAvailable) {
    SlowModelServer server;
    start(Family::intel);
    AudioModelPickerView picker(manager);
    picker.show();
    settle();
    downloadButton(rowWithID(picker.rows(), "ggml-small-q5_1"))->click();
    ASSERT_TRUE(runMainQueueUntil([&] { return server.halfSent.load(); }, 30s));
    settle();
    EXPECT_NE(picker.progressBar(), nullptr);
    // The server still holds back the second half at this point, and release stays false until the
    // struct is destroyed. The download therefore has to end through the cancellation, not by
    // completing.
    manager->cancelDownload();
    ASSERT_TRUE(runMainQueueUntil([&] { return !manager->downloadingModel.get(); }, 30s));
    settle();
    EXPECT_EQ(picker.progressBar(), nullptr);
    EXPECT_TRUE(downloadButton(rowWithID(picker.rows(), "ggml-small-q5_1"))->isEnabled());
    EXPECT_TRUE(manager->downloadedModels.get().empty());
}

TEST_F(SetupPanels, ModelPickerGroupsAndTermsEngineMenuOnAppleSilicon) {
    start(Family::appleSilicon);
    // The installed models are set by hand, so the picker can be tested without files or
    // downloads.
    manager->downloadedModels = {"parakeet-tdt-0.6b-v3", "openai_whisper-tiny"};
    manager->hasCtcModel = false;
    AudioModelPickerView picker(manager);
    settle();
    EXPECT_EQ(picker.groupTitles(), (QStringList{"Whisper", "Parakeet"}));
    EXPECT_EQ(picker.rows().size(), 7u);
    // The extra entry appears because the terms engine is missing and this is a Parakeet model.
    // The Whisper model below has "Uninstall" alone in the same state.
    EXPECT_EQ(picker.menuEntries("parakeet-tdt-0.6b-v3"),
              (std::vector<std::pair<QString, bool>>{{"Download Terms Engine", true}, {"Uninstall", true}}));
    EXPECT_EQ(picker.menuEntries("openai_whisper-tiny"), (std::vector<std::pair<QString, bool>>{{"Uninstall", true}}));
    QTest::mouseClick(rowWithID(picker.rows(), "parakeet-tdt-0.6b-v3"), Qt::LeftButton);
    settle();
    EXPECT_EQ(manager->selectedModel.get(), "parakeet-tdt-0.6b-v3");
    EXPECT_TRUE(rowWithID(picker.rows(), "parakeet-tdt-0.6b-v3")->isSelected());
}

TEST_F(SetupPanels, TermsEditorAddsRemovesValidatesAndLocks) {
    start(Family::appleSilicon);
    AudioTermsView terms(manager);
    terms.resize(260, 300);
    terms.show();
    settle();
    EXPECT_TRUE(terms.emptyText()->isVisible());
    EXPECT_EQ(terms.statusText()->text(), "0/15");
    EXPECT_FALSE(terms.addButton()->isEnabled());

    // The spaces around the word are typed on purpose: the stored term below is "Vantrel",
    // trimmed.
    QTest::keyClicks(terms.inputField(), "  Vantrel ");
    EXPECT_TRUE(terms.addButton()->isEnabled());
    QTest::keyClick(terms.inputField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(manager->terms.get(), Terms{"Vantrel"});
    EXPECT_EQ(terms.inputField()->text(), "");
    EXPECT_FALSE(terms.emptyText()->isVisible());
    EXPECT_EQ(terms.statusText()->text(), "1/15");

    QTest::keyClicks(terms.inputField(), "VANTREL");
    // Duplicates are found regardless of case. The refused text stays in the field after Return,
    // so the test clears it before it types the next one.
    EXPECT_EQ(terms.statusText()->text(), "Already added");
    QTest::keyClick(terms.inputField(), Qt::Key_Return);
    EXPECT_EQ(manager->terms.get().size(), 1u);
    terms.inputField()->clear();
    // Of 40 typed characters the field keeps 35, five more than a term may have. That leaves room
    // to go over the limit of 30 and see the message instead of having the typing stop without a
    // word.
    QTest::keyClicks(terms.inputField(), QString(40, 'x'));
    EXPECT_EQ(terms.inputField()->text(), QString(35, 'x'));
    EXPECT_EQ(terms.statusText()->text(), "Max 30 characters");
    terms.inputField()->clear();
    QTest::keyClicks(terms.inputField(), "Quen");
    terms.addButton()->click();
    settle();
    EXPECT_EQ(manager->terms.get(), (Terms{"Vantrel", "Quen"}));

    ASSERT_EQ(terms.removeButtons().size(), 2u);
    // The buttons follow the order of the terms, so index 0 removes "Vantrel" and leaves "Quen".
    terms.removeButtons()[0]->click();
    settle();
    EXPECT_EQ(manager->terms.get(), Terms{"Quen"});

    // A Parakeet model without the terms engine locks the box; a download shows on its button.
    manager->downloadedModels = {"parakeet-tdt-0.6b-v3"};
    manager->selectedModel = std::string("parakeet-tdt-0.6b-v3");
    manager->hasCtcModel = false;
    settle();
    EXPECT_TRUE(terms.lockOverlay()->isVisible());
    EXPECT_FALSE(terms.inputField()->isEnabled());
    EXPECT_TRUE(terms.lockDownloadButton()->isEnabled());
    // Another model's download is enough to disable the button. The value is set by hand and
    // nothing is fetched.
    manager->downloadingModel = std::string("openai_whisper-base");
    settle();
    EXPECT_FALSE(terms.lockDownloadButton()->isEnabled());
    manager->downloadingModel = std::nullopt;
    // Having the terms engine lifts the lock although the Parakeet model stays selected.
    manager->hasCtcModel = true;
    settle();
    EXPECT_FALSE(terms.lockOverlay()->isVisible());
}

TEST(ProcessingOverlay, ShowsPhaseProgressAndRemainingTime) {
    testing::qtTestApplication();
    ProcessingOverlay overlay;
    overlay.resize(400, 300);
    overlay.show();
    EXPECT_EQ(overlay.phaseText()->text(), "Preparing\u2026");
    EXPECT_FALSE(overlay.progressBar()->isVisible());
    overlay.setValues("Transcribing", 0.999, std::nullopt);
    EXPECT_TRUE(overlay.progressBar()->isVisible());
    // The percentage is rounded down, so 0.999 gives 99% and 100% is not shown before the work is
    // done.
    EXPECT_EQ(overlay.percentText()->text(), "99%");
    EXPECT_FALSE(overlay.remainingText()->isVisible());
    // A fraction above 1 is clamped: 1.5 shows as 100% with the bar at its maximum.
    overlay.setValues("Transcribing", 1.5, std::string("About 10 s left"));
    EXPECT_EQ(overlay.percentText()->text(), "100%");
    EXPECT_EQ(overlay.progressBar()->value(), overlay.progressBar()->maximum());
    EXPECT_EQ(overlay.remainingText()->text(), "About 10 s left");
    EXPECT_TRUE(overlay.remainingText()->isVisible());
}

TEST(ProcessSelectedButton, ExplainsOnHoverEvenWhileDisabled) {
    testing::qtTestApplication();
    ProcessSelectedButton button;
    button.resize(220, 30);
    button.show();
    button.button()->setEnabled(false);
    // The enter and leave events are built and sent by hand, as the offscreen platform has no
    // pointer to move. They go to the info symbol, which still reacts while the button beside it
    // is disabled.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button.infoSymbol(), &enter);
    ASSERT_NE(button.infoPopover(), nullptr);
    EXPECT_TRUE(button.infoPopover()->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button.infoSymbol(), &leave);
    // The popover is already gone when the leave event returns, without any events being run in
    // between.
    EXPECT_EQ(button.infoPopover(), nullptr);
}

TEST_F(SetupPanels, CancelDuringProcessingStopsTheCoordinator) {
    auto model = std::make_shared<AudioModel>();
    AppShell shell(model, false);
    shell.resize(1000, 700);
    shell.show();
    settle();
    auto* setup = shell.setupView();
    ASSERT_NE(setup, nullptr);
    // Hands the parsed project straight to the setup state, past the drag and drop layer.
    setup->state().drop(*model, XMLDocument::parse(testing::twoClipProject()), {});
    shell.audioModelManager()->downloadedModels = {"ggml-base-q5_1"};
    shell.audioModelManager()->selectedModel = std::string("ggml-base-q5_1");
    settle();
    EXPECT_FALSE(setup->processButton()->isEnabled());  // nothing selected yet
    // The first clip is chosen on the timeline; the buttons wait until its waveform has settled
    // (its medium does not exist, so it ends without one).
    ASSERT_NE(setup->timeline(), nullptr);
    auto* document = setup->timeline()->documentView();
    // grab() renders the document at once, so that the clip rectangles are there to be read
    // without waiting for a paint event.
    document->grab();
    ASSERT_FALSE(document->cachedClipRects().empty());
    const auto& box = document->cachedClipRects().front().rect;
    // Aims 10 pixels inside the clip's left edge and at half its height: a clip at x 100, y 40
    // with height 60 is clicked at (110, 70).
    QTest::mouseClick(document, Qt::LeftButton, {}, QPoint(static_cast<int>(box.x + 10), static_cast<int>(box.y + box.height / 2)));
    EXPECT_EQ(model->selectedClips.get(), (std::set<std::int64_t>{0}));
    ASSERT_TRUE(runMainQueueUntil(
        [&] {
            // The button's state follows from widget events as well as from the main queue, so the
            // condition runs them each time it is checked.
            QApplication::processEvents();
            return setup->processButton()->isEnabled();
        },
        30s));

    setup->processButton()->click();
    QApplication::processEvents();
    auto& coordinator = *shell.processingCoordinator();
    ASSERT_TRUE(coordinator.isProcessing.get());
    ASSERT_TRUE(shell.processingOverlay()->isVisible());
    shell.processingOverlay()->cancelButton()->click();
    // Checked straight after the click, with no events run between: cancelling clears the flag and
    // hides the overlay at once, without waiting for the run to wind down.
    EXPECT_FALSE(coordinator.isProcessing.get());
    EXPECT_FALSE(shell.processingOverlay()->isVisible());
    // Whatever the stopped run has already reported changes nothing.
    settle();
    EXPECT_FALSE(coordinator.isProcessing.get());
    // The stage must still be setup after the late deliveries have run; a result that got through
    // could have moved the model on.
    EXPECT_EQ(model->stage.get(), AudioModel::Stage::setup);
}

}  // namespace
}  // namespace vantrel
